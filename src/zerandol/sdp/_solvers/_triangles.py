"""Selecting triangles of symmetric blocks whose rows are row-major vecs."""

import numpy as np
import scipy.sparse as sparse

SQRT2 = np.sqrt(2.0)


def scaled_triangle(affine: sparse.spmatrix, size: int, *, lower: bool) -> sparse.csr_matrix:
    """Rows of one triangle taken column by column, off-diagonal rows times sqrt(2).

    This vectorisation of the symmetric cone keeps inner products; SCS takes
    the lower triangle, Clarabel the upper one.
    """
    cols, rows = np.triu_indices(size) if lower else np.tril_indices(size)
    scale = np.where(rows == cols, 1.0, SQRT2)
    return sparse.diags(scale) @ affine.tocsr()[rows * size + cols]


def lower_columnwise_positions(size: int) -> tuple[np.ndarray, np.ndarray]:
    """(row-major indices, column-major indices) of the lower triangle."""
    r, c = np.tril_indices(size)
    return r * size + c, c * size + r


def from_scaled_triangle(vec: np.ndarray, size: int, *, lower: bool) -> np.ndarray:
    """The symmetric matrix whose scaled_triangle vectorisation is vec."""
    cols, rows = np.triu_indices(size) if lower else np.tril_indices(size)
    matrix = np.zeros((size, size))
    values = np.where(rows == cols, 1.0, 1.0 / SQRT2) * vec
    matrix[rows, cols] = values
    matrix[cols, rows] = values
    return matrix


def split_rows(vec: np.ndarray, sizes: list[int]) -> list[np.ndarray]:
    """Consecutive pieces of vec of the given lengths."""
    return np.split(np.asarray(vec).ravel(), np.cumsum(sizes)[:-1]) if sizes else []
