"""The positions of a moment or localising matrix as numpy arrays, one
element per stored position, read from the matrix's bulk export."""

from typing import Any, NamedTuple

import numpy as np


class MatrixArrays(NamedTuple):
    keys: list  # canonical monomials, ascending; entry e is keys[e]
    complex_moment: np.ndarray  # bool per entry: the entry has adjoint positions
    entry: np.ndarray  # int64 per position: its entry
    adjoint: np.ndarray  # bool per position: it holds the adjoint of the entry's moment
    rows: np.ndarray  # int64 per position
    cols: np.ndarray  # int64 per position
    data: np.ndarray  # float64 (complex128 in complex-valued relaxations) per position


def matrix_arrays(matrix: Any, is_real: bool) -> MatrixArrays:
    """The arrays of one moment-matrix object."""
    keys, complex_moment, bounds, rows, cols, data = matrix.as_arrays()
    # bounds alternate: positions of entry e, then its adjoint positions
    segment = np.repeat(np.arange(2 * len(keys)), np.diff(np.asarray(bounds, dtype=np.int64)))
    rows = np.asarray(rows, dtype=np.int64)
    if data is None:
        values = np.ones(len(rows), dtype=np.float64 if is_real else np.complex128)
    else:
        values = np.asarray(data) if is_real else np.asarray(data).view(np.complex128)
    return MatrixArrays(
        keys,
        np.asarray(complex_moment, dtype=bool),
        segment >> 1,
        (segment & 1).astype(bool),
        rows,
        np.asarray(cols, dtype=np.int64),
        values,
    )
