"""One call from a relaxation to its bound."""

import dataclasses
import time
from typing import Any

import numpy as np

from zerandol.sdp._arguments import check_arguments
from zerandol.sdp._lmi import LmiForm, reduce
from zerandol.sdp._result import SolveResult, SolverError
from zerandol.sdp._solvers import SOLVERS, Outcome
from zerandol.sdp._standard_form import StandardForm, standard_form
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


def solve(
    problem: Any, *, sense: str = "min", solver: str | None = None, threads: int = 1, **options: Any
) -> SolveResult:
    """Solve a relaxation object, or the StandardForm of one."""
    name = check_arguments(sense, solver, threads, options)
    started = time.perf_counter()
    form = problem if isinstance(problem, StandardForm) else standard_form(problem)
    sign = 1.0 if sense == "min" else -1.0
    lmi = reduce(form)
    lmi = dataclasses.replace(lmi, objective=sign * lmi.objective)
    if lmi.infeasible_equalities:
        run = lambda: Outcome("infeasible", None, "inconsistent equalities")  # noqa: E731
    elif lmi.n_free == 0:
        run = lambda: _without_free_variables(lmi)  # noqa: E731
    else:
        run = SOLVERS[name].prepare(lmi, dict(options))
    ready = time.perf_counter()
    with limited_threads(threads):
        outcome = run()
    finished = time.perf_counter()
    if outcome.z is None:
        return SolveResult(outcome.status, None, name, outcome.message, sense, ready - started, finished - ready)
    point = np.concatenate([[1.0], outcome.z])
    y = lmi.y_map @ point
    value = sign * float(lmi.objective @ point)
    return SolveResult(
        outcome.status, value, name, outcome.message, sense, ready - started, finished - ready, form.moments(y), y
    )


