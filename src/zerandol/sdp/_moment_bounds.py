"""Intervals for the variables z that the relaxation itself implies.

A certified bound needs a bound on every moment that the dual's residual
multiplies. They come from the constraints of the problem alone (written as
in sdp/_dual.py; certify passes the standard form over y, with each
equality as two inequality rows), propagated until nothing improves:

- Rows that are >= 0: the inequality rows and every diagonal entry of a PSD
  block. A row alpha + sum beta_k z_k >= 0 bounds z_k once the other terms
  are bounded (interval constraint propagation).
- Diagonal entries are bounded above by evaluating their rows on the
  current intervals. With X^2 = 1 every diagonal entry of a moment matrix
  rewrites to <I> = 1, so this alone bounds them all.
- Projectors (P^2 = P): take a word v and w = P v. Then <v* w> = <v* P v>
  and <w* w> = <v* P P v> = <v* P v>, so the entries (v, w) and (w, w) are
  the same moment. The 2 x 2 principal minor at (v, w),
  [[X_vv, X_ww], [X_ww, X_ww]] >= 0, gives X_ww (X_vv - X_ww) >= 0 with
  X_ww >= 0, hence X_ww <= X_vv. Wherever an off-diagonal entry (v, w) has
  exactly the row of the diagonal entry (w, w), the row X_vv - X_ww >= 0 is
  added; down the word length this bounds every diagonal entry by <I> = 1.
  The check is on the rows themselves, so it applies to whatever problem
  has this shape, not only to projectors.
- Off-diagonal entries: |X_ab| <= sqrt(X_aa X_bb) (PSD 2 x 2 minors) bounds
  the real and imaginary parts of every entry, which the first rule turns
  into bounds on the moments in it.
- Commutative problems with a ball constraint R - sum x_i^2 >= 0: its
  localising matrix gives rows R <m^2> - sum <x_i^2 m^2> >= 0, which the
  first rule turns into bounds degree by degree.
- Otherwise the caller's moment_bound (|<m>| <= moment_bound for every
  moment) is the starting interval of every variable.

Each derived bound is widened by a relative 1e-12 of the terms it sums, far
above the rounding of the few floating-point operations behind it.
"""

import numpy as np
import scipy.sparse as sparse

from zerandol.sdp._lmi import LmiForm

_WIDEN = 1e-12
_ROUNDS = 100  # a chain of projectors of length L needs about L rounds


def _equal_row_pairs(affine: sparse.csc_matrix, size: int) -> tuple[np.ndarray, np.ndarray]:
    """(v, w) with v != w whose entry (v, w) has exactly the row of the diagonal entry (w, w)."""
    rows = affine.tocsr()
    probe = np.random.default_rng(0).standard_normal(rows.shape[1])
    fingerprint = (rows.real @ probe + 1j * (rows.imag @ probe) if np.iscomplexobj(rows.data) else rows @ probe)
    grid = fingerprint.reshape(size, size)
    v, w = np.nonzero(grid == np.diag(grid)[None, :])
    keep = v != w
    v, w = v[keep], w[keep]
    if not len(v):
        return v, w
    same = (rows[v * size + w] - rows[w * size + w]).tocsr()
    same.eliminate_zeros()
    exact = np.diff(same.indptr) == 0
    return v[exact], w[exact]


class _Rows:
    """Rows alpha + beta @ z >= 0, in coordinate form for vectorised propagation."""

    def __init__(self, matrix: sparse.spmatrix) -> None:
        matrix = sparse.csr_matrix(matrix)
        self.n_rows = matrix.shape[0]
        self.alpha = matrix[:, 0].toarray().ravel()
        coo = matrix[:, 1:].tocoo()
        keep = coo.data != 0
        self.row, self.col, self.beta = coo.row[keep], coo.col[keep], coo.data[keep]

    def _maxima(self, lo: np.ndarray, hi: np.ndarray, alpha: np.ndarray) -> tuple:
        """Per term: max of beta z_k on the interval; per row: the finite sum, infinite count and size."""
        with np.errstate(invalid="ignore"):
            term = np.maximum(self.beta * lo[self.col], self.beta * hi[self.col])
        infinite = ~np.isfinite(term)
        finite = np.where(infinite, 0.0, term)
        total = alpha + np.bincount(self.row, finite, self.n_rows)
        count = np.bincount(self.row, infinite, self.n_rows)
        size = np.abs(alpha) + np.bincount(self.row, np.abs(finite), self.n_rows)
        return term, infinite, total, count, size

    def upper(self, lo: np.ndarray, hi: np.ndarray) -> np.ndarray:
        """An upper bound of each row on the intervals."""
        _, _, total, count, size = self._maxima(lo, hi, self.alpha)
        return np.where(count > 0, np.inf, total + _WIDEN * size)

    def tighten(self, lo: np.ndarray, hi: np.ndarray, alpha: np.ndarray | None = None) -> None:
        """Narrow lo and hi in place with every row >= 0 (alpha replaces the rows' constants if given)."""
        alpha = self.alpha if alpha is None else alpha
        finite_alpha = np.isfinite(alpha)
        term, infinite, total, count, size = self._maxima(lo, hi, np.where(finite_alpha, alpha, 0.0))
        alone = ((count[self.row] - infinite) == 0) & finite_alpha[self.row]
        rest = total[self.row] - np.where(infinite, 0.0, term)  # the other terms' maxima
        margin = _WIDEN * (size[self.row] + np.where(infinite, 0.0, np.abs(term)))
        with np.errstate(invalid="ignore"):
            bound = (-rest - margin) / self.beta  # beta z >= -rest
        bound += np.where(self.beta > 0, -1, 1) * _WIDEN * np.abs(bound)
        up, down = alone & (self.beta > 0), alone & (self.beta < 0)
        np.maximum.at(lo, self.col[up], bound[up])
        np.minimum.at(hi, self.col[down], bound[down])


def upper_bounds(matrix: sparse.spmatrix, lo: np.ndarray, hi: np.ndarray) -> np.ndarray:
    """An upper bound of each row alpha + beta @ z of matrix over lo <= z <= hi."""
    return _Rows(matrix).upper(lo, hi)


class _Entries:
    """Off-diagonal entries of the blocks: |Re X_ab|, |Im X_ab| <= |X_ab| <= sqrt(X_aa X_bb).

    Kept as rows s - p(z) >= 0 and s + p(z) >= 0 for the real and imaginary
    parts p of each entry, with s from the current diagonal bounds.
    """

    def __init__(self, blocks: list) -> None:
        parts, a_all, b_all = [], [], []
        offset = 0
        for block in blocks:
            d = block.size
            a, b = np.triu_indices(d, 1)
            picked = block.affine.tocsr()[a * d + b]
            for part in ([picked.real, picked.imag] if block.hermitian else [picked]):
                part = part.tocsr()
                part.eliminate_zeros()
                moving = np.diff(part[:, 1:].tocsr().indptr) > 0
                parts.append(part[moving])
                a_all.append(offset + a[moving])
                b_all.append(offset + b[moving])
            offset += d
        matrix = sparse.vstack(parts, format="csr") if parts else sparse.csr_matrix((0, 1))
        self.a, self.b = np.concatenate(a_all or [[]]).astype(np.int64), np.concatenate(b_all or [[]]).astype(np.int64)
        self.rows = _Rows(sparse.vstack([matrix, -matrix], format="csr"))

    def tighten(self, diagonal_upper: np.ndarray, lo: np.ndarray, hi: np.ndarray) -> None:
        with np.errstate(invalid="ignore"):
            product = diagonal_upper[self.a] * diagonal_upper[self.b]
        s = np.sqrt(np.where(np.isnan(product), 0.0, product))  # 0 * inf: X_aa = 0 forces X_ab = 0
        s = s * (1 + _WIDEN) + 1e-300
        self.rows.tighten(lo, hi, np.concatenate([s, s]) + self.rows.alpha)


def free_variable_bounds(lmi: LmiForm, moment_bound: float | None = None) -> tuple[np.ndarray, np.ndarray]:
    """(lo, hi): lo <= z <= hi for every feasible z of the reduced problem (entries may be infinite)."""
    n = lmi.n_free
    start = np.inf if moment_bound is None else float(moment_bound)
    lo, hi = np.full(n, -start), np.full(n, start)
    diagonal_rows, smaller, larger = [], [], []
    offset = 0
    for block in lmi.blocks:
        d = block.size
        diagonal_rows.append(block.affine.tocsr()[np.arange(d) * (d + 1)].real)
        v, w = _equal_row_pairs(block.affine, d)
        larger.append(offset + v)
        smaller.append(offset + w)
        offset += d
    larger, smaller = np.concatenate(larger or [[]]).astype(np.int64), np.concatenate(smaller or [[]]).astype(np.int64)
    entries = _Entries(lmi.blocks)
    diagonals = _Rows(sparse.vstack(diagonal_rows, format="csr")) if diagonal_rows else None
    nonnegative = _Rows(sparse.vstack([lmi.linear.tocsr(), *diagonal_rows], format="csr"))
    for _ in range(_ROUNDS):
        before = np.concatenate([lo, hi])
        nonnegative.tighten(lo, hi)
        if diagonals is not None:
            upper = diagonals.upper(lo, hi)
            for _ in range(_ROUNDS):  # X_ww <= X_vv down the chains
                chained = upper.copy()
                np.minimum.at(chained, smaller, upper[larger])
                if np.array_equal(chained, upper):
                    break
                upper = chained
            entries.tighten(upper, lo, hi)
        after = np.concatenate([lo, hi])
        newly_finite = np.isfinite(after) & ~np.isfinite(before)
        both = np.isfinite(after) & np.isfinite(before)
        if not newly_finite.any() and not (np.abs(after[both] - before[both]) > 1e-9 * (1 + np.abs(after[both]))).any():
            break
    return lo, hi
