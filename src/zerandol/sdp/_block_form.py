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
"""

from typing import Any

import numpy as np
import scipy.sparse as sparse

from zerandol.sdp._standard_form import (
    PsdBlock,
    StandardForm,
    _check_data,
    _check_hermitian,
    _check_operator_inequality,
    _drop_trivial_rows,
    _rows,
    _upper_triangle_rows,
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
    bounds = np.searchsorted(block, np.arange(len(blocks) + 1))
    psd, eq_rows, scalar_rows = [], [], []
    position = {}
    for b, spec in enumerate(blocks):
        s = slice(bounds[b], bounds[b + 1])

        def named(b=b, spec=spec) -> str:
            of = "" if spec.constraint is None else f" of the constraint {spec.constraint}"
            return f"The {spec.kind} block {b}{of}"

        _check_data(named, data[s])
        if spec.kind == "localising":
            _check_operator_inequality(relaxation, spec.constraint)
        F = _block_matrix(row[s], col[s], moment[s], adjoint[s], data[s], real_index, imag_index, spec.size, n)
        if spec.kind != "equality":
            _check_hermitian(named, F, spec.size)
        if spec.kind == "equality":
            eq_rows.append(_upper_triangle_rows(F, spec.size))
            continue
        if spec.size == 1 and spec.step is not None:
            scalar_rows.append(F.real)
            continue
        index = 0
        if spec.kind == "localising":
            index = position.get(spec.moment_matrix_id, 0)
            position[spec.moment_matrix_id] = index + 1
        psd.append(PsdBlock(spec.kind, spec.moment_matrix_id, index, spec.size, F))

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
        sparse.vstack([_csr(relation_rows, n), A_moments, *eq_rows], format="csr"),
        np.concatenate([np.array(relation_values, dtype=np.float64), b_moments, *(np.zeros(r.shape[0]) for r in eq_rows)]),
    )
    A_moment_ge, b_moment_ge = _rows(variables, relaxation.moment_inequalities, ">=", False)
    A_ge = sparse.vstack([A_moment_ge, *scalar_rows], format="csr")
    b_ge = np.concatenate([b_moment_ge, np.zeros(len(scalar_rows))])
    c = variables.linear_form(relaxation.objective).real.copy()
    _check_data(lambda: "The objective", c)
    return StandardForm(monomials, real_index, imag_index, c, psd, A_eq, b_eq, A_ge, b_ge, is_real, variables)


def _block_matrix(row, col, moment, adjoint, data, re, im, size: int, n: int) -> sparse.csr_matrix:
    """F with vec(X) = F @ y for one block's entries."""
    vec = row * size + col
    variable = re[moment]
    if not np.iscomplexobj(data):
        return sparse.csr_matrix((data, (vec, variable)), shape=(size * size, n))
    # c * <mu> = c * (p + i q); c * conj(<mu>) = c * (p - i q)
    has_im = im[moment] >= 0
    imaginary = np.where(adjoint, -1j, 1j)[has_im] * data[has_im]
    rows = np.concatenate([vec, vec[has_im]])
    cols = np.concatenate([variable, im[moment][has_im]])
    return sparse.csr_matrix((np.concatenate([data, imaginary]), (rows, cols)), shape=(size * size, n))
