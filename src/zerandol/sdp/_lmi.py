"""The standard form reduced to a linear matrix inequality without equalities.

Every solver here gets the same reduced problem over z:

    minimise  objective @ [1, z]
    subject to  mat(block.affine @ [1, z]) is positive semidefinite, per block,
                linear @ [1, z] >= 0,

and the moment variables are y = y_map @ [1, z]. The equalities are solved
for some of the moment variables first: rows with a single variable fix it
(the normalisations, most moment equalities), and the remaining rows go
through a rank-revealing QR factorisation of their columns. Some solvers
take no equalities at all, and interior-point solvers stall on the
redundant ones that equality localising matrices produce.
"""

from dataclasses import dataclass

import numpy as np
import scipy.linalg
import scipy.sparse as sparse

from zerandol.sdp._standard_form import StandardForm

# Equalities that disagree by more than this, relative to the size of each row's own terms, make
# the problem infeasible. Per row, so that a row of large numbers does not hide a disagreement
# between rows of small ones.
CONSISTENCY_TOLERANCE = 1e-9
# Dense QR of the equalities that single-variable rows do not settle: rows x columns at most.
MAX_DENSE_ELIMINATION = 20_000_000


@dataclass(frozen=True, eq=False)
class LmiBlock:
    size: int
    affine: sparse.csc_matrix  # (size * size, 1 + len(z)), row-major vec; complex for a Hermitian block
    hermitian: bool  # complex Hermitian rather than real symmetric

    def real(self) -> "LmiBlock":
        """The block itself if real, else its real embedding."""
        if not self.hermitian:
            return self
        return LmiBlock(2 * self.size, embed_hermitian(self.affine, self.size), False)


@dataclass(frozen=True, eq=False)
class LmiForm:
    objective: np.ndarray  # (1 + len(z),)
    blocks: list[LmiBlock]
    linear: sparse.csc_matrix  # (number of inequalities, 1 + len(z))
    y_map: sparse.csr_matrix  # (len(y), 1 + len(z))
    free: np.ndarray  # z[j] is y[free[j]]
    infeasible_equalities: bool

    @property
    def n_free(self) -> int:
        return len(self.objective) - 1


def embed_hermitian(affine: sparse.spmatrix, size: int) -> sparse.csc_matrix:
    """Rows of vec [[Re X, -Im X], [Im X, Re X]] from rows of vec X (X Hermitian, size x size).

    A Hermitian matrix is positive semidefinite exactly when this real
    symmetric matrix of twice its size is.
    """
    coo = affine.tocoo()
    r, c = np.divmod(coo.row, size)
    two = 2 * size
    top_left, top_right = r * two + c, r * two + size + c
    bottom_left, bottom_right = top_left + size * two, top_right + size * two
    rows = np.concatenate([top_left, bottom_right, top_right, bottom_left])
    cols = np.tile(coo.col, 4)
    data = np.concatenate([coo.data.real, coo.data.real, -coo.data.imag, coo.data.imag])
    return sparse.csc_matrix((data, (rows, cols)), shape=(two * two, affine.shape[1]))


def _row_tolerance(A: sparse.spmatrix, b: np.ndarray, value: np.ndarray) -> np.ndarray:
    """Per row: the tolerance for b - A @ value, relative to the terms it is made of."""
    return CONSISTENCY_TOLERANCE * np.maximum(1.0, np.maximum(np.abs(b), abs(A) @ np.abs(value)))


def _solve_equalities(A: sparse.csr_matrix, b: np.ndarray, n: int) -> tuple[sparse.csr_matrix, np.ndarray, bool]:
    """y_map with A @ (y_map @ [1, z]) == b for every z, the free variables, and whether A y == b has no solution."""
    fixed = np.zeros(n, dtype=bool)
    value = np.zeros(n)
    A = A.tocsc()
    infeasible = False
    # Rows with one unfixed variable fix it; fixing may leave other rows with one.
    while True:
        rest = A[:, ~fixed].tocsr()
        rest.eliminate_zeros()
        counts = np.diff(rest.indptr)
        rhs = b - A @ value
        single = np.flatnonzero(counts == 1)
        if not len(single):
            break
        columns = np.flatnonzero(~fixed)[rest.indices[rest.indptr[single]]]
        values = rhs[single] / rest.data[rest.indptr[single]]
        order = np.argsort(columns, kind="stable")
        columns, values = columns[order], values[order]
        first = np.r_[True, columns[1:] != columns[:-1]]
        groups = np.flatnonzero(first)
        spread = np.maximum.reduceat(values, groups) - np.minimum.reduceat(values, groups)
        size = np.maximum(1.0, np.maximum.reduceat(np.abs(values), groups))
        infeasible |= bool((spread > CONSISTENCY_TOLERANCE * size).any())
        fixed[columns[first]] = True
        value[columns[first]] = values[first]
    tolerance = _row_tolerance(A, b, value)
    infeasible |= bool((np.abs(rhs[counts == 0]) > tolerance[counts == 0]).any())

    general = np.flatnonzero(counts >= 2)
    free_columns = np.flatnonzero(~fixed)
    dependent = np.zeros(0, dtype=np.int64)
    entries = []  # (y index, z column, value) of the dependent variables
    if len(general):
        sub = rest[general]
        involved = np.unique(sub.indices)
        if len(general) * len(involved) > MAX_DENSE_ELIMINATION:
            raise ValueError(
                f"{len(general)} equality constraints on {len(involved)} moments are too many to eliminate; "
                "state operator equalities as substitutions instead"
            )
        M = sub[:, involved].toarray()
        Q, R, perm = scipy.linalg.qr(M, mode="economic", pivoting=True)
        diagonal = np.abs(np.diag(R))
        rank = int((diagonal > max(M.shape) * np.finfo(float).eps * diagonal.max(initial=0.0)).sum())
        rhs_general = rhs[general]
        projected = Q[:, :rank].T @ rhs_general
        # beside each row's own tolerance, the rounding of the factorisation over all of them
        rounding = max(M.shape) * np.finfo(float).eps * np.abs(rhs_general).max(initial=0.0)
        residual = np.abs(rhs_general - Q[:, :rank] @ projected)
        infeasible |= bool((residual > tolerance[general] + rounding).any())
        pivots = involved[perm[:rank]]
        others = involved[perm[rank:]]
        T = scipy.linalg.solve_triangular(R[:rank, :rank], np.column_stack([projected, R[:rank, rank:]]))
        dependent = free_columns[pivots]
        value[dependent] = T[:, 0]
        free_of = {int(col): j for j, col in enumerate(np.setdiff1d(np.arange(len(free_columns)), pivots))}
        coefficients = -T[:, 1:]
        coefficients[np.abs(coefficients) < np.finfo(float).eps * np.abs(coefficients).max(initial=0.0)] = 0.0
        d, o = np.nonzero(coefficients)
        entries.append((dependent[d], np.array([free_of[int(c)] for c in others[o]], dtype=np.int64), coefficients[d, o]))
        fixed[dependent] = True
    free = np.flatnonzero(~fixed)
    rows = [np.flatnonzero(value), free] + [e[0] for e in entries]
    cols = [np.zeros(len(rows[0]), np.int64), 1 + np.arange(len(free))] + [1 + e[1] for e in entries]
    data = [value[rows[0]], np.ones(len(free))] + [e[2] for e in entries]
    y_map = sparse.csr_matrix(
        (np.concatenate(data), (np.concatenate(rows), np.concatenate(cols))), shape=(n, 1 + len(free))
    )
    return y_map, free, infeasible


def reduce(form: StandardForm) -> LmiForm:
    """Eliminate the equalities of a standard form."""
    n = form.n_variables
    y_map, free, infeasible = _solve_equalities(form.A_eq, form.b_eq, n)
    y_map_csc = y_map.tocsc()
    blocks = [LmiBlock(b.size, (b.F @ y_map_csc).tocsc(), not form.is_real) for b in form.blocks]
    m = len(form.b_ge)
    offset = sparse.csc_matrix((form.b_ge, (np.arange(m), np.zeros(m, np.int64))), shape=(m, y_map.shape[1]))
    linear = (form.A_ge @ y_map_csc - offset).tocsc()
    return LmiForm(y_map_csc.T @ form.c, blocks, linear, y_map, free, infeasible)
