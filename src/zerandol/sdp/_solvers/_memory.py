"""How much memory a solver needs for a reduced problem, and how much the machine has.

Each estimate follows the largest data structure the solver builds, with a
factor measured on this machine (bench/bench_solver_memory.py prints the
measured peaks beside these estimates):

- Clarabel keeps, for every PSD block of triangle size t = d(d + 1)/2 (real
  size d; a Hermitian block enters as its real embedding of twice the
  size), a dense t x t scaling block inside its sparse KKT matrix, and
  factors that matrix: 53 to 56 bytes per entry of those blocks measured
  (value and index in the matrix and again in the factor, plus the
  workspace of the factorisation). The 91 x 91 complex relaxation of the
  Heisenberg ring of 4 sites (t = 16,653) thus needs about 15 GB, which is
  where the kernel stopped it.
- The interior-point solvers with a Schur complement (QICS, SDPA, DSDP,
  CVXOPT) hold the dense n x n Schur complement of the n free moments and
  its factor, a few dense copies of each block, and their sparse input;
  SCS factors the sparse system of its input once.

The estimates are meant to catch the runs that cannot fit (a factor of
two does not matter there), not to predict peaks to the byte.
"""

import os
from dataclasses import dataclass
from typing import Callable

from zerandol.sdp._lmi import LmiForm

MB = 1 << 20
GB = 1 << 30


@dataclass(frozen=True)
class ProblemSize:
    """The sizes of a reduced problem that the estimates use."""

    n: int  # free moments
    blocks: tuple[tuple[int, bool], ...]  # (size, Hermitian) per PSD block
    linear: int  # scalar inequalities
    nonzeros: int  # stored entries of the blocks' affine maps, the inequality and the equality rows

    @classmethod
    def of(cls, lmi: LmiForm) -> "ProblemSize":
        return cls(
            lmi.n_free,
            tuple((b.size, b.hermitian) for b in lmi.blocks),
            lmi.linear.shape[0],
            int(sum(b.affine.nnz for b in lmi.blocks) + lmi.linear.nnz + lmi.equalities.nnz),
        )

    def real_sizes(self) -> list[int]:
        """Block sizes after the real embedding of Hermitian blocks."""
        return [2 * d if hermitian else d for d, hermitian in self.blocks]


def _model(
    fixed: float = 0.0, n2: float = 0.0, dn: float = 0.0, t2: float = 0.0, nnz: float = 0.0, real: bool = True
) -> Callable[[ProblemSize], float]:
    """bytes = fixed + n2 n^2 + dn (sum of d^2) n + t2 (sum of t^2) + nnz nonzeros."""

    def estimate(size: ProblemSize) -> float:
        sizes = size.real_sizes() if real else [d for d, _ in size.blocks]
        squares = float(sum(d * d for d in sizes))
        triangles = float(sum((d * (d + 1) // 2) ** 2 for d in sizes))
        n = float(size.n)
        return fixed + n2 * n * n + dn * squares * n + t2 * triangles + nnz * size.nonzeros

    return estimate


# Measured peaks (growth of the process's maximum RSS over the solver call)
# on I3322 at levels 2 and 3 (n = 153 and 867, one 28 or 88 block), random
# quartics in 6 to 12 variables at level 2 (n up to 1,819, blocks up to 91)
# and Heisenberg rings of 2 and 3 sites at level 2 (complex blocks of 28
# and 55): CVXOPT keeps each block's map as a dense d^2 x n matrix (2.3 GB
# at I3322 level 4, n = 4,492 and d = 244); QICS's fixed part is numba's
# compilation of its kernels.
ESTIMATES: dict[str, Callable[[ProblemSize], float]] = {
    "qics": _model(fixed=60 * MB, n2=40, nnz=200, real=False),
    "sdpa": _model(fixed=5 * MB, n2=16, nnz=100),
    "dsdp": _model(fixed=5 * MB, n2=12, nnz=100),
    "cvxopt": _model(fixed=5 * MB, n2=14, dn=9),
    "clarabel": _model(fixed=5 * MB, n2=16, t2=55),
    "scs": _model(fixed=5 * MB, n2=8, nnz=100),
}


def estimate(solver: str, size: ProblemSize) -> float:
    """Bytes the solver is expected to need for the problem."""
    return ESTIMATES[solver](size)


def _cgroup_room() -> float | None:
    """What the memory limit of our cgroup (v2) leaves, if there is one."""
    try:
        with open("/sys/fs/cgroup/memory.max") as limit, open("/sys/fs/cgroup/memory.current") as current:
            text = limit.read().strip()
            if text == "max":
                return None
            return float(int(text) - int(current.read().strip()))
    except (OSError, ValueError):
        return None


def memory_available() -> float | None:
    """Bytes the machine can give us now: MemAvailable (else total memory), within our cgroup's limit; None if unknown."""
    room = None
    try:
        with open("/proc/meminfo") as meminfo:
            fields = dict(line.split(":", 1) for line in meminfo)
        room = float(int(fields["MemAvailable"].split()[0]) * 1024)
    except (OSError, KeyError, ValueError):
        try:
            room = float(os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES"))
        except (OSError, ValueError, AttributeError):
            room = None
    limit = _cgroup_room()
    if limit is not None:
        room = limit if room is None else min(room, limit)
    return room


def fits(solver: str, size: ProblemSize, available: float | None) -> bool:
    return available is None or estimate(solver, size) <= available


def describe(bytes_: float) -> str:
    return f"{bytes_ / GB:.1f} GB" if bytes_ >= GB else f"{bytes_ / MB:.0f} MB"
