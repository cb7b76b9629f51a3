"""The relaxations' native linear_forms: the coefficients of the standard
form's moment variables, for both kinds of relaxation and the four variants,
checked against change_variables at the moment values a random y stands
for; the errors of the method itself. Numpy only, so that the sanitizer
build runs them too."""

import numpy as np
import pytest

from problems import fermion_modes
from zerandol import (
    generate_commutative_variables,
    generate_noncommutative_variables,
    get_block_relaxation,
    get_relaxation,
)

(A, B), NC_ONE = generate_noncommutative_variables("a", 2, return_identity=True)  # not hermitian: complex moments
(X, W), C_ONE = generate_commutative_variables("x", 2, return_identity=True)


def noncommutative(kind, build=get_relaxation):
    scale = 1 + 0j if kind == "complex" else 1.0
    relaxation = build([A, B], 2, scale * (A * B + B.adjoint() * A.adjoint()))
    c = 0.5 - 2j if kind == "complex" else -0.5
    inputs = [
        3,  # a number, an operator and a monomial: whatever rewrite takes
        A,
        B.adjoint() * A,
        c * B.adjoint() * A.adjoint() + 3 * A.adjoint() * A,  # <(AB)^dagger> is conj(<AB>)
        2 * A * B + c * B.adjoint() * A.adjoint() - 1.5,  # one moment met twice
    ]
    return relaxation, inputs, scale * NC_ONE


def commutative(kind, build=get_relaxation):
    scale = 1 + 0j if kind == "complex" else 1.0
    relaxation = build([X, W], 2, scale * (X * W.adjoint() + W * X.adjoint()))
    c = 2 + 1j if kind == "complex" else 2.0
    inputs = [-2.5, W, c * X * W.adjoint() - W * X.adjoint(), X * X.adjoint() + 4, c * W * W]
    return relaxation, inputs, scale * C_ONE


def fermions():
    # a1 a0 rewrites to -a0 a1, and the adjoint of a0^dagger a1^dagger to
    # -a0 a1: moments met with a factor -1
    a, c, rules = fermion_modes(2)
    relaxation = get_block_relaxation(a, 2, (1 + 0j) * (c[0] * a[0] + c[1] * a[1]), substitutions=rules)
    inputs = [a[0] * a[1], 2j * c[1] * c[0] + c[0] * c[1], (1 - 1j) * c[0] * a[0], 3 * a[1] * a[0], a[0] * c[0]]
    return relaxation, inputs, (1 + 0j) * NC_ONE


CASES = {
    "noncommutative-real": lambda: noncommutative("real"),
    "noncommutative-complex": lambda: noncommutative("complex"),
    "commutative-real": lambda: commutative("real"),
    "commutative-complex": lambda: commutative("complex"),
    "block-noncommutative-real": lambda: noncommutative("real", get_block_relaxation),
    "block-noncommutative-complex": lambda: noncommutative("complex", get_block_relaxation),
    "block-commutative-real": lambda: commutative("real", get_block_relaxation),
    "block-commutative-complex": lambda: commutative("complex", get_block_relaxation),
    "block-fermions": fermions,
}


def moment_values(relaxation, seed=7):
    """A random y and the value of each canonical moment it stands for: the
    moments in order (moment matrices by ascending index), one variable for
    a real moment, two for a complex one (numpy scalars: change_variables
    calls conj() on complex moments met through their adjoint)."""
    if hasattr(relaxation, "moments"):
        moments, complex_moments = relaxation.moments, relaxation.complex_moments
    else:
        exports = [matrix.as_arrays() for matrix in relaxation.moment_matrices.values()]
        moments = [m for keys, *_ in exports for m in keys]
        complex_moments = [bool(c) for _, flags, *_ in exports for c in flags]
    y = np.random.default_rng(seed).standard_normal(len(moments) + sum(complex_moments))
    values, v = {}, 0
    for moment, is_complex in zip(moments, complex_moments):
        values[moment] = np.complex128(y[v] + 1j * y[v + 1]) if is_complex else y[v]
        v += 1 + is_complex
    return y, values


@pytest.mark.parametrize("make", CASES.values(), ids=CASES.keys())
def test_linear_forms_evaluate_like_change_variables(make):
    relaxation, inputs, one = make()
    y, values = moment_values(relaxation)
    rewrite = getattr(relaxation, "moment_matrices", None) and relaxation.rewrite  # the block kind rewrites itself
    expected = [relaxation.change_variables(rewrite(one * p) if rewrite else one * p, values) for p in inputs]
    for given in (inputs, tuple(inputs)):
        owner, variable, coefficient = (np.asarray(a) for a in relaxation.linear_forms(given))
        if not relaxation.is_real:
            coefficient = coefficient.view(np.complex128)
        assert owner.dtype == variable.dtype == np.int64 and len(owner) == len(variable) == len(coefficient)
        got = np.zeros(len(inputs), dtype=coefficient.dtype)
        np.add.at(got, owner, coefficient * y[variable])
        assert np.allclose(got, expected, rtol=1e-12, atol=1e-12)
    assert [len(a) for a in relaxation.linear_forms(polynomials=[])] == [0, 0, 0]


Z = generate_noncommutative_variables("z", 1, hermitian=True, moment_matrix_id=1)[0]
NOT_A_POLYNOMIAL = "Couldn't convert to PythonRealCoefficientsNonCommutativePolynomial"


@pytest.mark.parametrize("argument, error, relaxation_message, block_message", [
    ({A}, TypeError, "linear_forms() argument 'polynomials' must be a list or tuple, not set", None),
    ("a", TypeError, "linear_forms() argument 'polynomials' must be a list or tuple, not str", None),
    ([A, "a"], TypeError, NOT_A_POLYNOMIAL, None),
    ([1j * A], TypeError, NOT_A_POLYNOMIAL, None),  # complex coefficients in a real relaxation
    ([A, A * B * A], ValueError, "Couldn't find monomial a(0)a(1)a(0) or its adjoint in the moment matrix.", None),
    ([A + Z], ValueError,
     "Couldn't find the moment matrix identifier 1 associated to the monomial z(0) in the moment matrices.",
     "Couldn't find monomial z(0) or its adjoint in the moment matrix."),
], ids=["set", "str", "not-a-polynomial", "complex-in-real", "not-a-moment", "no-moment-matrix"])
@pytest.mark.parametrize("build", [get_relaxation, get_block_relaxation], ids=["relaxation", "block"])
def test_linear_forms_errors(build, argument, error, relaxation_message, block_message):
    relaxation = build([A, B], 1, A * B + B.adjoint() * A.adjoint())
    message = block_message if build is get_block_relaxation and block_message else relaxation_message
    with pytest.raises(error) as raised:
        relaxation.linear_forms(argument)
    assert str(raised.value) == message
