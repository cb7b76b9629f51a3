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
    threads_option: str | None = None  # its own option for the threads it runs, which `threads=` sets


# Fastest first on problems of one or a few blocks (bench/README.md): QICS
# won at every size measured there, so for those the order alone picks the
# default (many small blocks are another matter, see `ranked`). Licences:
# QICS and SCS MIT, Clarabel Apache-2.0; cvxopt (DSDP, CVXOPT) GPL-3.0 and
# sdpa-python GPL-2.0, which is why those come only with the extra
# solve-gpl. The Windows wheels of cvxopt lack DSDP, hence its own module
# test. DSDP, SDPA, SCS and Clarabel run in a child process (see
# _isolated): they can end the process or stop late on Ctrl-C.
SOLVERS = {
    s.name: s
    for s in (
        Solver("qics", "QICS", "qics", "qics", _qics.prepare_qics, True),
        Solver("dsdp", "DSDP", "cvxopt.dsdp", "cvxopt", isolated("DSDP", _cvxopt.prepare_dsdp), False),
        Solver("sdpa", "SDPA", "sdpap.sdpacall", "sdpa-python", isolated("SDPA", _sdpa.prepare_sdpa), False),
        Solver("cvxopt", "CVXOPT", "cvxopt", "cvxopt", _cvxopt.prepare_cvxopt, True),
        Solver(
            "clarabel", "Clarabel", "clarabel", "clarabel",
            isolated("Clarabel", _conic.prepare_clarabel, _conic.clarabel_single_threaded), True, "max_threads",
        ),
        Solver("scs", "SCS", "scs", "scs", isolated("SCS", _conic.prepare_scs), True),
    )
}


def _installed(module: str) -> bool:
    try:
        return find_spec(module) is not None
    except ImportError:  # the parent package is missing
        return False


# QICS builds its Schur complement by adding one dense n x n matrix per cone
# (n free moments), so each of its iterations costs at least blocks x n^2:
# on the sparse Broyden relaxation at n = 10 (521 blocks of at most 15, 1,086
# free moments) it took 17 s of CPU where Clarabel, which factors the sparse
# KKT system instead, took 2 s. Clarabel's cost grows with the cube of each
# block's triangle (57 s against QICS's 35 s on 302 blocks of real size up to
# 56), so it goes first only when the blocks are many and all small
# (bench/bench_solver_choice.py; its table is in bench/README.md).
MANY_BLOCKS = 200
SMALL_BLOCK = 30  # real size: a Hermitian block counts twice


def many_small_blocks(size: ProblemSize) -> bool:
    """Whether a problem has at least MANY_BLOCKS PSD blocks, none of real size above SMALL_BLOCK."""
    real = size.real_sizes()
    return len(real) >= MANY_BLOCKS and max(real) <= SMALL_BLOCK


def ranked(size: ProblemSize | None = None) -> list[str]:
    """Every solver's name, in the order `solve` prefers them for a problem of this size: the order
    of SOLVERS, with Clarabel first for many small blocks."""
    names = list(SOLVERS)
    if size is not None and many_small_blocks(size):
        names.insert(0, names.pop(names.index("clarabel")))
    return names


def available_solvers(size: ProblemSize | None = None) -> list[str]:
    """Names of the installed solvers, fastest first; with a problem size, only those it fits in
    memory, fastest first for its structure (see `ranked`)."""
    installed = [name for name in ranked(size) if _installed(SOLVERS[name].module)]
    if size is None:
        return installed
    available = memory_available()
    return [name for name in installed if fits(name, size, available)]


def choose(size: ProblemSize | None = None) -> str:
    """The installed solver `solve` uses by default: the first of available_solvers(size), which
    depends on the problem's structure (see `ranked`) and memory."""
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


__all__ = [
    "SOLVERS", "Solver", "Outcome", "ProblemSize", "SolverError", "available_solvers", "check_memory", "choose",
    "many_small_blocks", "ranked",
]
