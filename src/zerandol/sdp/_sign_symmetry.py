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

from zerandol.sdp._lmi import LmiBlock, LmiForm

# Block entries beyond which the search is not tried: it runs in the
# interpreter, at about a microsecond per distinct equation.
MAX_ENTRIES = 400_000
# Fewer free variables than this are solved as they are: every solver takes
# milliseconds there, and Clarabel's scaling stopped short of its tolerance
# on the reduced complex CHSH relaxation (its bound off by 7e-8).
MIN_FREE_VARIABLES = 100


def _equations(lmi: LmiForm) -> tuple[np.ndarray, int, int] | None:
    """The xor equations of the symmetries as rows of unknown ids (-1: absent), the number of row
    unknowns and of variables; None when the data is too large to search."""
    rows, offset = [], 0
    for block in lmi.blocks:
        coo = block.affine.tocoo()
        nonzero = coo.data != 0
        r, c = np.divmod(coo.row[nonzero].astype(np.int64), block.size)
        j = coo.col[nonzero].astype(np.int64)
        upper = r <= c
        r, c, j = r[upper], c[upper], j[upper]
        # A diagonal entry says nothing of d; the constant (j = 0) never flips.
        diagonal = r == c
        rows.append(np.column_stack([np.where(diagonal, -1, r + offset), np.where(diagonal, -1, c + offset), j - 1]))
        offset += block.size
    if sum(len(r) for r in rows) > MAX_ENTRIES:
        return None
    # Unknowns: the block rows (d), then the variables (s).
    equations = np.concatenate(rows) if rows else np.zeros((0, 3), np.int64)
    equations[:, 2] = np.where(equations[:, 2] >= 0, equations[:, 2] + offset, -1)
    # Variables of the objective and of the linear inequalities and equality rows never flip.
    fixed = np.flatnonzero(lmi.objective[1:] != 0)
    for rows in (lmi.linear, lmi.equalities):
        rows = rows.tocsc()
        rows.eliminate_zeros()
        fixed = np.union1d(fixed, np.flatnonzero(np.diff(rows.indptr)[1:] > 0))
    forced = np.column_stack([np.full(len(fixed), -1), np.full(len(fixed), -1), fixed + offset])
    equations = np.unique(np.concatenate([equations, forced]).astype(np.int64), axis=0)
    return equations, offset, lmi.n_free


def flipped_variables(lmi: LmiForm) -> np.ndarray:
    """Boolean mask over z: the variables some sign symmetry flips (all False when none, or when
    the problem is too small or too large to search)."""
    found = None if lmi.n_free < MIN_FREE_VARIABLES else _equations(lmi)
    if found is None:
        return np.zeros(lmi.n_free, dtype=bool)
    equations, n_rows, n_free = found
    # Each variable's first entry gives s_v = d_r xor d_c; with that, every equation is one over
    # the row unknowns alone, a Python int of bits.
    order = np.argsort(equations[:, 2], kind="stable")
    row_equations = set()
    first: dict[int, int] = {}
    for r, c, v in equations[order].tolist():
        bits = (r >= 0 and 1 << r) ^ (c >= 0 and 1 << c)
        if v < n_rows:  # no variable
            row_equations.add(bits)
        elif (v - n_rows) in first:
            row_equations.add(bits ^ first[v - n_rows])
        else:
            first[v - n_rows] = bits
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
    # s_v can be 1 exactly when its form d_r xor d_c is not implied by the equations.
    flipped = np.zeros(n_free, dtype=bool)
    for v, bits in first.items():
        flipped[v] = reduced(bits) != 0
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
