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
from zerandol.sdp._solvers._outcome import Outcome


class Solver(NamedTuple):
    name: str
    module: str  # importable exactly when the solver is installed
    package: str  # what to install
    prepare: Callable[[LmiForm, dict], Callable[[], Outcome]]


# Fastest first (bench/README.md): QICS won at every size measured, so the
# order alone picks the default. Licences: QICS and SCS MIT, Clarabel
# Apache-2.0; cvxopt (DSDP, CVXOPT) GPL-3.0 and sdpa-python GPL-2.0, which is
# why those come only with the extra solve-gpl. The Windows wheels of cvxopt
# lack DSDP, hence its own module test. DSDP, SDPA, SCS and Clarabel run in a child
# process (see _isolated): they can end the process or stop late on Ctrl-C.
SOLVERS = {
    s.name: s
    for s in (
        Solver("qics", "qics", "qics", _qics.prepare_qics),
        Solver("dsdp", "cvxopt.dsdp", "cvxopt", isolated("DSDP", _cvxopt.prepare_dsdp)),
        Solver("sdpa", "sdpap.sdpacall", "sdpa-python", isolated("SDPA", _sdpa.prepare_sdpa)),
        Solver("cvxopt", "cvxopt", "cvxopt", _cvxopt.prepare_cvxopt),
        Solver("clarabel", "clarabel", "clarabel", isolated("Clarabel", _conic.prepare_clarabel)),
        Solver("scs", "scs", "scs", isolated("SCS", _conic.prepare_scs)),
    )
}


def _installed(module: str) -> bool:
    try:
        return find_spec(module) is not None
    except ImportError:  # the parent package is missing
        return False


def available_solvers() -> list[str]:
    """Names of the installed solvers, fastest first."""
    return [name for name, s in SOLVERS.items() if _installed(s.module)]


def choose() -> str:
    """The fastest installed solver (the same at every size measured)."""
    installed = available_solvers()
    if not installed:
        raise SolverError(
            "no SDP solver is installed; install one with: pip install \"zerandol[solve]\""
        )
    return installed[0]


__all__ = ["SOLVERS", "Solver", "Outcome", "SolverError", "available_solvers", "choose"]
