"""Sign symmetries of a reduced problem: variables that may be set to zero
before the solver runs, without changing the bound.

A sign symmetry flips the signs of some variables z_j (s_j = 1) and of some
rows and columns of each block (d_r = 1 for row r): it maps the affine
matrix X(z) of every block to D X(z) D, D = diag((-1)^d), when each entry
X_rc holds only variables with s_j = d_r xor d_c (the constant counts as a
variable that never flips), and it leaves the objective and the linear
inequalities and equalities alone when none of their variables flips. A congruence by D
keeps a matrix positive semidefinite, so such a map sends feasible points
to feasible points of the same objective. The symmetries form a group G
(the solutions of those xor equations over GF(2)); the average of a
feasible point over G is feasible, has the same objective, and is zero in
every variable that some symmetry flips. Those variables can therefore be
dropped: the bound is exactly the same, as are infeasibility and
unboundedness (average a ray the same way).

Rule sets whose relations keep a parity (Pauli strings and ±1 observables
under a Hamiltonian or Bell expression of even terms) typically leave most
variables odd under some symmetry, and the solver's cost falls with the
square of the variables it keeps. The equations come from the nonzeros of
the very data the solver would be given, so the argument holds for that
problem exactly (stored zeros count as absent: they add nothing).
"""

import dataclasses

import numpy as np
import scipy.sparse as sparse
from scipy.sparse.csgraph import connected_components

from zerandol.sdp._lmi import LmiBlock, LmiForm

# Block entries beyond which the search is not tried.
MAX_ENTRIES = 400_000
# Fewer free variables than this are solved as they are: every solver takes
# milliseconds there, and Clarabel's scaling stopped short of its tolerance
# on the reduced complex CHSH relaxation (its bound off by 7e-8).
MIN_FREE_VARIABLES = 100
# Rounds of propagation before the elimination takes what is left (it is exact either way): two
# settle the relaxations seen so far, and a long chain of rounds would cost a pass over all entries each.
PROPAGATION_ROUNDS = 8


def _equations(lmi: LmiForm) -> tuple[np.ndarray, np.ndarray, np.ndarray, int] | None:
    """The xor equations d_r xor d_c xor s_v = 0 of the symmetries, as arrays r, c, v (-1: absent),
    and the number of row unknowns d; None when the data is too large to search."""
    sizes, rows, columns = [], [], []
    for block in lmi.blocks:
        affine = block.affine.tocsc()
        nonzero = affine.data != 0
        sizes.append(block.size)
        rows.append(affine.indices[nonzero])
        # each entry's column by search: expanding the pointers costs a pass over every variable, per block
        entries = np.flatnonzero(nonzero).astype(affine.indptr.dtype)
        columns.append(np.searchsorted(affine.indptr, entries, side="right") - 1)
    if sum(len(r) for r in rows) > MAX_ENTRIES:
        return None
    sizes = np.array(sizes, dtype=np.int64)
    counts = np.array([len(r) for r in rows], dtype=np.int64)
    if counts.sum():
        vec = np.concatenate(rows).astype(np.int64)
        j = np.concatenate(columns).astype(np.int64)
    else:
        vec = j = np.zeros(0, np.int64)
    size = np.repeat(sizes, counts)
    r, c = np.divmod(vec, size)
    offset = np.repeat(np.cumsum(sizes) - sizes, counts)
    upper = r <= c
    r, c, j, offset = r[upper], c[upper], j[upper], offset[upper]
    # A diagonal entry says nothing of d; the constant (j = 0) never flips.
    diagonal = r == c
    r, c = np.where(diagonal, -1, r + offset), np.where(diagonal, -1, c + offset)
    # Variables of the objective and of the linear inequalities and equality rows never flip.
    fixed = np.flatnonzero(lmi.objective[1:] != 0)
    for matrix in (lmi.linear, lmi.equalities):
        matrix = matrix.tocsc()
        matrix.eliminate_zeros()
        fixed = np.union1d(fixed, np.flatnonzero(np.diff(matrix.indptr)[1:] > 0))
    none = np.full(len(fixed), -1)
    return np.r_[r, none], np.r_[c, none], np.r_[j - 1, fixed], int(sizes.sum())


def _never_flipped(r: np.ndarray, c: np.ndarray, v: np.ndarray, n_rows: int, n_free: int) -> tuple[np.ndarray, np.ndarray]:
    """(zero, label): the variables that the equations force to 0 by propagation alone, and the class
    of each row unknown under the equalities d_r = d_c this implies.

    A variable with an equation s_v = 0 makes each of its entries an equality d_r = d_c; the classes
    of these may in turn hold both rows of another variable's entry, which forces that one to 0.
    On sparse relaxations this settles nearly every unknown, which leaves a small system for the
    elimination over GF(2); what the last round leaves unsettled, that elimination finds."""
    zero = np.zeros(n_free, dtype=bool)
    zero[v[(r < 0) & (v >= 0)]] = True
    pairs = r >= 0
    r, c, v = r[pairs], c[pairs], v[pairs]
    for round in range(PROPAGATION_ROUNDS):
        equal = (v < 0) | zero[np.maximum(v, 0)]
        graph = sparse.csr_matrix((np.ones(int(equal.sum()), np.int8), (r[equal], c[equal])), shape=(n_rows, n_rows))
        _, label = connected_components(graph, directed=False)
        newly = ~equal & (label[r] == label[c])
        # the classes must hold every equality of the variables returned as 0
        if round == PROPAGATION_ROUNDS - 1 or not newly.any():
            break
        zero[v[newly]] = True
    return zero, label


def flipped_variables(lmi: LmiForm) -> np.ndarray:
    """Boolean mask over z: the variables some sign symmetry flips (all False when none, or when
    the problem is too small or too large to search)."""
    found = None if lmi.n_free < MIN_FREE_VARIABLES else _equations(lmi)
    flipped = np.zeros(lmi.n_free, dtype=bool)
    if found is None:
        return flipped
    r, c, v, n_rows = found
    zero, label = _never_flipped(r, c, v, n_rows, lmi.n_free)
    # What remains: d_R xor d_C xor s_v = 0 over the classes R != C, for the variables not settled.
    left = (r >= 0) & (v >= 0)
    left[left] = ~zero[v[left]]
    if not left.any():
        return flipped
    _, classes = np.unique(np.concatenate([label[r[left]], label[c[left]]]), return_inverse=True)
    R, C = np.split(classes, 2)
    equations = np.unique(np.column_stack([np.minimum(R, C), np.maximum(R, C), v[left]]), axis=0)
    # Each variable's first entry gives s_v = d_R xor d_C; with that, every other one is an
    # equation over the classes alone, a Python int of bits.
    order = np.argsort(equations[:, 2], kind="stable")
    row_equations = set()
    first: dict[int, int] = {}
    for a, b, variable in equations[order].tolist():
        bits = (1 << a) ^ (1 << b)
        if variable in first:
            row_equations.add(bits ^ first[variable])
        else:
            first[variable] = bits
    row_equations.discard(0)
    # Gaussian elimination over GF(2), the pivot of a row being its lowest bit.
    pivots: dict[int, int] = {}

    def reduced(e: int) -> int:
        while e:
            low = e & -e
            if low not in pivots:
                return e
            e ^= pivots[low]
        return 0

    for e in row_equations:
        if e := reduced(e):
            pivots[e & -e] = e
    # s_v can be 1 exactly when its form d_R xor d_C is not implied by the equations.
    for variable, bits in first.items():
        flipped[variable] = reduced(bits) != 0
    return flipped


def without_flipped_variables(lmi: LmiForm) -> LmiForm:
    """lmi without the variables a sign symmetry flips (see the module): the same bound."""
    keep = np.flatnonzero(~flipped_variables(lmi))
    if len(keep) == lmi.n_free:
        return lmi
    columns = np.r_[0, 1 + keep]
    blocks = [LmiBlock(b.size, b.affine[:, columns].tocsc(), b.hermitian) for b in lmi.blocks]
    y_map = sparse.csr_matrix(lmi.y_map.tocsc()[:, columns])
    return dataclasses.replace(
        lmi,
        objective=lmi.objective[columns],
        blocks=blocks,
        linear=lmi.linear[:, columns].tocsc(),
        equalities=lmi.equalities[:, columns].tocsc(),
        y_map=y_map,
        free=lmi.free[keep],
    )
