"""Thread limits around a solver run.

The interior-point solvers here spend their time in BLAS calls and (QICS)
numba-parallel loops on matrices of a few hundred rows, where threads cost
more than they bring; on a machine whose cores are busy, spinning BLAS and
numba threads made a QICS solve a hundred times slower (0.05 s with one
thread, 6 s with two, I3322 level 2). So solvers run with one thread unless
asked otherwise.
"""

import sys
from collections.abc import Iterator
from contextlib import contextmanager

from threadpoolctl import threadpool_limits


@contextmanager
def limited_threads(threads: int) -> Iterator[None]:
    """Run the body with at most `threads` BLAS and numba threads, restoring both after."""
    numba = sys.modules.get("numba")  # only a solver that imported numba uses it
    previous = numba.get_num_threads() if numba is not None else None
    try:
        if numba is not None:
            numba.set_num_threads(min(threads, numba.config.NUMBA_NUM_THREADS))
        with threadpool_limits(limits=threads):
            yield
    finally:
        if numba is not None:
            numba.set_num_threads(previous)
