"""Algebraic laws of polynomial arithmetic on small random polynomials.

Coefficients are small integers (real, or complex with integer parts), so
every sum and product is exact and both sides of a law must agree term for
term, in the same ascending monomial order.
"""

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables

MOMENT_MATRIX_IDS = (0, 2)


def noncommutative_operators(moment_matrix_id):
    (a,) = generate_noncommutative_variables("A", 1, moment_matrix_id=moment_matrix_id)
    (h,) = generate_noncommutative_variables("H", 1, moment_matrix_id=moment_matrix_id, hermitian=True)
    (p,) = generate_noncommutative_variables("P", 1, moment_matrix_id=moment_matrix_id, projector=True)
    (b,) = generate_noncommutative_variables("A", 1, moment_matrix_id=moment_matrix_id, starting_index=1)
    return [a, a.adjoint(), h, p, b]


def commutative_operators(moment_matrix_id):
    (x,) = generate_commutative_variables("x", 1, moment_matrix_id=moment_matrix_id)
    (r,) = generate_commutative_variables("r", 1, moment_matrix_id=moment_matrix_id, real=True)
    (p,) = generate_commutative_variables("p", 1, moment_matrix_id=moment_matrix_id, projector=True)
    (y,) = generate_commutative_variables("x", 1, moment_matrix_id=moment_matrix_id, starting_index=1)
    return [x, x.adjoint(), r, p, y]


OPERATORS = {
    "noncommutative": {k: noncommutative_operators(k) for k in MOMENT_MATRIX_IDS},
    "commutative": {k: commutative_operators(k) for k in MOMENT_MATRIX_IDS},
}
FLAVOURS = list(OPERATORS)

small = st.integers(-3, 3)
real_coefficient = small.filter(bool)
complex_coefficient = st.builds(complex, small, small).filter(bool)


@st.composite
def polynomial(draw, ops):
    """A sum of up to four terms c * (product of up to three operators)."""
    coefficient = real_coefficient if draw(st.booleans()) else complex_coefficient
    words = draw(st.lists(st.lists(st.sampled_from(range(len(ops))), max_size=3), max_size=4))
    total = ops[0] - ops[0]  # the zero polynomial
    if coefficient is complex_coefficient:
        total = total * 1j
    for word in words:
        monomial = ops[0] ** 0  # the identity of the operators' index
        for i in word:
            monomial = monomial * ops[i]
        total = total + draw(coefficient) * monomial
    return total


@st.composite
def polynomials(draw, flavour, count):
    ops = OPERATORS[flavour][draw(st.sampled_from(MOMENT_MATRIX_IDS))]
    return tuple(draw(polynomial(ops)) for _ in range(count))


def entries(p):
    """The terms in their order, as (monomial text, moment-matrix index, complex coefficient)."""
    return [(str(k), k.moment_matrix_id, complex(v)) for k, v in p.as_dict().items()]


def nonzero_entries(p):
    return [e for e in entries(p) if e[2] != 0]


def assert_same(left, right):
    assert type(left) is type(right)
    assert entries(left) == entries(right)


laws = settings(max_examples=100, deadline=None, database=None)


@pytest.mark.parametrize("flavour", FLAVOURS)
@laws
@given(data=st.data())
def test_product_is_associative(flavour, data):
    p, q, r = data.draw(polynomials(flavour, 3))
    assert_same((p * q) * r, p * (q * r))


@pytest.mark.parametrize("flavour", FLAVOURS)
@laws
@given(data=st.data())
def test_product_distributes_over_sum(flavour, data):
    p, q, r = data.draw(polynomials(flavour, 3))
    assert_same(p * (q + r), p * q + p * r)
    assert_same((p + q) * r, p * r + q * r)


@pytest.mark.parametrize("flavour", FLAVOURS)
@laws
@given(data=st.data())
def test_adjoint_of_product_reverses_factors(flavour, data):
    p, q = data.draw(polynomials(flavour, 2))
    assert_same((p * q).adjoint(), q.adjoint() * p.adjoint())


@pytest.mark.parametrize("flavour", FLAVOURS)
@laws
@given(data=st.data())
def test_adjoint_is_an_involution(flavour, data):
    (p,) = data.draw(polynomials(flavour, 1))
    assert_same(p.adjoint().adjoint(), p)


@pytest.mark.parametrize("flavour", FLAVOURS)
@laws
@given(data=st.data())
def test_adding_then_subtracting_restores(flavour, data):
    p, q = data.draw(polynomials(flavour, 2))
    back = (p + q) - q
    assert type(back) is type(p + q)
    assert nonzero_entries(back) == nonzero_entries(p)
