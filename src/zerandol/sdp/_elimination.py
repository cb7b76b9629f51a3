"""Sparse Gaussian elimination of equality rows A y == b, in rounds.

Each round picks a set of rows whose pivots can be substituted at once
(no picked row holds another picked row's pivot column) and substitutes
them into the remaining rows with one sparse product. Pivots are chosen
for sparsity among the entries within PIVOT_THRESHOLD of their row's
largest (threshold partial pivoting: the multipliers stay at most
1 / PIVOT_THRESHOLD), and the rows of fewest entries go first, so that the
equality localising matrices, whose rows hold a handful of moments, are
eliminated with little fill. A row that cancels to nothing is a
combination of the picked rows: redundant if its right-hand side cancels
too, and a contradiction if not.

The picked rows are a basis of the rows (each had a nonzero in a column
that all earlier picked rows had cleared), and the rounds' substitutions,
composed, express every moment through the columns never picked.
"""

from dataclasses import dataclass

import numpy as np
import scipy.sparse as sparse

PIVOT_THRESHOLD = 0.1
# An entry that cancels below this, relative to the largest entry its row has had, is zero.
DROP_TOLERANCE = 1e-11
# Equalities that disagree by more than this, relative to the size of each row's own terms, make
# the problem infeasible. Per row, so that a row of large numbers does not hide a disagreement
# between rows of small ones.
CONSISTENCY_TOLERANCE = 1e-9


@dataclass(frozen=True, eq=False)
class Elimination:
    basis: np.ndarray  # indices of independent rows that span all of them
    free: np.ndarray  # columns never picked as a pivot
    steps: list  # per round, the affine map y = S @ [1, y'] (sparse, (n, 1 + n)) that it substituted
    inconsistent: bool  # a row cancelled to 0 == b with b beyond its tolerance

    def y_map(self, n: int) -> sparse.csr_matrix:
        """(n, 1 + len(free)): every y as an affine function of the free columns, on the solutions."""
        homogeneous = sparse.identity(n + 1, format="csr")
        for step in self.steps:
            lift = sparse.vstack([sparse.csr_matrix(([1.0], ([0], [0])), shape=(1, n + 1)), step], format="csr")
            homogeneous = homogeneous @ lift
        return homogeneous[1:][:, np.r_[0, 1 + self.free]].tocsr()


def _pivots(A: sparse.csr_matrix) -> tuple[np.ndarray, np.ndarray]:
    """(pivot column, Markowitz cost) per row of A, whose rows are all nonempty."""
    counts = np.diff(A.indptr)
    row_of = np.repeat(np.arange(A.shape[0]), counts)
    size = np.abs(A.data)
    largest = np.maximum.reduceat(size, A.indptr[:-1])
    column_counts = np.bincount(A.indices, minlength=A.shape[1])
    score = np.where(size >= PIVOT_THRESHOLD * largest[row_of], column_counts[A.indices], np.iinfo(np.int64).max)
    order = np.lexsort((-size, score, row_of))
    entry = order[A.indptr[:-1]]
    column = A.indices[entry]
    return column, (counts - 1) * (column_counts[column] - 1)


def _independent(A: sparse.csr_matrix, column: np.ndarray, cost: np.ndarray) -> np.ndarray:
    """Rows, cheapest first, whose pivots can be substituted together: no picked row holds another's pivot."""
    in_picked = np.zeros(A.shape[1], dtype=bool)  # columns of picked rows
    pivot = np.zeros(A.shape[1], dtype=bool)  # pivot columns of picked rows
    picked = []
    indptr, indices = A.indptr, A.indices
    # past a few times the cheapest cost, the next round (with fewer rows) chooses better
    limit = 4 * int(cost.min()) + 4
    for r in np.argsort(cost, kind="stable").tolist():
        if cost[r] > limit:
            break
        p = column[r]
        columns = indices[indptr[r] : indptr[r + 1]]
        if in_picked[p] or pivot[columns].any():
            continue
        picked.append(r)
        pivot[p] = True
        in_picked[columns] = True
    return np.array(picked, dtype=np.int64)


def eliminate(A: sparse.spmatrix, b: np.ndarray, magnitude: np.ndarray) -> Elimination:
    """Eliminate A y == b; magnitude[i] is the size of the terms that b[i] is made of (>= |b[i]|)."""
    m, n = A.shape
    A = sparse.csr_matrix(A, dtype=np.float64, copy=True)
    A.sum_duplicates()
    A.eliminate_zeros()
    b = np.asarray(b, dtype=np.float64).copy()
    magnitude = np.maximum(np.asarray(magnitude, dtype=np.float64), np.abs(b))
    rows = np.arange(m)
    scale = np.zeros(m)
    basis, steps, pivots = [], [], np.zeros(n, dtype=bool)
    inconsistent = False
    while True:
        counts = np.diff(A.indptr)
        # against the largest entry the row has had, so that what cancels after growth counts as zero too
        nonempty = counts > 0
        scale[nonempty] = np.maximum(scale[nonempty], np.maximum.reduceat(np.abs(A.data), A.indptr[:-1][nonempty]))
        A.data[np.abs(A.data) <= DROP_TOLERANCE * np.repeat(scale, counts)] = 0.0
        A.eliminate_zeros()
        empty = np.diff(A.indptr) == 0
        if empty.any():
            inconsistent |= bool((np.abs(b[empty]) > CONSISTENCY_TOLERANCE * np.maximum(1.0, magnitude[empty])).any())
            keep = ~empty
            A, b, magnitude, scale, rows = A[keep], b[keep], magnitude[keep], scale[keep], rows[keep]
        if not A.shape[0]:
            break
        column, cost = _pivots(A)
        picked = _independent(A, column, cost)
        p, picked_rows = column[picked], A[picked]
        a = picked_rows[np.arange(len(picked)), p].A1
        # y[p] = (b - (row without its pivot) @ y) / a, and every other y stays
        substitution = sparse.diags(np.where(np.isin(np.arange(n), p), 0.0, 1.0), format="csr")
        solved = sparse.diags(1.0 / a) @ picked_rows
        solved = solved - sparse.csr_matrix((np.ones(len(p)), (np.arange(len(p)), p)), shape=solved.shape)
        placed = sparse.csr_matrix((np.ones(len(p)), (p, np.arange(len(p)))), shape=(n, len(p)))
        substitution = substitution - placed @ solved
        constant = np.zeros(n)
        constant[p] = b[picked] / a
        steps.append(sparse.hstack([sparse.csr_matrix(constant.reshape(-1, 1)), substitution], format="csr"))
        basis.append(rows[picked])
        pivots[p] = True
        rest = np.ones(A.shape[0], dtype=bool)
        rest[picked] = False
        A, b, magnitude, scale, rows = A[rest], b[rest], magnitude[rest], scale[rest], rows[rest]
        magnitude = np.maximum(magnitude, abs(A) @ np.abs(constant))
        b = b - A @ constant
        A = (A @ substitution).tocsr()
    basis_rows = np.sort(np.concatenate(basis)) if basis else np.zeros(0, dtype=np.int64)
    return Elimination(basis_rows, np.flatnonzero(~pivots), steps, inconsistent)
