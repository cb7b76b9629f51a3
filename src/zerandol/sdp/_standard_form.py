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

from zerandol.relaxations import BlockRelaxation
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
        """Moment values by canonical monomial: float for real moments, complex for complex ones."""
        re = y[self.real_index].tolist()
        if self.is_real:
            return dict(zip(self.monomials, re))
        im = np.where(self.imag_index >= 0, y[self.imag_index], np.nan).tolist()
        return {
            m: (r if k < 0 else complex(r, i)) for m, r, i, k in zip(self.monomials, re, im, self.imag_index.tolist())
        }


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
    r, c = np.triu_indices(size)
    upper = F[r * size + c]
    if np.iscomplexobj(upper.data):
        return sparse.vstack([upper.real, upper.imag], format="csr")
    return upper


class _Variables:
    """Canonical monomial -> its variables, with the lookup that change_variables does."""

    def __init__(self, relaxation: Any, index: dict, n: int) -> None:
        self.relaxation = relaxation
        self.index = index  # canonical monomial -> (real part's variable, imaginary part's or -1)
        self.n = n

    def linear_form(self, polynomial: Any) -> np.ndarray:
        """The complex (or real) vector v with <polynomial> == v @ y.

        Anything the relaxation's `rewrite` takes (a polynomial, monomial,
        operator or number) is first rewritten with its substitution rules.
        """
        v = np.zeros(self.n, dtype=np.float64 if self.relaxation.is_real else np.complex128)
        rewritten = self.relaxation.rewrite(polynomial)
        terms = rewritten.as_dict() if hasattr(rewritten, "as_dict") else {rewritten: 1.0}
        for monomial, coefficient in terms.items():
            found = self.index.get(monomial)
            sign = 1
            if found is None:
                found = self.index.get(self.relaxation.rewrite(monomial.adjoint()))
                sign = -1
                if found is None:
                    raise ValueError(f"Couldn't find monomial {monomial} or its adjoint in the moment matrix.")
            re, im = found
            v[re] += coefficient
            if im >= 0:
                v[im] += sign * 1j * coefficient
        return v


def _csr(rows: list[np.ndarray], n: int) -> sparse.csr_matrix:
    return sparse.csr_matrix(np.array(rows).reshape(len(rows), n)) if rows else sparse.csr_matrix((0, n))


def _drop_trivial_rows(A: sparse.csr_matrix, b: np.ndarray) -> tuple[sparse.csr_matrix, np.ndarray]:
    """Drop rows 0 == 0; keep 0 == b with b != 0, which makes the problem infeasible."""
    A.eliminate_zeros()
    keep = (np.diff(A.indptr) > 0) | (b != 0)
    return A[keep], b[keep]


def standard_form(relaxation: Any) -> StandardForm:
    """The standard form of a relaxation object returned by `get_relaxation` or `get_block_relaxation`."""
    if isinstance(relaxation, BlockRelaxation):
        from zerandol.sdp._block_form import block_standard_form

        return block_standard_form(relaxation)
    if not all(hasattr(relaxation, name) for name in ("is_real", "moment_matrices", "rewrite")):
        raise TypeError(f"expected a relaxation made by get_relaxation, not {type(relaxation).__name__}")
    is_real = bool(relaxation.is_real)
    matrices = relaxation.moment_matrices
    arrays = {k: matrix_arrays(m, is_real) for k, m in matrices.items()}

    # Variables: one per real moment, two adjacent ones per complex moment.
    monomials: list = []
    real_parts, imag_parts = [], []
    n = 0
    for a in arrays.values():
        width = 1 + a.complex_moment.astype(np.int64)
        start = n + np.cumsum(width) - width
        real_parts.append(start)
        imag_parts.append(np.where(a.complex_moment, start + 1, -1))
        monomials.extend(a.keys)
        n += int(width.sum())
    real_index = np.concatenate(real_parts) if real_parts else np.zeros(0, np.int64)
    imag_index = np.concatenate(imag_parts) if imag_parts else np.zeros(0, np.int64)
    variables = _Variables(relaxation, dict(zip(monomials, zip(real_index.tolist(), imag_index.tolist()))), n)

    def entry_variables(a: MatrixArrays) -> tuple[np.ndarray, np.ndarray]:
        found = [variables.index[key] for key in a.keys]
        pairs = np.array(found, dtype=np.int64).reshape(len(found), 2)
        return pairs[:, 0], pairs[:, 1]

    blocks = []
    for (k, matrix), (re, im) in zip(matrices.items(), zip(real_parts, imag_parts)):
        blocks.append(PsdBlock("moment", k, 0, matrix.size, _block_matrix(arrays[k], re, im, matrix.size, n)))
    for k, localising in relaxation.localising_moment_matrices_inequalities.items():
        for position, matrix in enumerate(localising):
            a = matrix_arrays(matrix, is_real)
            blocks.append(PsdBlock("localising", k, position, matrix.size, _block_matrix(a, *entry_variables(a), matrix.size, n)))

    eq_blocks, eq_values = [], []
    for localising in relaxation.localising_moment_matrices_equalities.values():
        for matrix in localising:
            a = matrix_arrays(matrix, is_real)
            rows = _upper_triangle_rows(_block_matrix(a, *entry_variables(a), matrix.size, n), matrix.size)
            eq_blocks.append(rows)
            eq_values.append(np.zeros(rows.shape[0]))
    moment_rows, moment_values = [], []
    for polynomial, value in relaxation.moment_equalities:
        v = variables.linear_form(polynomial)
        moment_rows.append(v.real)
        moment_values.append(complex(value).real)
        if not is_real:
            moment_rows.append(v.imag)
            moment_values.append(complex(value).imag)
    A_eq, b_eq = _drop_trivial_rows(
        sparse.vstack([_csr(moment_rows, n), *eq_blocks], format="csr"),
        np.concatenate([np.array(moment_values, dtype=np.float64), *eq_values]),
    )

    ge = [(variables.linear_form(p).real, float(value)) for p, value in relaxation.moment_inequalities]
    A_ge = _csr([row for row, _ in ge], n)
    b_ge = np.array([value for _, value in ge], dtype=np.float64)

    c = variables.linear_form(relaxation.objective).real.copy()
    return StandardForm(monomials, real_index, imag_index, c, blocks, A_eq, b_eq, A_ge, b_ge, is_real, variables)
