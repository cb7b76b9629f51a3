"""One call from a relaxation to its bound."""

import dataclasses
import time
from collections.abc import Callable
from typing import Any

import numpy as np

from zerandol.sdp._arguments import check_arguments, sense_sign
from zerandol.sdp._check import DIVERGED, DUALITY_GAP_TOLERANCE, NOT_A_BOUND, OPTIMAL_TOLERANCE, check, find_ray
from zerandol.sdp._certify import certify as certify_result
from zerandol.sdp._certify import check_moment_bound
from zerandol.sdp._dual import duality_gap
from zerandol.sdp._lmi import LmiForm, reduce
from zerandol.sdp._result import SolveResult, SolverError
from zerandol.sdp._sign_symmetry import without_flipped_variables
from zerandol.sdp._solvers import SOLVERS, Outcome, ProblemSize, Solver, available_solvers, check_memory, choose
from zerandol.sdp._forms import as_standard_form
from zerandol.sdp._standard_form import StandardForm
from zerandol.sdp._threads import limited_threads

# Slack allowed when a problem without free variables is checked directly.
_FEASIBILITY_TOLERANCE = 1e-9


def _without_free_variables(lmi: LmiForm) -> Outcome:
    """Every variable is fixed by the equalities: check the blocks instead of calling a solver."""
    one = np.ones(1)
    feasible = all(
        np.linalg.eigvalsh((b.affine @ one).reshape(b.size, b.size)).min(initial=0.0) >= -_FEASIBILITY_TOLERANCE
        for b in lmi.blocks
    ) and bool(((lmi.linear @ one) >= -_FEASIBILITY_TOLERANCE).all())
    return Outcome("optimal", np.zeros(0), "no free variable") if feasible else Outcome("infeasible", None, "no free variable")


def solvers_for(problem: Any) -> list[str]:
    """The installed solvers whose memory estimate for problem fits."""
    return available_solvers(ProblemSize.of(without_flipped_variables(reduce(as_standard_form(problem)))))


def reduce_for(form: StandardForm, name: str, sign: float = 1.0) -> LmiForm:
    """The reduced problem as the named solver takes it (equality rows or none, without the variables a
    sign symmetry flips), objective times sign."""
    lmi = without_flipped_variables(reduce(form, eliminate=None if SOLVERS[name].takes_equalities else True))
    return dataclasses.replace(lmi, objective=sign * lmi.objective)


def _runner(lmi: LmiForm, name: str, options: dict, threads: int = 1) -> Callable[[], Outcome]:
    """The function that runs the named solver on lmi (its input made already) and returns its Outcome."""
    if lmi.infeasible_equalities:
        return lambda: Outcome("infeasible", None, "inconsistent equalities")
    if lmi.n_free == 0:
        return lambda: _without_free_variables(lmi)
    # threads the solver starts itself (Clarabel's factorisation), beside the BLAS and numba ones
    # that limited_threads caps; an option given by name wins
    option = SOLVERS[name].threads_option
    return SOLVERS[name].prepare(lmi, {option: threads, **options} if option else dict(options))


def prepare_run(form: StandardForm, name: str, options: dict, sign: float = 1.0) -> tuple[LmiForm, Callable[[], Outcome]]:
    """(reduced problem, function that runs the solver) for the named solver: all the work before the solve."""
    lmi = reduce_for(form, name, sign)
    return lmi, _runner(lmi, name, options)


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
    """Solve a relaxation object, or the StandardForm of one."""
    name = check_arguments(sense, solver, threads, options)
    check_moment_bound(moment_bound)
    if moment_bound is not None and not certify:
        raise ValueError("moment_bound is used only with certify=True")
    started = time.perf_counter()
    form = as_standard_form(problem)
    sign = sense_sign(sense)
    lmi = reduce_for(form, name, sign)
    if solver is None:
        # the first solver for this structure that fits (see _solvers.ranked); options were checked
        # against the first installed one, and are checked again against this one
        if (fitting := choose(ProblemSize.of(lmi))) != name:
            takes_equalities = SOLVERS[name].takes_equalities
            name = check_arguments(sense, fitting, threads, options)
            if SOLVERS[name].takes_equalities != takes_equalities:
                lmi = reduce_for(form, name, sign)
    else:
        check_memory(name, ProblemSize.of(lmi))
    run = _runner(lmi, name, options, threads)
    ready = time.perf_counter()
    with limited_threads(threads):
        outcome = run()
        finished = time.perf_counter()
        status, y, checks = _verdict(SOLVERS[name], lmi, form, outcome, sign)
    if y is None:
        return SolveResult(status, None, name, outcome.message, sense, ready - started, finished - ready)
    result = SolveResult(
        status, float(form.c @ y), name, outcome.message, sense, ready - started, finished - ready,
        y, checks, dual=outcome.dual, lmi=lmi, form=form,
    )
    return certify_result(result, moment_bound) if certify else result


def _verdict(solver: Solver, lmi: LmiForm, form: StandardForm, outcome: Outcome, sign: float) -> tuple:
    """(status, moments y or None, Checks or None) of an outcome, by our own check (zerandol.sdp._check)."""
    said = f"{solver.title} stopped with status {outcome.message!r}"
    if outcome.status == "unbounded":
        if find_ray(lmi, solver.prepare) is not None:
            return "unbounded", None, None
        raise SolverError(f"{said}, and no primal ray shows the relaxation unbounded")
    if outcome.status not in ("optimal", "inaccurate"):
        return outcome.status, None, None
    y = lmi.y_map @ np.concatenate([[1.0], outcome.z])
    # Large moments alone are no sign: top-degree moments of a bounded
    # problem can be free. A diverging objective is.
    value = float(form.c @ y)
    if not (np.isfinite(y).all() and abs(value) <= DIVERGED):
        if find_ray(lmi, solver.prepare) is not None:
            return "unbounded", None, None
        raise SolverError(
            f"{said} at an objective of {value:.3g}, and no primal ray shows the relaxation unbounded: "
            "it is unbounded without one, or badly scaled"
        )
    objectives = None
    if outcome.objectives is not None and None not in outcome.objectives:
        objectives = tuple(sign * (float(lmi.objective[0]) + float(o)) for o in outcome.objectives)
    gap = None if outcome.dual is None else duality_gap(lmi, outcome.dual, outcome.z)
    checks = check(form, y, objectives, gap)
    worst, gap = checks.worst(), checks.duality_gap
    if not (worst <= NOT_A_BOUND and (gap is None or gap <= NOT_A_BOUND)):
        raise SolverError(f"{said} at a point that fails our check, so its value {value:.10g} is not a bound: {checks}")
    optimal = outcome.status == "optimal" and worst <= OPTIMAL_TOLERANCE and (gap is None or gap <= DUALITY_GAP_TOLERANCE)
    return ("optimal" if optimal else "inaccurate"), y, checks
