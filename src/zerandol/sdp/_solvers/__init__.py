"""The solvers `solve` can call, how to pick one, and their licences.

Each adapter turns the reduced problem (zerandol.sdp._lmi) into its solver's
input once, and returns a function that runs the solver only, so that
solver input time and solver time are measured apart.
"""

from collections.abc import Callable
from importlib.util import find_spec
from typing import NamedTuple

from zerandol.sdp._lmi import LmiForm
from zerandol.sdp._solvers import _conic, _cvxopt, _qics, _sdpa
from zerandol.sdp._result import SolverError
from zerandol.sdp._solvers._isolated import isolated
from zerandol.sdp._solvers._memory import ProblemSize, describe, estimate, fits, memory_available
from zerandol.sdp._solvers._outcome import Outcome


class Solver(NamedTuple):
    name: str
    title: str  # how its messages name it
    module: str  # importable exactly when the solver is installed
    package: str  # what to install
    prepare: Callable[[LmiForm, dict], Callable[[], Outcome]]
    takes_equalities: bool  # takes equality rows; else gets them eliminated (zerandol.sdp._lmi)


# Fastest first (bench/README.md): QICS won at every size measured, so the
# order alone picks the default. Licences: QICS and SCS MIT, Clarabel
# Apache-2.0; cvxopt (DSDP, CVXOPT) GPL-3.0 and sdpa-python GPL-2.0, which is
# why those come only with the extra solve-gpl. The Windows wheels of cvxopt
# lack DSDP, hence its own module test. DSDP, SDPA, SCS and Clarabel run in a child
# process (see _isolated): they can end the process or stop late on Ctrl-C.
SOLVERS = {
    s.name: s
    for s in (
        Solver("qics", "QICS", "qics", "qics", _qics.prepare_qics, True),
        Solver("dsdp", "DSDP", "cvxopt.dsdp", "cvxopt", isolated("DSDP", _cvxopt.prepare_dsdp), False),
        Solver("sdpa", "SDPA", "sdpap.sdpacall", "sdpa-python", isolated("SDPA", _sdpa.prepare_sdpa), False),
        Solver("cvxopt", "CVXOPT", "cvxopt", "cvxopt", _cvxopt.prepare_cvxopt, True),
        Solver("clarabel", "Clarabel", "clarabel", "clarabel", isolated("Clarabel", _conic.prepare_clarabel), True),
        Solver("scs", "SCS", "scs", "scs", isolated("SCS", _conic.prepare_scs), True),
    )
}


def _installed(module: str) -> bool:
    try:
        return find_spec(module) is not None
    except ImportError:  # the parent package is missing
        return False


def available_solvers(size: ProblemSize | None = None) -> list[str]:
    """Names of the installed solvers, fastest first; with a problem size, only those it fits in memory."""
    installed = [name for name, s in SOLVERS.items() if _installed(s.module)]
    if size is None:
        return installed
    available = memory_available()
    return [name for name in installed if fits(name, size, available)]


def choose(size: ProblemSize | None = None) -> str:
    """The fastest installed solver (the same at every size measured) whose memory estimate fits."""
    installed = available_solvers()
    if not installed:
        raise SolverError(
            "no SDP solver is installed; install one with: pip install \"zerandol[solve]\""
        )
    if size is None:
        return installed[0]
    fitting = available_solvers(size)
    if not fitting:
        needs = ", ".join(f"{name} {describe(estimate(name, size))}" for name in installed)
        raise SolverError(
            f"no installed solver fits this problem in the {describe(memory_available())} of memory available "
            f"(estimated needs: {needs})"
        )
    return fitting[0]


def check_memory(solver: str, size: ProblemSize) -> None:
    """Refuse a solver asked for by name whose memory estimate exceeds what the machine has."""
    available = memory_available()
    if not fits(solver, size, available):
        raise SolverError(
            f"the solver {solver!r} needs about {describe(estimate(solver, size))} for this problem, more than the "
            f"{describe(available)} of memory available; solvers that fit: {', '.join(available_solvers(size)) or 'none'}"
        )


__all__ = ["SOLVERS", "Solver", "Outcome", "ProblemSize", "SolverError", "available_solvers", "check_memory", "choose"]
