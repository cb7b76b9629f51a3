"""Selecting triangles of symmetric blocks whose rows are row-major vecs."""

import functools

import numpy as np
import scipy.sparse as sparse

SQRT2 = np.sqrt(2.0)


def scaled_triangles(affines: list[sparse.spmatrix], sizes: list[int], width: int, *, lower: bool) -> sparse.csr_matrix:
    """Rows of one triangle of each block taken column by column, off-diagonal rows times sqrt(2),
    the blocks one after the other.

    This vectorisation of the symmetric cone keeps inner products; SCS takes
    the lower triangle, Clarabel the upper one. One selection over all the
    blocks stacked: sparse relaxations have thousands of small blocks, where
    a selection per block cost more than the solver's input itself.
    """
    picked, scales, offset = [], [], 0
    for size in sizes:
        rows, scale = _triangle(size, lower)
        picked.append(rows + offset)
        scales.append(scale)
        offset += size * size
    if not sizes:
        return sparse.csr_matrix((0, width))
    stacked = sparse.vstack(affines, format="csr")[np.concatenate(picked)]
    return sparse.diags(np.concatenate(scales)) @ stacked


@functools.lru_cache(maxsize=64)  # a problem has few block sizes; a large one's positions are large
def _triangle(size: int, lower: bool) -> tuple[np.ndarray, np.ndarray]:
    """(row-major positions, scale) of one size's triangle, as scaled_triangles takes it."""
    cols, rows = np.triu_indices(size) if lower else np.tril_indices(size)
    positions, scale = rows * size + cols, np.where(rows == cols, 1.0, SQRT2)
    positions.setflags(write=False)
    scale.setflags(write=False)
    return positions, scale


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
