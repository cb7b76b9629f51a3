"""Constraints built by ==, <=, >= on operators, monomials and polynomials."""

import math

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

CONSTRAINT_CLASSES = [
    RealCoefficientsCommutativeConstraint,
    ComplexCoefficientsCommutativeConstraint,
    RealCoefficientsNonCommutativeConstraint,
    ComplexCoefficientsNonCommutativeConstraint,
]

(x, y), ONE = generate_commutative_variables("x", 2, return_identity=True)
(A, B), I0 = generate_noncommutative_variables("A", 2, return_identity=True)


# ---------------------------------------------------------------------------
# The classes themselves


@pytest.mark.parametrize("cls", CONSTRAINT_CLASSES, ids=lambda c: c.__name__)
def test_class_has_no_docstring_and_lives_in_relaxations(cls):
    assert cls.__doc__ is None
    assert cls.__module__ == "zerandol.relaxations"


@pytest.mark.parametrize("cls", CONSTRAINT_CLASSES, ids=lambda c: c.__name__)
def test_class_cannot_be_instantiated(cls):
    with pytest.raises(TypeError, match=f"^cannot create 'zerandol.relaxations.{cls.__name__}' instances$"):
        cls()


@pytest.mark.parametrize("cls", CONSTRAINT_CLASSES, ids=lambda c: c.__name__)
def test_class_cannot_be_subclassed(cls):
    with pytest.raises(TypeError, match="is not an acceptable base type"):
        type("Derived", (cls,), {})


# ---------------------------------------------------------------------------
# Building: class, text and the order in which sides are stored

BUILDS = [
    # Commutative, real.
    ("x == 0", lambda: x == 0, RealCoefficientsCommutativeConstraint, "Constraint(x_(0) == 0)"),
    ("x <= 1", lambda: x <= 1, RealCoefficientsCommutativeConstraint, "Constraint(1 >= x_(0))"),
    ("x >= 0.5", lambda: x >= 0.5, RealCoefficientsCommutativeConstraint, "Constraint(x_(0) >= 0.5)"),
    ("2 >= x", lambda: 2 >= x, RealCoefficientsCommutativeConstraint, "Constraint(2 >= x_(0))"),
    ("2 <= x", lambda: 2 <= x, RealCoefficientsCommutativeConstraint, "Constraint(x_(0) >= 2)"),
    ("2 == x", lambda: 2 == x, RealCoefficientsCommutativeConstraint, "Constraint(x_(0) == 2)"),
    ("x == y", lambda: x == y, RealCoefficientsCommutativeConstraint, "Constraint(x_(0) == x_(1))"),
    ("x <= y", lambda: x <= y, RealCoefficientsCommutativeConstraint, "Constraint(x_(1) >= x_(0))"),
    ("monomial <= op", lambda: x * y <= x, RealCoefficientsCommutativeConstraint, "Constraint(x_(0) >= x_(0)x_(1))"),
    ("monomial == -1", lambda: x**2 == -1, RealCoefficientsCommutativeConstraint, "Constraint(x_(0)^2 == -1)"),
    (
        "monomial >= poly",
        lambda: x * y >= x + y,
        RealCoefficientsCommutativeConstraint,
        "Constraint(x_(0)x_(1) >= x_(0) + x_(1))",
    ),
    (
        "poly <= poly",
        lambda: (x - 2 * y) <= (1 + x),
        RealCoefficientsCommutativeConstraint,
        "Constraint(1 + x_(0) >= x_(0) - 2 * x_(1))",
    ),
    ("identity >= 0", lambda: ONE >= 0, RealCoefficientsCommutativeConstraint, "Constraint(1 >= 0)"),
    ("zero poly == 0", lambda: (x - x) == 0, RealCoefficientsCommutativeConstraint, "Constraint(0 == 0)"),
    # Commutative, complex.
    ("x == 1j", lambda: x == 1j, ComplexCoefficientsCommutativeConstraint, "Constraint(x_(0) == 0+1i)"),
    ("x >= -1-2j", lambda: x >= -1 - 2j, ComplexCoefficientsCommutativeConstraint, "Constraint(x_(0) >= -1-2i)"),
    ("1j >= x", lambda: 1j >= x, ComplexCoefficientsCommutativeConstraint, "Constraint(0+1i >= x_(0))"),
    (
        "complex poly == 2",
        lambda: x * 1j == 2,
        ComplexCoefficientsCommutativeConstraint,
        "Constraint(1i * x_(0) == 2+0i)",
    ),
    (
        "real poly <= complex poly",
        lambda: (x + 1) <= y * (1 - 1j),
        ComplexCoefficientsCommutativeConstraint,
        "Constraint((1-1i) * x_(1) >= 1 + x_(0))",
    ),
    # Noncommutative, real.
    ("A == 0", lambda: A == 0, RealCoefficientsNonCommutativeConstraint, "Constraint(A(0) == 0)"),
    ("A <= B", lambda: A <= B, RealCoefficientsNonCommutativeConstraint, "Constraint(A(1) >= A(0))"),
    ("3 >= A", lambda: 3 >= A, RealCoefficientsNonCommutativeConstraint, "Constraint(3 >= A(0))"),
    ("word <= op", lambda: A * B <= A, RealCoefficientsNonCommutativeConstraint, "Constraint(A(0) >= A(0)A(1))"),
    (
        "poly >= -1",
        lambda: A + 2 * B >= -1,
        RealCoefficientsNonCommutativeConstraint,
        "Constraint(A(0) + 2 * A(1) >= -1)",
    ),
    ("identity >= 0", lambda: I0 >= 0, RealCoefficientsNonCommutativeConstraint, "Constraint(I >= 0)"),
    # Noncommutative, complex.
    (
        "poly*(1+1j) <= 2",
        lambda: A * (1 + 1j) <= 2,
        ComplexCoefficientsNonCommutativeConstraint,
        "Constraint(2+0i >= (1+1i) * A(0))",
    ),
    (
        "adjoint word == 1j",
        lambda: (A * B).adjoint() == 1j,
        ComplexCoefficientsNonCommutativeConstraint,
        "Constraint(A(1)^†A(0)^† == 0+1i)",
    ),
    (
        "complex poly >= op",
        lambda: B * 1j >= A,
        ComplexCoefficientsNonCommutativeConstraint,
        "Constraint(1i * A(1) >= A(0))",
    ),
]


@pytest.mark.parametrize(("build", "cls", "text"), [b[1:] for b in BUILDS], ids=[b[0] for b in BUILDS])
def test_build_class_and_text(build, cls, text):
    c = build()
    assert type(c) is cls
    assert str(c) == text
    assert repr(c) == text


SIDES = [
    # (id, build, lhs, rhs, is_inequality); a polynomial side is given by its terms.
    ("x == 0", lambda: x == 0, {"x_(0)": 1.0}, 0.0, False),
    ("x >= 0.5", lambda: x >= 0.5, {"x_(0)": 1.0}, 0.5, True),
    ("x <= 1 swaps", lambda: x <= 1, 1.0, {"x_(0)": 1.0}, True),
    ("2 >= x", lambda: 2 >= x, 2.0, {"x_(0)": 1.0}, True),
    ("2 <= x", lambda: 2 <= x, {"x_(0)": 1.0}, 2.0, True),
    ("p <= q swaps", lambda: x * y <= x - 3, {"1": -3.0, "x_(0)": 1.0}, {"x_(0)x_(1)": 1.0}, True),
    ("x == 1j", lambda: x == 1j, {"x_(0)": 1 + 0j}, 1j, False),
    ("A*B >= B", lambda: A * B >= B, {"A(0)A(1)": 1.0}, {"A(1)": 1.0}, True),
    ("A <= 1-2j", lambda: A <= 1 - 2j, 1 - 2j, {"A(0)": 1 + 0j}, True),
]


@pytest.mark.parametrize(("build", "lhs", "rhs", "inequality"), [s[1:] for s in SIDES], ids=[s[0] for s in SIDES])
def test_sides_and_kind(build, lhs, rhs, inequality):
    c = build()
    for side, expected in ((c.lhs, lhs), (c.rhs, rhs)):
        if isinstance(expected, dict):
            assert term_map(side) == expected
        else:
            assert type(side) is type(expected)
            assert side == expected
    assert c.is_inequality is inequality
    assert c.is_equality is (not inequality)


@pytest.mark.parametrize(
    ("build", "cls"),
    [
        (lambda: x == 0, RealCoefficientsCommutativePolynomial),
        (lambda: x == 1j, ComplexCoefficientsCommutativePolynomial),
        (lambda: A == 0, RealCoefficientsNonCommutativePolynomial),
        (lambda: A == 1j, ComplexCoefficientsNonCommutativePolynomial),
    ],
    ids=["real commutative", "complex commutative", "real noncommutative", "complex noncommutative"],
)
def test_polynomial_side_class_and_fresh_copies(build, cls):
    c = build()
    assert type(c.lhs) is cls
    assert c.lhs is not c.lhs


def test_sides_are_read_only():
    c = x == 0
    for name in ("lhs", "rhs", "is_equality", "is_inequality"):
        with pytest.raises(AttributeError):
            setattr(c, name, 1)


# ---------------------------------------------------------------------------
# Texts of scalar sides

REAL_TEXTS = [
    (2, "2"),
    (0.5, "0.5"),
    (-3.25, "-3.25"),
    (1e-10, "0.0000000001"),
    (1e21, "1000000000000000000000"),
    (-0.0, "-0"),
    (math.nan, "NaN"),
    (math.inf, "inf"),
    (-math.inf, "-inf"),
]


@pytest.mark.parametrize(("value", "text"), REAL_TEXTS, ids=[t for _, t in REAL_TEXTS])
def test_real_scalar_text(value, text):
    assert str(x == value) == f"Constraint(x_(0) == {text})"
    assert str(A >= value) == f"Constraint(A(0) >= {text})"


COMPLEX_TEXTS = [
    (1 + 2j, "1+2i"),
    (1 - 2j, "1-2i"),
    (-1j, "0-1i"),
    (complex(-3, 0), "-3+0i"),
    (complex(-1.5, 0.5), "-1.5+0.5i"),
    (complex(1e-10, -1e21), "0.0000000001-1000000000000000000000i"),
    (complex(math.nan, 1), "NaN+1i"),
]


@pytest.mark.parametrize(("value", "text"), COMPLEX_TEXTS, ids=[t for _, t in COMPLEX_TEXTS])
def test_complex_scalar_text(value, text):
    assert str(x == value) == f"Constraint(x_(0) == {text})"
    assert str(value >= A) == f"Constraint({text} >= A(0))"


# ---------------------------------------------------------------------------
# Real or complex class

KINDS = [
    ("op == int", lambda: x == 2, RealCoefficientsCommutativeConstraint),
    ("op == bool", lambda: x == True, RealCoefficientsCommutativeConstraint),  # noqa: E712
    ("op == numpy float", lambda: x >= np.float64(0.5), RealCoefficientsCommutativeConstraint),
    ("op == numpy int", lambda: x >= np.int64(3), RealCoefficientsCommutativeConstraint),
    ("op == complex with zero imaginary part", lambda: x == complex(2, 0), ComplexCoefficientsCommutativeConstraint),
    ("op == numpy complex128", lambda: x == np.complex128(2), ComplexCoefficientsCommutativeConstraint),
    ("complex poly == real poly", lambda: x * 1j == x + y, ComplexCoefficientsCommutativeConstraint),
    ("real poly == complex poly", lambda: x + y == x * 1j, ComplexCoefficientsCommutativeConstraint),
    ("nc op == int", lambda: A == 2, RealCoefficientsNonCommutativeConstraint),
    ("nc word >= op", lambda: A * B >= A, RealCoefficientsNonCommutativeConstraint),
    ("nc op == complex", lambda: A == 2j, ComplexCoefficientsNonCommutativeConstraint),
    ("nc numpy complex128 <= op", lambda: np.complex128(1 + 2j) <= A, ComplexCoefficientsNonCommutativeConstraint),
    ("nc complex poly <= real poly", lambda: A * 1j <= A + B, ComplexCoefficientsNonCommutativeConstraint),
]


@pytest.mark.parametrize(("build", "cls"), [k[1:] for k in KINDS], ids=[k[0] for k in KINDS])
def test_real_or_complex_class(build, cls):
    assert type(build()) is cls


# ---------------------------------------------------------------------------
# Failures

FAILURES = [
    ("x == 'a'", lambda: x == "a", COMMUTATIVE_ERROR),
    ("x == None", lambda: x == None, COMMUTATIVE_ERROR),  # noqa: E711
    ("x != 'a'", lambda: x != "a", COMMUTATIVE_ERROR),
    ("x != None", lambda: x != None, COMMUTATIVE_ERROR),  # noqa: E711
    ("monomial >= list", lambda: x * y >= [], COMMUTATIVE_ERROR),
    ("poly <= object", lambda: (x + 1) <= object(), COMMUTATIVE_ERROR),
    ("'a' >= x", lambda: "a" >= x, COMMUTATIVE_ERROR),
    ("x == A", lambda: x == A, COMMUTATIVE_ERROR),
    ("A == 'a'", lambda: A == "a", NONCOMMUTATIVE_ERROR),
    ("A != None", lambda: A != None, NONCOMMUTATIVE_ERROR),  # noqa: E711
    ("A == x", lambda: A == x, NONCOMMUTATIVE_ERROR),
    ("complex nc poly >= dict", lambda: A * 1j >= {}, NONCOMMUTATIVE_ERROR),
]


@pytest.mark.parametrize(("build", "message"), [f[1:] for f in FAILURES], ids=[f[0] for f in FAILURES])
def test_unbuildable_comparison_raises_type_error(build, message):
    with pytest.raises(TypeError) as info:
        build()
    assert str(info.value) == message


ALGEBRA_PAIRS = [
    ("op, op", x, y),
    ("op, monomial", x, x * y),
    ("monomial, poly", x * y, x + 1),
    ("poly, poly", x + 1, y - 1),
    ("complex poly, op", x * 1j, y),
    ("op, number", x, 1),
    ("nc op, op", A, B),
    ("nc word, poly", A * B, A + B),
    ("nc complex poly, number", A * 1j, 0),
]


@pytest.mark.parametrize(("left", "right"), [p[1:] for p in ALGEBRA_PAIRS], ids=[p[0] for p in ALGEBRA_PAIRS])
def test_not_equal_is_false_whenever_equal_builds(left, right):
    assert (left != right) is False
    assert (right != left) is False


@pytest.mark.parametrize(("left", "right"), [p[1:] for p in ALGEBRA_PAIRS], ids=[p[0] for p in ALGEBRA_PAIRS])
@pytest.mark.parametrize("op", ["<", ">"])
def test_strict_comparisons_are_unsupported(left, right, op):
    compare = {"<": lambda a, b: a < b, ">": lambda a, b: a > b}[op]
    for a, b in ((left, right), (right, left)):
        with pytest.raises(TypeError, match=f"^'{op}' not supported between instances of "):
            compare(a, b)


# ---------------------------------------------------------------------------
# Constraint objects compare and hash by identity and are always true


def test_identity_semantics():
    c1 = x == 0
    c2 = x == 0
    assert str(c1) == str(c2)
    assert c1 == c1
    assert (c1 == c2) is False
    assert (c1 != c2) is True
    assert (c1 != c1) is False
    assert hash(c1) == object.__hash__(c1)
    assert len({c1, c2, c1}) == 2
    with pytest.raises(TypeError):
        c1 < c2  # noqa: B015


@pytest.mark.parametrize(
    "build",
    [lambda: x == 0, lambda: (x - x) >= 1, lambda: x * 1j == 0, lambda: A == 0, lambda: 0 >= A * 1j],
    ids=["real commutative", "zero poly >= 1", "complex commutative", "real noncommutative", "complex noncommutative"],
)
def test_constraint_is_always_true(build):
    c = build()
    assert bool(c) is True
    with pytest.raises(TypeError):
        len(c)
