"""Coercion of Python values into constraint sides: scalars stay scalars,
everything else goes through the polynomial coercion of the flavour."""

import warnings

import numpy as np
import pytest

from helpers import term_map
from zerandol.polynomials.commutative_polynomials import (
    ComplexCoefficientsCommutativePolynomial,
    RealCoefficientsCommutativePolynomial,
    generate_commutative_variables,
)
from zerandol.polynomials.noncommutative_polynomials import (
    ComplexCoefficientsNonCommutativePolynomial,
    RealCoefficientsNonCommutativePolynomial,
    generate_noncommutative_variables,
)
from zerandol.relaxations import (
    ComplexCoefficientsCommutativeConstraint,
    ComplexCoefficientsNonCommutativeConstraint,
    RealCoefficientsCommutativeConstraint,
    RealCoefficientsNonCommutativeConstraint,
)

COMMUTATIVE_ERROR = (
    "Couldn't build a commutative Constraint from the provided operands. "
    "Both sides must be coercible to a commutative polynomial or scalar."
)
NONCOMMUTATIVE_ERROR = (
    "Couldn't build a non-commutative Constraint from the provided operands. "
    "Both sides must be coercible to a non-commutative polynomial or scalar."
)

(x, y) = generate_commutative_variables("x", 2)
(A, B) = generate_noncommutative_variables("A", 2)
(z,) = generate_commutative_variables("z", 1, moment_matrix_id=3)
(C,) = generate_noncommutative_variables("C", 1, moment_matrix_id=3)


# Python objects with only one of the numeric conversions.
class FloatLike:
    def __float__(self):
        return 2.5


class IndexLike:
    def __index__(self):
        return 7


class ComplexLike:
    def __complex__(self):
        return 1 - 1j


class BrokenFloat:
    def __float__(self):
        raise ValueError("no float here")


class BrokenFloatButComplex:
    def __float__(self):
        raise ValueError("no float here")

    def __complex__(self):
        return 3j


FLAVOURS = {
    "commutative": dict(
        u=x,
        v=y,
        far=z,
        real=RealCoefficientsCommutativePolynomial,
        complex=ComplexCoefficientsCommutativePolynomial,
        real_constraint=RealCoefficientsCommutativeConstraint,
        complex_constraint=ComplexCoefficientsCommutativeConstraint,
        error=COMMUTATIVE_ERROR,
    ),
    "noncommutative": dict(
        u=A,
        v=B,
        far=C,
        real=RealCoefficientsNonCommutativePolynomial,
        complex=ComplexCoefficientsNonCommutativePolynomial,
        real_constraint=RealCoefficientsNonCommutativeConstraint,
        complex_constraint=ComplexCoefficientsNonCommutativeConstraint,
        error=NONCOMMUTATIVE_ERROR,
    ),
}


@pytest.fixture(params=list(FLAVOURS), ids=list(FLAVOURS))
def flavour(request):
    return FLAVOURS[request.param]


# ---------------------------------------------------------------------------
# Algebra objects as sides

ALGEBRA_SIDES = [
    # (id, make the object from (u, v), expected (object, coefficient) entries)
    ("operator", lambda u, v: u, lambda u, v: [(u, 1.0)]),
    ("monomial", lambda u, v: u * v, lambda u, v: [(u * v, 1.0)]),
    ("identity monomial", lambda u, v: u**0, lambda u, v: [(u**0, 1.0)]),
    ("polynomial", lambda u, v: 2 * u - v, lambda u, v: [(u, 2.0), (v, -1.0)]),
    # The underflowed product keeps its zero entry; the copy must keep it too.
    (
        "polynomial with a zero entry",
        lambda u, v: (u * 1e-200 + v) * 1e-200,
        lambda u, v: [(u, 0.0), (v, 1e-200)],
    ),
]


def expected_terms(entries, kind=float):
    return {(str(k), k.moment_matrix_id): kind(w) for k, w in entries}


@pytest.mark.parametrize(("make", "expected"), [s[1:] for s in ALGEBRA_SIDES], ids=[s[0] for s in ALGEBRA_SIDES])
def test_real_algebra_side_becomes_real_polynomial(flavour, make, expected):
    u, v = flavour["u"], flavour["v"]
    c = make(u, v) >= 1
    assert type(c) is flavour["real_constraint"]
    assert type(c.lhs) is flavour["real"]
    assert term_map(c.lhs, indexed=True) == expected_terms(expected(u, v))
    assert type(c.rhs) is float


@pytest.mark.parametrize(("make", "expected"), [s[1:] for s in ALGEBRA_SIDES], ids=[s[0] for s in ALGEBRA_SIDES])
def test_real_algebra_side_is_promoted_in_complex_constraint(flavour, make, expected):
    u, v = flavour["u"], flavour["v"]
    c = make(u, v) == 2j
    assert type(c) is flavour["complex_constraint"]
    assert type(c.lhs) is flavour["complex"]
    promoted = term_map(c.lhs, indexed=True)
    assert promoted == expected_terms(expected(u, v), complex)
    assert all(type(w) is complex for w in promoted.values())
    assert c.rhs == 2j


def test_both_polynomial_sides_promoted_against_complex_polynomial(flavour):
    u, v = flavour["u"], flavour["v"]
    c = (u + v) <= u * (1 + 1j)
    assert type(c) is flavour["complex_constraint"]
    assert term_map(c.lhs, indexed=True) == {(str(u), 0): 1 + 1j}
    assert term_map(c.rhs, indexed=True) == {(str(u), 0): 1 + 0j, (str(v), 0): 1 + 0j}


def test_complex_polynomial_side_is_copied(flavour):
    u, v = flavour["u"], flavour["v"]
    p = u * 2j - v
    c = p == 0
    assert type(c.lhs) is flavour["complex"]
    assert term_map(c.lhs, indexed=True) == term_map(p, indexed=True)
    assert c.rhs == 0j and type(c.rhs) is complex


def test_operator_side_keeps_its_moment_matrix_index(flavour):
    far = flavour["far"]
    c = far >= 1
    assert [k.moment_matrix_id for k in c.lhs.as_dict()] == [3]
    assert c.rhs == 1.0 and type(c.rhs) is float
    product = far * far == 1j
    assert [k.moment_matrix_id for k in product.lhs.as_dict()] == [3]


# ---------------------------------------------------------------------------
# Scalars as sides: they stay scalars, never constant polynomials

REAL_SCALARS = [
    ("int", 2, 2.0),
    ("zero", 0, 0.0),
    ("bool", True, 1.0),
    ("float", -0.25, -0.25),
    ("numpy float64", np.float64(0.5), 0.5),
    ("numpy float32", np.float32(0.5), 0.5),
    ("numpy int64", np.int64(3), 3.0),
    ("__float__", FloatLike(), 2.5),
    ("__index__", IndexLike(), 7.0),
]


@pytest.mark.parametrize(("value", "expected"), [s[1:] for s in REAL_SCALARS], ids=[s[0] for s in REAL_SCALARS])
def test_real_scalar_side_stays_float(flavour, value, expected):
    c = flavour["u"] == value
    assert type(c) is flavour["real_constraint"]
    assert type(c.rhs) is float
    assert c.rhs == expected
    reflected = value >= flavour["u"]
    assert type(reflected.lhs) is float
    assert reflected.lhs == expected


COMPLEX_SCALARS = [
    ("complex", 1 + 2j, 1 + 2j),
    ("complex with zero imaginary part", complex(2, 0), 2 + 0j),
    ("numpy complex128", np.complex128(1 + 2j), 1 + 2j),
    ("numpy complex128 with zero imaginary part", np.complex128(2), 2 + 0j),
    ("__complex__ only", ComplexLike(), 1 - 1j),
    ("__float__ raises, __complex__ works", BrokenFloatButComplex(), 3j),
]


@pytest.mark.parametrize(
    ("value", "expected"), [s[1:] for s in COMPLEX_SCALARS], ids=[s[0] for s in COMPLEX_SCALARS]
)
def test_complex_scalar_side_stays_complex(flavour, value, expected):
    c = flavour["u"] == value
    assert type(c) is flavour["complex_constraint"]
    assert type(c.rhs) is complex
    assert c.rhs == expected
    assert type(c.lhs) is flavour["complex"]


def test_real_scalar_against_complex_polynomial_becomes_complex_scalar(flavour):
    c = flavour["u"] * 1j >= 2
    assert type(c) is flavour["complex_constraint"]
    assert c.rhs == 2 + 0j and type(c.rhs) is complex


# ---------------------------------------------------------------------------
# numpy's complex scalars keep their imaginary part


def test_numpy_complex128_builds_complex_constraint():
    c = x == np.complex128(1 + 2j)
    assert type(c) is ComplexCoefficientsCommutativeConstraint
    assert c.rhs == 1 + 2j
    assert str(c) == "Constraint(x_(0) == 1+2i)"


@pytest.mark.parametrize(
    "build",
    [
        lambda u: u * np.complex128(2j),
        lambda u: np.complex128(2j) * u,
        lambda u: (u * 1.0) * np.complex128(2j),
        lambda u: np.complex128(2j) * (u * 1.0),
    ],
    ids=["op * c128", "c128 * op", "real poly * c128", "c128 * real poly"],
)
def test_numpy_complex128_scales_to_complex_polynomial(flavour, build):
    u = flavour["u"]
    p = build(u)
    assert type(p) is flavour["complex"]
    assert term_map(p, indexed=True) == {(str(u), 0): 2j}


def test_numpy_complex128_added_keeps_imaginary_part(flavour):
    u = flavour["u"]
    p = u + np.complex128(1 + 2j)
    assert type(p) is flavour["complex"]
    assert term_map(p, indexed=True) == {(str(u**0), 0): 1 + 2j, (str(u), 0): 1 + 0j}


@pytest.mark.parametrize("action", ["error", "always"])
@pytest.mark.parametrize("value", [1 + 2j, 1, 0], ids=["imaginary", "real-valued", "zero"])
@pytest.mark.parametrize("kind", [np.complex64, np.complex128, np.clongdouble],
                         ids=["complex64", "complex128", "clongdouble"])
def test_numpy_complex_scalars_of_every_width_are_complex(kind, value, action):
    # Even with a zero imaginary part, and whatever the warnings filter:
    # reading them as real would go through a lossy __float__ that warns.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter(action)
        c = x == kind(value)
        products = [x * kind(value), kind(value) * (x + 1), A * kind(value), x + kind(value), (A + 1) / kind(1)]
    assert caught == []
    assert type(c) is ComplexCoefficientsCommutativeConstraint
    assert c.rhs == value
    assert [type(p) for p in products] == [ComplexCoefficientsCommutativePolynomial] * 2 + [
        ComplexCoefficientsNonCommutativePolynomial
    ] + [ComplexCoefficientsCommutativePolynomial, ComplexCoefficientsNonCommutativePolynomial]
    assert term_map(products[0], indexed=True) == ({} if value == 0 else {(str(x), 0): value})


# ---------------------------------------------------------------------------
# What no coercion accepts

NOT_COERCIBLE = [
    ("str", "a"),
    ("numeric str", "1"),
    ("None", None),
    ("list", [1]),
    ("__float__ raises", BrokenFloat()),
]


@pytest.mark.parametrize("value", [n[1] for n in NOT_COERCIBLE], ids=[n[0] for n in NOT_COERCIBLE])
def test_uncoercible_side_raises_builder_message(flavour, value):
    for build in (lambda: flavour["u"] == value, lambda: flavour["u"] >= value, lambda: flavour["u"] <= value):
        with pytest.raises(TypeError) as info:
            build()
        assert str(info.value) == flavour["error"]
    with pytest.raises(TypeError) as info:
        flavour["u"] * 1j == value
    assert str(info.value) == flavour["error"]


OTHER_FLAVOUR = [
    ("operator", lambda u: u),
    ("monomial", lambda u: u * u),
    ("real polynomial", lambda u: u + 1),
    ("complex polynomial", lambda u: u * 1j),
]


@pytest.mark.parametrize("make", [o[1] for o in OTHER_FLAVOUR], ids=[o[0] for o in OTHER_FLAVOUR])
@pytest.mark.parametrize(
    ("receiver", "other", "message"),
    [
        (x, A, COMMUTATIVE_ERROR),
        (x * y + 1j, A, COMMUTATIVE_ERROR),
        (A, x, NONCOMMUTATIVE_ERROR),
        (A * B - 1, x, NONCOMMUTATIVE_ERROR),
    ],
    ids=["commutative op", "commutative complex poly", "noncommutative op", "noncommutative poly"],
)
def test_other_flavour_side_fails(receiver, other, message, make):
    for build in (lambda: receiver == make(other), lambda: receiver >= make(other), lambda: receiver <= make(other)):
        with pytest.raises(TypeError) as info:
            build()
        assert str(info.value) == message
