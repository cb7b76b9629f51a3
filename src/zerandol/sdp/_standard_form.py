"""Standard form of a relaxation: the data of a semidefinite program over a
real vector y of moment variables, as numpy arrays and scipy sparse matrices.

Variables. The moment matrices are taken in ascending moment-matrix index,
and within each its canonical monomials in ascending monomial order (the
order of `as_row_col_data_format`). A real moment takes one variable, y[i] =
<mu>; a complex moment takes two adjacent ones, <mu> = y[i] + 1j * y[i + 1].
`real_index[k]` and `imag_index[k]` give them for `monomials[k]` (-1 when the
moment is real).

Problem. minimise c @ y subject to
- each PSD block: the matrix X with X.ravel() == F @ y (row-major vec, d*d
  rows) is positive semidefinite; X is real symmetric in real-valued
  relaxations and Hermitian (F complex) in complex-valued ones;
- A_eq @ y == b_eq: the moment equalities (real and imaginary parts) and the
  upper triangles of the equality localising matrices;
- A_ge @ y >= b_ge: the moment inequalities (real parts).
The identity moments are variables like any other; the normalisations are
among the equalities.
"""

from dataclasses import dataclass, field
from typing import Any, NamedTuple

import numpy as np
import scipy.sparse as sparse

from zerandol.sdp._export import MatrixArrays, matrix_arrays


class PsdBlock(NamedTuple):
    """One positive-semidefinite block of the standard form."""

    kind: str  # "moment" or "localising"
    moment_matrix_id: int
    position: int  # index in the list of inequality localising matrices of that id; 0 for a moment matrix
    size: int
    F: sparse.csr_matrix  # (size * size, number of variables)


@dataclass(frozen=True, eq=False)
class StandardForm:
    """The semidefinite program of a relaxation; see the module documentation."""

    monomials: list
    real_index: np.ndarray
    imag_index: np.ndarray
    c: np.ndarray
    blocks: list[PsdBlock]
    A_eq: sparse.csr_matrix
    b_eq: np.ndarray
    A_ge: sparse.csr_matrix
    b_ge: np.ndarray
    is_real: bool
    variables: "_Variables" = field(repr=False)

    @property
    def n_variables(self) -> int:
        return len(self.c)

    def linear_form(self, polynomial: Any) -> np.ndarray:
        """The vector v with <polynomial> == v @ y; complex in complex-valued relaxations."""
        return self.variables.linear_form(polynomial)

    def moments(self, y: np.ndarray) -> dict:
        """Moment values by canonical monomial: float for real moments, complex for complex ones.

        Raises ValueError naming two distinct monomials that have the same
        hash, which a dict cannot hold apart (see README).
        """
        re = y[self.real_index].tolist()
        if self.is_real:
            values = re
        else:
            im = np.where(self.imag_index >= 0, y[self.imag_index], np.nan).tolist()
            values = [r if k < 0 else complex(r, i) for r, i, k in zip(re, im, self.imag_index.tolist())]
        moments = dict(zip(self.monomials, values))
        if len(moments) < len(self.monomials):
            first: dict = {}
            for m in self.monomials:
                kept = first.setdefault(m, m)
                if kept is not m:
                    raise ValueError(
                        f"the distinct monomials {kept} and {m} have the same hash, so a dict would keep only one of them"
                    )
        return moments


def _block_matrix(arrays: MatrixArrays, re: np.ndarray, im: np.ndarray, size: int, n: int) -> sparse.csr_matrix:
    """F with vec(X) = F @ y for one matrix whose entries' variables are re (and im)."""
    vec = arrays.rows * size + arrays.cols
    variable = re[arrays.entry]
    if not np.iscomplexobj(arrays.data):
        return sparse.csr_matrix((arrays.data, (vec, variable)), shape=(size * size, n))
    # c * <mu> = c * (p + i q) at positions, c * <mu>^* = c * (p - i q) at adjoint positions
    has_im = arrays.complex_moment[arrays.entry]
    imaginary = np.where(arrays.adjoint, -1j, 1j)[has_im] * arrays.data[has_im]
    rows = np.concatenate([vec, vec[has_im]])
    cols = np.concatenate([variable, im[arrays.entry][has_im]])
    return sparse.csr_matrix((np.concatenate([arrays.data, imaginary]), (rows, cols)), shape=(size * size, n))


def _upper_triangle_rows(F: sparse.csr_matrix, size: int) -> sparse.csr_matrix:
    """The rows of F for positions (r, c) with r <= c, as real rows (real and imaginary parts apart)."""
    return _upper_triangles(F, np.array([size]), np.array([0]))


def _upper_triangles(stacked: sparse.csr_matrix, sizes: np.ndarray, starts: np.ndarray) -> sparse.csr_matrix:
    """Per block (rows starts[b]:starts[b] + sizes[b]**2 of stacked), the rows of its positions
    (r, c) with r <= c, as real rows: each block's real parts, then its imaginary parts."""
    local = {}
    for s in np.unique(sizes).tolist():
        r, c = np.triu_indices(s)
        local[s] = r * s + c
    counts = np.array([len(local[s]) for s in sizes.tolist()], dtype=np.int64)
    pieces = [start + local[s] for s, start in zip(sizes.tolist(), starts.tolist())]
    upper = stacked[np.concatenate(pieces) if pieces else np.zeros(0, np.int64)]
    if not np.iscomplexobj(upper.data):
        return upper
    # each block's real rows, then its imaginary rows
    owner = np.repeat(np.arange(len(sizes)), counts)
    total = len(owner)
    order = np.lexsort((np.r_[np.arange(total), np.arange(total)], np.r_[np.zeros(total), np.ones(total)], np.r_[owner, owner]))
    return sparse.vstack([upper.real, upper.imag], format="csr")[order]


class _Variables:
    """Linear forms over the moment variables of a relaxation of either kind.

    The relaxation's native `linear_forms` finds each term's moment, real
    and imaginary parts and adjoints included, by native ids: never by
    monomial objects as dict keys, since distinct monomials can share a
    hash (see README).
    """

    def __init__(self, relaxation: Any, n: int) -> None:
        self.relaxation = relaxation
        self.n = n

    def terms_of(self, polynomials: list) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
        """(variables, coefficients, owner): <polynomials[k]> == sum of coefficients @ y[variables] where owner == k.

        Anything the relaxation's `rewrite` takes (a polynomial, monomial,
        operator or number) is first rewritten with its substitution rules.
        """
        owner, variables, coefficients = self.relaxation.linear_forms(polynomials)
        coefficients = np.asarray(coefficients)
        if not self.relaxation.is_real:
            coefficients = coefficients.view(np.complex128)
        return np.asarray(variables), coefficients, np.asarray(owner)

    def linear_form(self, polynomial: Any) -> np.ndarray:
        """The complex (or real) vector v with <polynomial> == v @ y."""
        v = np.zeros(self.n, dtype=np.float64 if self.relaxation.is_real else np.complex128)
        variables, coefficients, _ = self.terms_of([polynomial])
        np.add.at(v, variables, coefficients)
        return v


# The largest magnitude of a coefficient or value accepted. Every relaxation
# holds the normalisation <1> = 1, so larger data spans more than the 15 or
# 16 digits of a double; solvers then fail in ways they do not report (SDPA
# ends the process at 1e100, CVXOPT returned "optimal" 0 for a bound of -1
# at 1e300).
MAX_MAGNITUDE = 1e15


def _check_data(what: Any, *values: np.ndarray) -> None:
    """ValueError naming the constraint (what() gives its name) if its data is not finite or too large."""
    for v in values:
        v = np.abs(np.asarray(v))
        if v.size == 0:
            continue
        if not np.isfinite(v).all():
            raise ValueError(f"{what()} has a coefficient or value that is not finite")
        if v.max() > MAX_MAGNITUDE:
            raise ValueError(
                f"{what()} has a coefficient or value of magnitude {v.max():g}, beyond the {MAX_MAGNITUDE:g} "
                "that solvers can take"
            )


def _check_hermitian(what: Any, F: sparse.csr_matrix, size: int) -> None:
    """ValueError naming the block unless F @ y is Hermitian (symmetric) for every real y."""
    if _not_hermitian(F, np.array([size]), np.array([0, size * size]))[0]:
        raise ValueError(f"{what()} is not hermitian, so no solver can take it as a positive semidefinite block")


# Relative size of F - F^H beyond which a block is not Hermitian.
_HERMITIAN_TOLERANCE = 1e-12


def _not_hermitian(stacked: sparse.csr_matrix, size: np.ndarray, offset: np.ndarray) -> np.ndarray:
    """Per block: F @ y is not Hermitian (symmetric) for some real y."""
    if not len(size):
        return np.zeros(0, dtype=bool)
    # row (r, c) of a block goes to (c, r); by repeats per matrix row, as a division per entry costs more
    unit_size = np.repeat(size, size)
    unit_r = np.arange(len(unit_size)) - np.repeat(np.cumsum(size) - size, size)
    unit_start = np.repeat(offset[:-1], size) + unit_r * unit_size
    s, r, start = (np.repeat(a, unit_size) for a in (unit_size, unit_r, unit_start))
    transposed = stacked[start + (np.arange(offset[-1]) - start - r) * s + r]
    difference = stacked - (transposed.conj() if np.iscomplexobj(transposed.data) else transposed)
    with np.errstate(invalid="ignore"):
        return _block_max(difference, offset) > _HERMITIAN_TOLERANCE * _block_max(stacked, offset)


def _block_max(m: sparse.csr_matrix, offset: np.ndarray) -> np.ndarray:
    """Per block (rows offset[b]:offset[b + 1]), the largest modulus of its entries (0 when it has none)."""
    starts = m.indptr[offset]
    largest = np.zeros(len(offset) - 1)
    has = starts[1:] > starts[:-1]
    if has.any():
        largest[has] = np.maximum.reduceat(np.abs(m.data), starts[:-1][has])
    return largest


def _check_operator_inequality(relaxation: Any, p: Any) -> None:
    """Refuse an operator inequality p >= 0 with p not hermitian, as get_relaxation refuses such an objective."""
    difference = relaxation.rewrite(p - p.adjoint())
    if not difference.is_zero():
        raise ValueError(
            f"The operator inequality {p} >= 0 must be hermitian but its difference with its adjoint is {difference}."
        )


def _rows(variables: _Variables, constraints: list, relation: str, imaginary_rows: bool) -> tuple:
    """Sparse rows of the moment constraints <p> (relation) value, checked; with imaginary_rows, the
    real and imaginary parts of each as two rows, else the real part only."""
    if not constraints:
        return sparse.csr_matrix((0, variables.n)), np.zeros(0)
    v, c, owner = variables.terms_of([p for p, _ in constraints])
    values = np.array([value for _, value in constraints], dtype=np.complex128)
    bad = ~np.isfinite(c) | (np.abs(c) > MAX_MAGNITUDE)
    if bad.any() or not (np.isfinite(values) & (np.abs(values) <= MAX_MAGNITUDE)).all():
        first = min(np.r_[owner[bad], np.flatnonzero(~np.isfinite(values) | (np.abs(values) > MAX_MAGNITUDE))])
        p, value = constraints[first]
        _check_data(lambda: f"The moment constraint {p} {relation} {value}", c[owner == first], [value])
    parts = 2 if imaginary_rows else 1
    rows = [owner * parts] + ([owner * parts + 1] if imaginary_rows else [])
    data = [c.real] + ([c.imag] if imaginary_rows else [])
    A = sparse.csr_matrix(
        (np.concatenate(data), (np.concatenate(rows), np.tile(v, parts))), shape=(parts * len(constraints), variables.n)
    )
    A.sum_duplicates()
    A.eliminate_zeros()
    b = np.column_stack([values.real, values.imag])[:, :parts].ravel()
    return A, b


def _drop_trivial_rows(A: sparse.csr_matrix, b: np.ndarray) -> tuple[sparse.csr_matrix, np.ndarray]:
    """Drop rows 0 == 0; keep 0 == b with b != 0, which makes the problem infeasible."""
    A.eliminate_zeros()
    keep = (np.diff(A.indptr) > 0) | (b != 0)
    return A[keep], b[keep]


def _named(polynomials: list, position: int, relation: str, k: int) -> str:
    if position < len(polynomials):
        return f"The operator constraint {polynomials[position]} {relation} 0"
    return f"The localising matrix {position} of the operator constraints {relation} 0 on moment matrix {k}"


def relaxation_standard_form(relaxation: Any) -> StandardForm:
    """The standard form of a relaxation object returned by `get_relaxation` (see zerandol.sdp._forms)."""
    if not all(hasattr(relaxation, name) for name in ("is_real", "moment_matrices", "rewrite", "linear_forms")):
        raise TypeError(f"expected a relaxation made by get_relaxation, not {type(relaxation).__name__}")
    is_real = bool(relaxation.is_real)
    matrices = relaxation.moment_matrices
    arrays = {k: matrix_arrays(m, is_real) for k, m in matrices.items()}

    # Variables: one per real moment, two adjacent ones per complex moment.
    monomials: list = []
    re, im = {}, {}
    n = 0
    for k, a in arrays.items():
        width = 1 + a.complex_moment.astype(np.int64)
        start = n + np.cumsum(width) - width
        re[k] = start
        im[k] = np.where(a.complex_moment, start + 1, -1)
        monomials.extend(a.keys)
        n += int(width.sum())
    real_index = np.concatenate(list(re.values())) if re else np.zeros(0, np.int64)
    imag_index = np.concatenate(list(im.values())) if im else np.zeros(0, np.int64)
    variables = _Variables(relaxation, n)

    def localising_block(k: int, matrix: Any, name: Any) -> sparse.csr_matrix:
        a = matrix_arrays(matrix, is_real)
        _check_data(name, a.data)
        entries = np.asarray(matrices[k].entries_of(matrix)) if k in matrices else np.full(len(a.keys), -1)
        if (entries < 0).any():
            missing = a.keys[int(np.flatnonzero(entries < 0)[0])]
            raise ValueError(f"{name()} holds the moment {missing}, which is not in moment matrix {k}")
        return _block_matrix(a, re[k][entries], im[k][entries], matrix.size, n)

    blocks = []
    for k, matrix in matrices.items():
        blocks.append(PsdBlock("moment", k, 0, matrix.size, _block_matrix(arrays[k], re[k], im[k], matrix.size, n)))
    for k, localising in relaxation.localising_moment_matrices_inequalities.items():
        polynomials = relaxation.inequalities.get(k, [])
        for position, matrix in enumerate(localising):
            name = lambda: _named(polynomials, position, ">=", k)  # noqa: E731
            F = localising_block(k, matrix, name)
            if position < len(polynomials):
                _check_operator_inequality(relaxation, polynomials[position])
            _check_hermitian(name, F, matrix.size)
            blocks.append(PsdBlock("localising", k, position, matrix.size, F))

    eq_blocks = []
    for k, localising in relaxation.localising_moment_matrices_equalities.items():
        polynomials = relaxation.equalities.get(k, [])
        for position, matrix in enumerate(localising):
            name = lambda: _named(polynomials, position, "==", k)  # noqa: E731
            eq_blocks.append(_upper_triangle_rows(localising_block(k, matrix, name), matrix.size))
    A_moments, b_moments = _rows(variables, relaxation.moment_equalities, "==", not is_real)
    A_eq, b_eq = _drop_trivial_rows(
        sparse.vstack([A_moments, *eq_blocks], format="csr"),
        np.concatenate([b_moments, *[np.zeros(rows.shape[0]) for rows in eq_blocks]]),
    )
    A_ge, b_ge = _rows(variables, relaxation.moment_inequalities, ">=", False)

    c = variables.linear_form(relaxation.objective).real.copy()
    _check_data(lambda: f"The objective {relaxation.objective}", c)
    return StandardForm(monomials, real_index, imag_index, c, blocks, A_eq, b_eq, A_ge, b_ge, is_real, variables)
