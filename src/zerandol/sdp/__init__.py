"""Solving relaxations: standard form, one-call solve, cvxpy models and SDPA files.

    from zerandol import get_relaxation, solve
    result = solve(get_relaxation(variables, level, objective), sense="max")
    print(result.status, result.value)

Everything here needs the optional extra `solve` (numpy, scipy, cvxpy and
the solvers): pip install "zerandol[solve]". Importing this module does not;
calling its functions without the extra raises MissingExtraError, an
ImportError that names the install command.

- standard_form(relaxation): the SDP data over moment variables (StandardForm).
- solve(relaxation or StandardForm, *, sense="min", solver=None, **options):
  the bound with the fastest installed solver, or the one named (see
  available_solvers()); options go to the solver. Returns a SolveResult;
  raises SolverError when the solver fails.
- to_cvxpy(relaxation or StandardForm): a CvxpyModel to extend with your own
  constraints and objectives.
- write_sdpa(relaxation or StandardForm, path, *, sense="min") and read_sdpa(path).
"""

from typing import Any

from zerandol.sdp._extra import MissingExtraError, require
from zerandol.sdp._result import SolveResult, SolverError

__all__ = [
    "MissingExtraError",
    "SolveResult",
    "SolverError",
    "available_solvers",
    "read_sdpa",
    "solve",
    "standard_form",
    "to_cvxpy",
    "write_sdpa",
]


def _need(*modules: str) -> None:
    for module in ("numpy", "scipy", *modules):
        require(module)


def standard_form(relaxation: Any) -> Any:
    """The StandardForm of a relaxation object returned by get_relaxation."""
    _need()
    from zerandol.sdp._standard_form import standard_form as build

    return build(relaxation)


def solve(
    problem: Any, *, sense: str = "min", solver: str | None = None, threads: int = 1, **options: Any
) -> SolveResult:
    """Solve a relaxation (or its StandardForm) and return a SolveResult.

    sense is "min" (the bound is a lower bound of the problem's minimum) or
    "max" (an upper bound of its maximum). solver=None picks the fastest
    installed solver; a name from available_solvers() picks that one.
    threads caps the BLAS and numba threads of the solver run. Further
    keyword arguments are options of the solver.

    The result's status is one of:
      "optimal"     value is the bound, moments its moment values;
      "inaccurate"  the solver stopped near the optimum but short of its
                    tolerance: value and moments are given, to be trusted less;
      "infeasible"  the relaxation has no feasible point (value is None);
      "unbounded"   the relaxation's objective is unbounded (value is None).

    Raises:
      ValueError        sense is not "min" or "max", the solver name is
                        unknown, or too many moment equalities are left to
                        eliminate (state them as substitutions instead);
      TypeError         problem is neither a relaxation from get_relaxation
                        nor a StandardForm;
      SolverError       the named solver is not installed, none is, or the
                        solver failed or stopped without an answer;
      MissingExtraError the extra "solve" is not installed (an ImportError).

    The first solve in a process pays a one-off warm-up of the solver
    (imports and compilation) of about 1-2 s; later solves do not.
    """
    _need("threadpoolctl")
    from zerandol.sdp._solve import solve as run

    return run(problem, sense=sense, solver=solver, threads=threads, **options)


def available_solvers() -> list[str]:
    """The installed solvers that solve can call, fastest first."""
    _need()
    from zerandol.sdp._solvers import available_solvers as installed

    return installed()


def to_cvxpy(problem: Any) -> Any:
    """A CvxpyModel of a relaxation (or its StandardForm), to extend and solve with cvxpy.

    The model holds the relaxation over one cvxpy variable `y` (the
    standard form's moment variables): `constraints` (one PSD constraint
    per moment or localising matrix, then the equalities and the
    inequalities) and `objective` (a real affine expression of y). Add
    constraints on `model.moment(polynomial)`, solve `model.problem("max")`
    (or a cvxpy Problem of your own over the same constraints) and read the
    moment values with `model.moments()`:

        model = to_cvxpy(get_relaxation(variables, level, objective))
        problem = model.problem("max")
        problem.solve()
        print(problem.value, model.moments())

    Raises TypeError when problem is neither a relaxation nor a
    StandardForm, and MissingExtraError when cvxpy is not installed. The
    first solve in a process pays a one-off warm-up of the solver of about
    1-2 s.
    """
    _need("cvxpy")
    from zerandol.sdp._cvxpy import to_cvxpy as build

    return build(problem)


def write_sdpa(problem: Any, path: Any, *, sense: str = "min") -> None:
    """Write a relaxation (or its StandardForm) as an SDPA sparse file."""
    _need()
    from zerandol.sdp._sdpa_file import write_sdpa as write

    write(problem, path, sense=sense)


def read_sdpa(path: Any) -> Any:
    """Read an SDPA sparse file into an SdpaProblem."""
    _need()
    from zerandol.sdp._sdpa_file import read_sdpa as read

    return read(path)


_LAZY = {
    "StandardForm": "zerandol.sdp._standard_form",
    "PsdBlock": "zerandol.sdp._standard_form",
    "CvxpyModel": "zerandol.sdp._cvxpy",
    "SdpaProblem": "zerandol.sdp._sdpa_file",
}


def __getattr__(name: str) -> Any:
    # The classes of the data come with numpy; load them when first asked for.
    if name not in _LAZY:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    _need(*(["cvxpy"] if name == "CvxpyModel" else []))
    return getattr(__import__(_LAZY[name], fromlist=[name]), name)
