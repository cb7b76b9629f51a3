"""Positions of a moment or localising matrix as numpy arrays, entry by entry.

An entry is one canonical moment; its positions are contiguous: those of
entry e are offsets[e]:offsets[e + 1] of rows, cols and data.
"""

from typing import Any, NamedTuple

import numpy as np


class Positions(NamedTuple):
    offsets: np.ndarray  # int64, one more than the number of entries
    rows: np.ndarray  # int64
    cols: np.ndarray  # int64
    data: np.ndarray  # float64, or complex128 in complex-valued relaxations


class MatrixArrays(NamedTuple):
    keys: list  # canonical monomials, ascending
    complex_moment: np.ndarray  # bool per entry: the entry has adjoint positions
    positions: Positions  # where each key's own moment stands
    adjoint_positions: Positions  # where its adjoint's moment stands (empty for real moments)


def _positions(triplets: list, dtype: type) -> Positions:
    counts = np.fromiter((len(t[0]) for t in triplets), dtype=np.int64, count=len(triplets))
    offsets = np.zeros(len(triplets) + 1, dtype=np.int64)
    np.cumsum(counts, out=offsets[1:])

    def flat(k: int, kind: type) -> np.ndarray:
        return np.fromiter((x for t in triplets for x in t[k]), dtype=kind, count=int(offsets[-1]))

    return Positions(offsets, flat(0, np.int64), flat(1, np.int64), flat(2, dtype))


def matrix_arrays(matrix: Any, is_real: bool) -> MatrixArrays:
    """The arrays of one moment-matrix object."""
    entries = matrix.as_row_col_data_format()
    empty = ([], [], [])
    dtype = np.float64 if is_real else np.complex128
    return MatrixArrays(
        keys=list(entries),
        complex_moment=np.fromiter((adj is not None for _, adj in entries.values()), dtype=bool, count=len(entries)),
        positions=_positions([pos for pos, _ in entries.values()], dtype),
        adjoint_positions=_positions([adj or empty for _, adj in entries.values()], dtype),
    )
