"""Standard form of a BlockRelaxation: the StandardForm of _standard_form,
built from the relaxation's flat block entries.

Variables: moment k of `relaxation.moments` takes one variable when real
and two adjacent ones (real and imaginary part) when complex, in the order
of `moments`. A block entry adds coefficient * <moment> (or coefficient *
conj(<moment>)) at its position; "moment" and "localising" blocks are PSD
blocks, the upper triangles of "equality" blocks join A_eq, as do the
conjugate relations <mu> = c conj(<mu>) (real and imaginary parts).
A 1 x 1 block that term sparsity made is the inequality <entry> >= 0, a row
of A_ge: sparse relaxations have thousands of them, and solvers take rows
far faster than as many cones.

Sparse relaxations have tens of thousands of small blocks, so every block
is built and checked at once, as row ranges of one matrix stacking them
all: per block, scipy's fixed cost per call was most of the time.
"""

from typing import Any

import numpy as np
import scipy.sparse as sparse

from zerandol.sdp._standard_form import (
    MAX_MAGNITUDE,
    PsdBlock,
    StandardForm,
    _check_data,
    _check_operator_inequality,
    _drop_trivial_rows,
    _not_hermitian,
    _rows,
    _upper_triangles,
    _Variables,
)

def _csr(rows: list[np.ndarray], n: int) -> sparse.csr_matrix:
    """Dense rows of length n as one sparse matrix."""
    return sparse.csr_matrix(np.array(rows).reshape(len(rows), n)) if rows else sparse.csr_matrix((0, n))


def block_standard_form(relaxation: Any) -> StandardForm:
    """The standard form of a relaxation made by get_block_relaxation."""
    is_real = bool(relaxation.is_real)
    monomials = relaxation.moments
    complex_moment = np.array(relaxation.complex_moments, dtype=bool)
    block, row, col, moment, adjoint, data = (np.asarray(a) for a in relaxation.as_arrays())
    block, row, col, moment = (a.astype(np.int64) for a in (block, row, col, moment))
    adjoint = adjoint.astype(bool)
    data = data if is_real else data.view(np.complex128)
    width = 1 + complex_moment.astype(np.int64)
    real_index = np.cumsum(width) - width
    imag_index = np.where(complex_moment, real_index + 1, -1)
    n = int(width.sum())
    variables = _Variables(relaxation, n)

    blocks = relaxation.blocks
    size = np.fromiter((spec.size for spec in blocks), dtype=np.int64, count=len(blocks))
    kind = np.array([spec.kind for spec in blocks], dtype=object)
    equality = kind == "equality"
    scalar = ~equality & (size == 1) & np.fromiter((spec.step is not None for spec in blocks), bool, len(blocks))
    offset = np.concatenate([[0], np.cumsum(size * size)])
    stacked = _stacked_matrix(block, row, col, moment, adjoint, data, real_index, imag_index, size, offset, n)
    _check_blocks(relaxation, blocks, block, data, stacked, size, offset, equality)

    psd = []
    position = {}
    for b in np.flatnonzero(~equality & ~scalar).tolist():
        spec = blocks[b]
        index = 0
        if spec.kind == "localising":
            index = position.get(spec.moment_matrix_id, 0)
            position[spec.moment_matrix_id] = index + 1
        psd.append(PsdBlock(spec.kind, spec.moment_matrix_id, index, spec.size, _rows_of(stacked, offset[b], offset[b + 1])))
    eq_rows = _upper_triangles(stacked, size[equality], offset[:-1][equality])
    scalar_rows = stacked[offset[:-1][scalar]].real

    relation_rows, relation_values = [], []
    for k, phase in relaxation.conjugate_relations:
        # <mu> = phase conj(<mu>): (p + iq) - phase (p - iq) = 0
        parts = [(1 - phase.real, 0.0)] if is_real else [(1 - phase.real, -phase.imag), (-phase.imag, 1 + phase.real)]
        for on_real, on_imaginary in parts:
            relation = np.zeros(n)
            relation[real_index[k]] = on_real
            if not is_real:
                relation[imag_index[k]] = on_imaginary
            relation_rows.append(relation)
            relation_values.append(0.0)
    A_moments, b_moments = _rows(variables, relaxation.moment_equalities, "==", not is_real)
    A_eq, b_eq = _drop_trivial_rows(
        sparse.vstack([_csr(relation_rows, n), A_moments, eq_rows], format="csr"),
        np.concatenate([np.array(relation_values, dtype=np.float64), b_moments, np.zeros(eq_rows.shape[0])]),
    )
    A_moment_ge, b_moment_ge = _rows(variables, relaxation.moment_inequalities, ">=", False)
    A_ge = sparse.vstack([A_moment_ge, scalar_rows], format="csr")
    b_ge = np.concatenate([b_moment_ge, np.zeros(scalar_rows.shape[0])])
    c = variables.linear_form(relaxation.objective).real.copy()
    _check_data(lambda: "The objective", c)
    return StandardForm(monomials, real_index, imag_index, c, psd, A_eq, b_eq, A_ge, b_ge, is_real, variables)


def _stacked_matrix(block, row, col, moment, adjoint, data, re, im, size, offset, n: int) -> sparse.csr_matrix:
    """The F of every block (vec(X) = F @ y) stacked: block b's rows are offset[b]:offset[b + 1]."""
    vec = offset[block] + row * size[block] + col
    variable = re[moment]
    shape = (int(offset[-1]), n)
    if not np.iscomplexobj(data):
        return sparse.csr_matrix((data, (vec, variable)), shape=shape)
    # c * <mu> = c * (p + i q); c * conj(<mu>) = c * (p - i q)
    has_im = im[moment] >= 0
    imaginary = np.where(adjoint, -1j, 1j)[has_im] * data[has_im]
    rows = np.concatenate([vec, vec[has_im]])
    cols = np.concatenate([variable, im[moment][has_im]])
    return sparse.csr_matrix((np.concatenate([data, imaginary]), (rows, cols)), shape=shape)


def _rows_of(stacked: sparse.csr_matrix, start: int, end: int) -> sparse.csr_matrix:
    """Rows start:end of stacked, sharing its arrays (no per-call slicing machinery)."""
    first, last = stacked.indptr[start], stacked.indptr[end]
    return sparse.csr_matrix(
        (stacked.data[first:last], stacked.indices[first:last], stacked.indptr[start : end + 1] - first),
        shape=(end - start, stacked.shape[1]),
    )


def _check_blocks(relaxation, blocks, block, data, stacked, size, offset, equality) -> None:
    """ValueError for the first block whose data is not finite or too large, whose localising
    constraint is not hermitian, or (PSD blocks) whose matrix is not Hermitian."""
    magnitude = np.abs(data)
    with np.errstate(invalid="ignore"):
        bad_entry = ~np.isfinite(magnitude) | (magnitude > MAX_MAGNITUDE)
    bad = np.zeros(len(blocks), dtype=bool)
    bad[block[bad_entry]] = True
    bad |= ~equality & _not_hermitian(stacked, size, offset)
    localising = np.flatnonzero(np.array([spec.kind == "localising" for spec in blocks], dtype=bool))
    bounds = np.searchsorted(block, np.arange(len(blocks) + 1))
    first_bad = np.flatnonzero(bad)[:1]
    for b in np.union1d(localising[localising <= first_bad[0]] if len(first_bad) else localising, first_bad).tolist():
        spec = blocks[b]

        def named(b=b, spec=spec) -> str:
            of = "" if spec.constraint is None else f" of the constraint {spec.constraint}"
            return f"The {spec.kind} block {b}{of}"

        _check_data(named, data[bounds[b] : bounds[b + 1]])
        if spec.kind == "localising":
            _check_operator_inequality(relaxation, spec.constraint)
        if bad[b]:
            raise ValueError(f"{named()} is not hermitian, so no solver can take it as a positive semidefinite block")
