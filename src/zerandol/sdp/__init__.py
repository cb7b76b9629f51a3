"""Solving relaxations: standard form, one-call solve, cvxpy models and SDPA files.

    from zerandol import get_relaxation, solve
    result = solve(get_relaxation(variables, level, objective), sense="max")
    print(result.status, result.value)

Everything here needs the optional extra `solve` (numpy, scipy, cvxpy and
the solvers): pip install "zerandol[solve]". Importing this module does not;
calling its functions without the extra raises MissingExtraError, an
ImportError that names the install command.

- standard_form(relaxation): the SDP data over moment variables (StandardForm).
- solve(relaxation or StandardForm, *, sense="min", solver=None, certify=False,
  moment_bound=None, **options): the bound with the fastest installed solver
  for the problem's structure, or the one named (see available_solvers()); options go to the solver.
  Returns a SolveResult; raises SolverError when the solver fails.
- certify(result, *, moment_bound=None): the result with a rigorous
  certified_bound derived from the solver's dual, and its certificate.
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
    "certify",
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
    from zerandol.sdp._forms import standard_form as build

    return build(relaxation)


def solve(
    problem: Any,
    *,
    sense: str = "min",
    solver: str | None = None,
    threads: int = 1,
    certify: bool = False,
    moment_bound: float | None = None,
    **options: Any,
) -> SolveResult:
    """Solve a relaxation (or its StandardForm) and return a SolveResult.

    sense is "min" (the bound is a lower bound of the problem's minimum) or
    "max" (an upper bound of its maximum). solver=None picks the first of
    available_solvers(problem): Clarabel for many small PSD blocks (at
    least 200, none of real size above 30, a Hermitian block counting
    twice: sparse relaxations), QICS otherwise, skipping a solver whose
    memory estimate does not fit; a name from available_solvers() picks
    that one. Options passed without a solver go to the solver so chosen.
    threads (1 to 1024) caps the BLAS and numba threads of the solver run,
    and the threads Clarabel starts itself (with more than one, Clarabel runs
    in the interpreter rather than a child process, and Ctrl-C waits for its
    next check).
    certify=True fills in certified_bound and certificate (see certify);
    moment_bound is then the bound on every |<m>| to use where the
    relaxation implies none. Further keyword arguments are options of the
    solver.

    The result's status is one of:
      "optimal"     the solver said so and our own check of the answer holds
                    (see SolveResult.checks): value is the bound, moments
                    its moment values;
      "inaccurate"  the solver stopped short of its tolerance, or our check
                    found small violations: value and moments are given, to
                    be trusted less;
      "infeasible"  the relaxation has no feasible point (value is None);
      "unbounded"   our code verified a primal ray (value is None).

    Raises:
      TypeError, ValueError  bad arguments, before any work: sense, solver,
                        threads, a solver option, moment_bound; data that
                        is not finite or too large; a relaxation whose
                        moment equalities are too many to eliminate;
      SolverError       the named solver is not installed or does not fit
                        in memory, none is installed, the solver failed, or
                        its answer fails our check (its value is not a
                        bound) or claims unboundedness without a ray;
      MissingExtraError the extra "solve" is not installed (an ImportError).

    The first solve in a process pays a one-off warm-up of the solver
    (imports and compilation) of about 1-2 s; later solves do not.
    """
    _need("threadpoolctl")
    from zerandol.sdp._solve import solve as run

    return run(
        problem, sense=sense, solver=solver, threads=threads, certify=certify, moment_bound=moment_bound, **options
    )


def certify(result: SolveResult, *, moment_bound: float | None = None) -> SolveResult:
    """The result with certified_bound and certificate filled in.

    certified_bound provably bounds the relaxation's optimum (lower for
    "min", upper for "max"), whatever the solver's accuracy: the Lagrangian
    bound of the solver's dual with its matrices projected to PSD, their
    smallest eigenvalues verified in floating point with proven error
    bounds, and the residual of the dual equations times bounds on the
    moments. Those bounds come from the relaxation itself (X^2 = 1 rules,
    projectors, a ball constraint); where it implies none, moment_bound
    (|<m>| <= moment_bound for every moment) is used, and without it
    certified_bound is None and the certificate says why. A bound from
    moment_bound holds for the relaxation with those bounds added, so it
    still bounds the problem's optimum whenever moment_bound bounds the
    moments of its feasible points.
    """
    _need()
    from zerandol.sdp._certify import certify as run

    return run(result, moment_bound)


def available_solvers(problem: Any = None) -> list[str]:
    """The installed solvers that solve can call, fastest first.

    Given a relaxation (or its StandardForm), only those whose memory
    estimate for it fits in the memory the machine has available now, in
    the order for its structure: Clarabel first when it has at least 200
    PSD blocks and none of real size above 30 (a Hermitian block counts
    twice), as sparse relaxations do, since QICS's cost grows with the
    number of blocks times the square of the free moments; otherwise QICS
    first. `solve` without a solver takes the first.
    """
    _need()
    if problem is not None:
        from zerandol.sdp._solve import solvers_for

        return solvers_for(problem)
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
    """Read an SDPA sparse file into an SdpaProblem; ValueError with the line number if malformed."""
    _need()
    from zerandol.sdp._sdpa_file import read_sdpa as read

    return read(path)


_LAZY = {
    "Checks": "zerandol.sdp._check",
    "StandardForm": "zerandol.sdp._standard_form",
    "PsdBlock": "zerandol.sdp._standard_form",
    "CvxpyModel": "zerandol.sdp._cvxpy",
    "SdpaProblem": "zerandol.sdp._sdpa_file",
    "Certificate": "zerandol.sdp._certify",
    "LmiDual": "zerandol.sdp._dual",
    "Minimizers": "zerandol.sdp._minimizers",
    "Atom": "zerandol.sdp._minimizers",
}


def __getattr__(name: str) -> Any:
    # The classes of the data come with numpy; load them when first asked for.
    if name not in _LAZY:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    _need(*(["cvxpy"] if name == "CvxpyModel" else []))
    return getattr(__import__(_LAZY[name], fromlist=[name]), name)
