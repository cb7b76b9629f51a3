"""The standard form as a linear matrix inequality over free moments z, for the solvers.

Every solver here gets a problem over z of the form

    minimise  objective @ [1, z]
    subject to  mat(block.affine @ [1, z]) is positive semidefinite, per block,
                linear @ [1, z] >= 0,
                equalities @ [1, z] == 0,

and the moment variables are y = y_map @ [1, z]. Rows with a single
variable fix it exactly (the normalisations, most moment equalities); the
remaining rows go through a sparse elimination (_elimination.py) that
finds a basis of them and whether they disagree. Interior-point solvers
stall on the redundant rows that equality localising matrices produce, so
only the basis is kept as rows. Eliminated, the basis is also solved for
its pivot moments, which leaves no equality rows at all: what solvers that
take none get, and what the others get unless the elimination fills in
too much (see FILL_LIMIT).
"""

from dataclasses import dataclass

import numpy as np
import scipy.sparse as sparse

from zerandol.sdp._elimination import CONSISTENCY_TOLERANCE
from zerandol.sdp._elimination import eliminate as _eliminate
from zerandol.sdp._standard_form import StandardForm

# Interior-point solvers form a Schur complement over the free moments: each
# moment eliminated saves a row and a column of it, while the fill the
# elimination brings makes its entries dearer. On the Heisenberg ring at
# level 2 (N = 4 and 6), whose elimination fills in nothing, the eliminated
# form solved 3 to 6 times faster with QICS and 3 times with CVXOPT
# (bench/bench_equalities.py); past this factor of stored entries, rows.
FILL_LIMIT = 2.0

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
    equalities: sparse.csc_matrix  # (number of independent equalities, 1 + len(z))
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


def _fix_single_variables(A: sparse.csr_matrix, b: np.ndarray, n: int) -> tuple:
    """(fixed, value, infeasible, general rows, their right-hand sides and sizes) after fixing the
    variables of single-variable rows: rows with one unfixed variable fix it, and fixing may leave
    other rows with one. The general rows are the rows of two or more unfixed variables, on those."""
    fixed = np.zeros(n, dtype=bool)
    value = np.zeros(n)
    A = A.tocsc()
    infeasible = False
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
    # per row, the size of the terms its right-hand side is made of
    magnitude = np.maximum(np.abs(b), abs(A) @ np.abs(value))
    empty = counts == 0
    infeasible |= bool((np.abs(rhs[empty]) > CONSISTENCY_TOLERANCE * np.maximum(1.0, magnitude[empty])).any())
    general = counts >= 2
    return fixed, value, infeasible, rest[general], rhs[general], magnitude[general]


def _affine(constant: np.ndarray, rows: np.ndarray, cols: np.ndarray, data: np.ndarray, width: int) -> sparse.csr_matrix:
    """(len(constant), width): the constant in column 0 plus the given entries."""
    at = np.flatnonzero(constant)
    return sparse.csr_matrix(
        (np.r_[constant[at], data], (np.r_[at, rows], np.r_[np.zeros(len(at), np.int64), cols])),
        shape=(len(constant), width),
    )


def _over(form: StandardForm, y_map: sparse.csr_matrix, free: np.ndarray, equalities: sparse.spmatrix, infeasible: bool) -> LmiForm:
    """The problem over z with y = y_map @ [1, z]."""
    y_map_csc = y_map.tocsc()
    blocks = []
    if form.blocks:
        # one product for all blocks stacked: per block, the product's workspace of one entry per
        # column of y_map cost more than the block itself on sparse relaxations' thousands of blocks
        stacked = (sparse.vstack([b.F for b in form.blocks], format="csr") @ y_map_csc).tocsr()
        bounds = np.cumsum([0] + [b.size * b.size for b in form.blocks])
        blocks = [
            LmiBlock(b.size, stacked[start:end].tocsc(), not form.is_real)
            for b, start, end in zip(form.blocks, bounds[:-1], bounds[1:])
        ]
    m = len(form.b_ge)
    offset = sparse.csc_matrix((form.b_ge, (np.arange(m), np.zeros(m, np.int64))), shape=(m, y_map.shape[1]))
    linear = (form.A_ge @ y_map_csc - offset).tocsc()
    return LmiForm(y_map_csc.T @ form.c, blocks, linear, sparse.csc_matrix(equalities), y_map, free, infeasible)


def _nonzeros(lmi: LmiForm) -> int:
    return sum(b.affine.nnz for b in lmi.blocks) + lmi.linear.nnz + lmi.equalities.nnz


def reduce(form: StandardForm, eliminate: bool | None = None) -> LmiForm:
    """The problem over free moments, with the equalities that single-variable rows leave as a basis
    of rows (eliminate=False) or eliminated (True); by default eliminated unless that fills in more
    than FILL_LIMIT times the stored entries of the problem with rows."""
    n = form.n_variables
    fixed, value, infeasible, general, rhs, magnitude = _fix_single_variables(form.A_eq, form.b_eq, n)
    unfixed = np.flatnonzero(~fixed)
    elimination = _eliminate(general, rhs, magnitude)
    infeasible |= elimination.inconsistent
    with_rows = None
    if not eliminate:
        rows = general[elimination.basis]
        equalities = sparse.hstack([sparse.csr_matrix(-rhs[elimination.basis].reshape(-1, 1)), rows], format="csc")
        y_map = _affine(value, unfixed, 1 + np.arange(len(unfixed)), np.ones(len(unfixed)), 1 + len(unfixed))
        with_rows = _over(form, y_map, unfixed, equalities, infeasible)
        if eliminate is False or not len(elimination.basis):
            return with_rows
    free = unfixed[elimination.free]
    # the unfixed moments as functions of the free ones, placed among all n (the fixed ones are 0 there)
    on_unfixed = elimination.y_map(len(unfixed)).tocoo()
    y_map = _affine(value, unfixed[on_unfixed.row], on_unfixed.col, on_unfixed.data, 1 + len(free))
    eliminated = _over(form, y_map, free, sparse.csc_matrix((0, 1 + len(free))), infeasible)
    if with_rows is not None and _nonzeros(eliminated) > FILL_LIMIT * _nonzeros(with_rows):
        return with_rows
    return eliminated
