"""standard_form: variables, PSD blocks, equalities and inequalities of a
relaxation, checked against the relaxation's own exports; the reduction that
eliminates the equalities."""

import numpy as np
import pytest

from test_moment_matrix_export import noncommutative
from zerandol import generate_noncommutative_variables, get_relaxation
from zerandol.sdp import standard_form
from zerandol.sdp._lmi import embed_hermitian, reduce
from zerandol.sdp._threads import limited_threads

pytestmark = pytest.mark.solver  # needs numpy and scipy from the solve extra


def moment_values(form, seed=0):
    """A random y and the moment value of each canonical monomial it means
    (numpy scalars: change_variables calls conj() on complex ones)."""
    y = np.random.default_rng(seed).standard_normal(form.n_variables)
    return y, {m: np.complex128(v) if isinstance(v, complex) else v for m, v in form.moments(y).items()}


def dense(triplets_by_key, values, size):
    """The matrix of an as_row_col_data_format export at the given moment values."""
    matrix = np.zeros((size, size), dtype=complex)
    for key, (positions, adjoint) in triplets_by_key.items():
        for part, value in ((positions, values[key]), (adjoint, np.conj(values[key]))):
            if part is not None:
                rows, cols, data = part
                np.add.at(matrix, (rows, cols), np.asarray(data) * value)
    return matrix


@pytest.mark.parametrize("kind", ["real", "complex"])
def test_dimensions_and_blocks_follow_the_relaxation(kind):
    relaxation = noncommutative(kind)
    form = standard_form(relaxation)
    entries = relaxation.moment_matrices[0].as_row_col_data_format()
    complex_moments = sum(adjoint is not None for _, adjoint in entries.values())
    assert (kind == "real") == (complex_moments == 0) == form.is_real
    assert form.n_variables == len(entries) + complex_moments
    assert [str(m) for m in form.monomials] == [str(m) for m in entries]
    assert (form.imag_index >= 0).sum() == complex_moments
    localising = relaxation.localising_moment_matrices_inequalities[0][0]
    assert [(b.kind, b.size, b.F.shape) for b in form.blocks] == [
        ("moment", relaxation.moment_matrices[0].size, (relaxation.moment_matrices[0].size ** 2, form.n_variables)),
        ("localising", localising.size, (localising.size ** 2, form.n_variables)),
    ]
    # each block is the relaxation's matrix at the moment values y stands for
    y, values = moment_values(form)
    for block, matrix in zip(form.blocks, [relaxation.moment_matrices[0], localising]):
        X = (block.F @ y).reshape(block.size, block.size)
        assert np.allclose(X, dense(matrix.as_row_col_data_format(), values, block.size))
        assert np.allclose(X, X.conj().T)


@pytest.mark.parametrize("kind", ["real", "complex"])
def test_equalities_and_inequalities_hold_the_constraints(kind):
    relaxation = noncommutative(kind)
    form = standard_form(relaxation)
    y, values = moment_values(form, seed=1)
    # equality localising matrix: its upper triangle, real and imaginary parts, then the moment equalities
    equality = relaxation.localising_moment_matrices_equalities[0][0]
    L = dense(equality.as_row_col_data_format(), values, equality.size)
    upper = L[np.triu_indices(equality.size)]
    residual = form.A_eq @ y - form.b_eq
    moments = [relaxation.change_variables(p, values) - v for p, v in relaxation.moment_equalities]
    parts = [np.real(moments), upper.real] if kind == "real" else [np.real(moments), np.imag(moments), upper.real, upper.imag]
    expected = np.concatenate(parts)
    assert len(residual) == np.count_nonzero(expected)  # rows 0 == 0 are dropped
    assert np.allclose(np.sort(residual), np.sort(expected[expected != 0]))
    assert form.A_ge.shape == (0, form.n_variables)


@pytest.mark.parametrize("kind", ["real", "complex"])
def test_linear_forms_evaluate_like_change_variables(kind):
    relaxation = noncommutative(kind)
    form = standard_form(relaxation)
    y, values = moment_values(form, seed=2)
    for polynomial in [relaxation.objective] + [p for p, _ in relaxation.moment_equalities]:
        assert np.isclose(form.linear_form(polynomial) @ y, relaxation.change_variables(polynomial, values))
    assert np.isclose(form.c @ y, np.real(relaxation.change_variables(relaxation.objective, values)))


def test_moment_inequalities_and_the_reduction():
    (X, Y), one = generate_noncommutative_variables("X", 2, hermitian=True, return_identity=True)
    relaxation = get_relaxation(
        [X, Y], 2, X * Y + Y * X,
        moment_constraints=[X - 0.25 >= 0, X * X + Y * Y == 1.5],
        operator_constraints=[X * X - Y * Y == 0],
    )
    form = standard_form(relaxation)
    y, values = moment_values(form, seed=3)
    (polynomial, value), = relaxation.moment_inequalities
    assert np.allclose(form.A_ge @ y - form.b_ge, relaxation.change_variables(polynomial, values) - value)
    eliminated = reduce(form, eliminate=True)
    assert not eliminated.infeasible_equalities and eliminated.equalities.shape[0] == 0
    # every z gives a y that meets all equalities; z are moment variables themselves
    z = np.random.default_rng(4).standard_normal(eliminated.n_free)
    point = np.concatenate([[1.0], z])
    y = eliminated.y_map @ point
    assert np.allclose(form.A_eq @ y, form.b_eq)
    assert np.allclose(y[eliminated.free], z)
    assert np.isclose(eliminated.objective @ point, form.c @ y)
    assert np.allclose(eliminated.linear @ point, form.A_ge @ y - form.b_ge)
    # kept as rows: the z on which they hold are exactly the y of the eliminated form
    rows = reduce(form, eliminate=False)
    assert rows.n_free - rows.equalities.shape[0] == eliminated.n_free
    on_rows = rows.y_map[:, 1:].T @ y  # y restricted to the free moments of the rows' form
    assert np.allclose(rows.equalities @ np.concatenate([[1.0], on_rows]), 0)
    assert np.allclose(rows.y_map @ np.concatenate([[1.0], on_rows]), y)


def test_real_embedding_is_psd_exactly_when_the_hermitian_matrix_is():
    import scipy.sparse as sparse

    rng = np.random.default_rng(4)
    for shift in (-0.5, 0.5):
        H = rng.standard_normal((3, 3)) + 1j * rng.standard_normal((3, 3))
        H = H @ H.conj().T / 10 + shift * np.eye(3)
        E = embed_hermitian(sparse.csc_matrix(H.reshape(-1, 1)), 3).toarray().reshape(6, 6)
        assert np.allclose(np.sort(np.linalg.eigvalsh(E)), np.sort(np.repeat(np.linalg.eigvalsh(H), 2)))


def test_operator_equalities_with_many_redundant_rows_are_reduced_exactly():
    # the Pauli algebra of 3 sites as complex operator equalities: hundreds of rows, many of them redundant
    from problems import heisenberg_ring

    form = standard_form(heisenberg_ring(3, 2))
    with limited_threads(1):  # BLAS threads only fight over a busy machine's cores here
        rank = np.linalg.matrix_rank(form.A_eq.toarray())
    for eliminate in (True, False):
        lmi = reduce(form, eliminate=eliminate)
        assert not lmi.infeasible_equalities
        assert lmi.n_free - lmi.equalities.shape[0] == form.n_variables - rank
        z = np.random.default_rng(5).standard_normal(lmi.n_free)
        if not eliminate:  # a point on the rows: through the eliminated form's map
            y = reduce(form, eliminate=True).y_map @ np.r_[1.0, z[: form.n_variables - rank]]
            z = y[lmi.free]
            assert np.allclose(lmi.equalities @ np.r_[1.0, z], 0)
        y = lmi.y_map @ np.r_[1.0, z]
        assert np.allclose(form.A_eq @ y, form.b_eq)
