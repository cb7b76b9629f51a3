"""Polynomial queries: chop, degree, adjoint, is_zero and by_moment_matrix_id."""

import math

import pytest

from helpers import terms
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

NAN = float("nan")
INF = float("inf")


def same(actual, expected):
    """Term lists equal, NaN matching NaN."""
    def key(v):
        if isinstance(v, complex):
            return tuple("nan" if math.isnan(part) else part for part in (v.real, v.imag))
        return "nan" if math.isnan(v) else v
    return [(k, key(v)) for k, v in actual] == [(k, key(v)) for k, v in expected]


@pytest.fixture
def xyz():
    return generate_commutative_variables("x", 3)


# ---- chop ----------------------------------------------------------------------------


@pytest.mark.parametrize("cx, cy, delta, kept", [
    (1e-10, 2e-10, None, ["y"]),                    # default delta 1e-10; equal to delta goes
    (1e-10, 2e-10, 1e-10, ["y"]),
    (-1e-10, -2e-10, 1e-10, ["y"]),                 # by absolute value
    (0.5, -0.5, 0.5, []),
    (NAN, 1.0, 0.5, ["y"]),                         # NaN goes
    (INF, -INF, 1e300, ["x", "y"]),
    (1e-300, 1.0, 0.0, ["x", "y"]),                 # delta 0 keeps every non-zero
    (1.0, 2.0, NAN, []),                            # a NaN delta keeps nothing
    (3.0, 1.0, 2, ["x"]),                           # an int delta
], ids=["default", "equal-to-delta", "negative", "all-at-delta", "nan", "inf", "delta-zero", "delta-nan",
        "delta-int"])
def test_chop_real(xyz, cx, cy, delta, kept):
    x, y, _ = xyz
    p = cx * x + cy * y
    chopped = p.chop() if delta is None else p.chop(delta)
    assert type(chopped) is RealCoefficientsCommutativePolynomial
    expected = [(name, c) for name, c, tag in (("x_(0)", cx, "x"), ("x_(1)", cy, "y")) if tag in kept]
    assert same(terms(chopped), expected)


def test_chop_real_zero_entry(xyz):
    x, _, _ = xyz
    zero_entry = x * 1e-200 * 1e-200
    assert terms(zero_entry.chop()) == []
    assert terms(zero_entry.chop(0.0)) == []
    # Only a negative delta keeps a zero coefficient.
    assert terms(zero_entry.chop(-1.0)) == [("x_(0)", 0.0)]


def test_chop_real_keeps_order_and_values(xyz):
    x, y, z = xyz
    p = 3 * z - 1e-12 * y + 0.25 * x + 1e-11 + x * y * 2e-10
    assert terms(p.chop()) == [("x_(0)", 0.25), ("x_(0)x_(1)", 2e-10), ("x_(2)", 3.0)]
    assert terms(p.chop(delta=0.3)) == [("x_(2)", 3.0)]
    assert terms(p) == [("1", 1e-11), ("x_(0)", 0.25), ("x_(0)x_(1)", 2e-10), ("x_(1)", -1e-12), ("x_(2)", 3.0)]


@pytest.mark.parametrize("coefficient, delta, expected", [
    (0.3 + 0.4j, 0.5, None),                      # both parts fall to 0
    (0.3 + 0.4j, 0.3, 0.4j),                      # the real part equal to delta falls
    (0.5 + 0.4j, 0.4, 0.5 + 0j),                  # the imaginary part equal to delta falls
    (1 + 1e-12j, 1e-10, 1 + 0j),
    (1e-11 + 1e-11j, 1e-10, None),
    (-1e-11 - 2j, 1e-10, -2j),
    (NAN + 1j, 0.5, None),                        # a NaN part stays NaN; the modulus is NaN
    (complex(1, NAN), 0.5, None),
    (1e200 + 1e200j, 1e199, 1e200 + 1e200j),      # the modulus does not overflow
    (1e-200 + 1e-200j, 0.0, 1e-200 + 1e-200j),    # nor underflow
    (1e-200 + 0j, 0.0, 1e-200 + 0j),
    (0j, -1.0, 0j),                               # a negative delta keeps a zero coefficient
    (1 + 1j, NAN, None),
], ids=["both-parts", "real-at-delta", "imag-at-delta", "tiny-imaginary", "tiny-both", "tiny-real",
        "nan-real", "nan-imag", "huge", "tiny-delta-zero", "tiny-real-delta-zero", "delta-negative", "delta-nan"])
def test_chop_complex(xyz, coefficient, delta, expected):
    x, _, _ = xyz
    p = x * coefficient if coefficient != 0 else x * 1e-200 * 1e-200 * 1j
    assert len(terms(p)) == 1
    chopped = p.chop(delta)
    assert type(chopped) is ComplexCoefficientsCommutativePolynomial
    assert same(terms(chopped), [] if expected is None else [("x_(0)", expected)])


def test_chop_complex_several_terms():
    a, b, c = generate_noncommutative_variables("A", 3)
    p = (0.3 + 0.4j) * a + (1 + 1e-12j) * b + 1e-11j * c + 2j
    chopped = p.chop(0.35)
    assert type(chopped) is ComplexCoefficientsNonCommutativePolynomial
    assert terms(chopped) == [("I_0", 2j), ("A(0)", 0.4j), ("A(1)", 1 + 0j)]
    assert terms(p.chop()) == [("I_0", 2j), ("A(0)", 0.3 + 0.4j), ("A(1)", 1 + 0j)]


def test_chop_delta_argument_errors(xyz):
    x, _, _ = xyz
    p = x + 1
    with pytest.raises(TypeError) as info:
        p.chop("a")
    assert str(info.value).startswith("argument 'delta'")
    with pytest.raises(TypeError):
        p.chop(0.1, 0.2)
    with pytest.raises(TypeError):
        p.chop(epsilon=0.1)

    class Half:
        def __float__(self):
            return 0.5

    assert terms((0.4 * x + 0.6).chop(Half())) == [("1", 0.6)]


# ---- degree --------------------------------------------------------------------------


def test_degree():
    a, b = generate_noncommutative_variables("A", 2)
    x, y = generate_commutative_variables("x", 2)
    cases = {
        "nc-constant": (a ** 0 * 2, 0),
        "nc-zero": (a - a, 0),
        "nc-ABA+2B": (a * b * a + 2 * b, 3),
        "nc-B+ABA": (2 * b + a * b * a, 3),
        "comm-constant": (x ** 0 * 3, 0),
        "comm-zero": (x - x, 0),
        "comm-x2y+x": (x ** 2 * y + x, 3),
        "comm-complex": ((x * y) ** 2 * 1j + x, 4),
        "comm-255": (x ** 255 + 1, 255),
        "comm-255-mixed": (x ** 100 * y ** 155 - y, 255),
        # An entry whose coefficient is zero still counts.
        "zero-entry": (x ** 5 * 1e-200 * 1e-200, 5),
        "zero-entry-nc": (a * (b * 1e-200 * 1e-200) * 1j, 2),
    }
    for name, (p, degree) in cases.items():
        assert p.degree() == degree, name
        assert type(p.degree()) is int, name


# ---- adjoint -------------------------------------------------------------------------


def test_adjoint_of_complex_noncommutative():
    a, b = generate_noncommutative_variables("A", 2)
    p = (1 + 2j) * (a * b)
    q = p.adjoint()
    assert type(q) is ComplexCoefficientsNonCommutativePolynomial
    assert terms(q) == [("A(1)^\u2020A(0)^\u2020", 1 - 2j)]
    # A(0)A(1) sorts before A(1); their adjoints A(1)^+A(0)^+ and A(1)^+ sort the other way.
    p = (1 + 2j) * (a * b) + 3j * b + (4 - 1j)
    assert terms(p) == [("I_0", 4 - 1j), ("A(0)A(1)", 1 + 2j), ("A(1)", 3j)]
    assert terms(p.adjoint()) == [("I_0", 4 + 1j), ("A(1)^\u2020", -3j), ("A(1)^\u2020A(0)^\u2020", 1 - 2j)]
    assert terms(p.adjoint().adjoint()) == terms(p)


def test_adjoint_of_hermitian_and_real_noncommutative():
    a, b = generate_noncommutative_variables("H", 2, hermitian=True)
    p = 2 * (a * b) + b - 1
    q = p.adjoint()
    assert type(q) is RealCoefficientsNonCommutativePolynomial
    assert terms(q) == [("I_0", -1.0), ("H(1)", 1.0), ("H(1)H(0)", 2.0)]


def test_adjoint_of_complex_commutative_reorders():
    (plain,) = generate_commutative_variables("x", 1)
    (real,) = generate_commutative_variables("x", 1, real=True)
    p = (1 + 2j) * plain + 3j * real
    # The conjugate of the plain x_(0) sorts after the real x_(0): the terms swap places.
    q = p.adjoint()
    assert type(q) is ComplexCoefficientsCommutativePolynomial
    assert str(p) == "(1+2i) * x_(0) + 3i * x_(0)"
    assert str(q) == "- 3i * x_(0) + (1-2i) * x_(0)^*"
    assert str(q.adjoint()) == str(p)


def test_adjoint_of_commutative():
    x, y = generate_commutative_variables("x", 2)
    (r,) = generate_commutative_variables("r", 1, real=True)
    p = 2 * x ** 2 * y + 5 * r - 1
    q = p.adjoint()
    assert type(q) is RealCoefficientsCommutativePolynomial
    assert terms(q) == [("1", -1.0), ("r_(0)", 5.0), ("x_(0)^*^2x_(1)^*", 2.0)]
    c = (x + 1j) * (1 - 2j)
    assert terms(c.adjoint()) == [("1", 2 - 1j), ("x_(0)^*", 1 + 2j)]
    assert terms((x - x).adjoint()) == []


def test_adjoint_keeps_zero_entries():
    (x,) = generate_commutative_variables("x", 1)
    p = x * 1e-200 * 1e-200 * 1j
    assert len(terms(p.adjoint())) == 1


# ---- is_zero -------------------------------------------------------------------------


def test_is_zero():
    a, b = generate_noncommutative_variables("A", 2)
    x, y = generate_commutative_variables("x", 2)
    tiny = x * 1e-12
    zero_entry = x * 1e-200 * 1e-200
    cases = [
        (a - a, None, True),
        (x - x, None, True),
        ((x - x) * 1j, 0.5, True),
        (tiny, None, False),
        (tiny, 1e-10, True),
        (tiny, 1e-13, False),
        (tiny * 1j, 1e-10, True),
        (zero_entry, None, False),           # an entry with coefficient zero counts
        (zero_entry, 0.0, True),
        (zero_entry * 1j, 0.0, True),
        (zero_entry, -1.0, False),
        (a + b, 1.0, True),
        (a + 2 * b, 1.0, False),
        (x + 1j * y, 1.0, True),
        ((x + 1j * y) * 1.5, 1.0, False),
    ]
    for index, (p, delta, expected) in enumerate(cases):
        result = p.is_zero() if delta is None else p.is_zero(delta)
        assert result is expected, index
        assert p.is_zero(delta=delta) is expected, index


def test_is_zero_does_not_chop_the_polynomial():
    (x,) = generate_commutative_variables("x", 1)
    p = x * 1e-12
    assert p.is_zero(1e-10)
    assert terms(p) == [("x_(0)", 1e-12)]


def test_is_zero_delta_errors():
    (x,) = generate_commutative_variables("x", 1)
    with pytest.raises(TypeError) as info:
        (x + 1).is_zero("small")
    assert str(info.value).startswith("argument 'delta'")
    with pytest.raises(TypeError):
        (x + 1).is_zero(1e-3, 1)


# ---- by_moment_matrix_id ----------------------------------------------------------------


def test_by_moment_matrix_id_noncommutative():
    (a,) = generate_noncommutative_variables("A", 1)
    (b,) = generate_noncommutative_variables("B", 1, moment_matrix_id=2)
    p = (3 * b + 1) + a
    groups = p.by_moment_matrix_id()
    assert isinstance(groups, dict)
    assert list(groups) == [0, 2]
    assert all(type(g) is RealCoefficientsNonCommutativePolynomial for g in groups.values())
    assert terms(groups[0]) == [("A(0)", 1.0)]
    assert terms(groups[2]) == [("I_2", 1.0), ("B(0)", 3.0)]
    assert [k.moment_matrix_id for k in groups[2].as_dict()] == [2, 2]


def test_by_moment_matrix_id_commutative():
    (x,) = generate_commutative_variables("x", 1, moment_matrix_id=5)
    (y,) = generate_commutative_variables("y", 1, moment_matrix_id=1)
    (z,) = generate_commutative_variables("z", 1)
    p = (x + 2j) + (y * y) + (z - 4) + y
    groups = p.by_moment_matrix_id()
    assert list(groups) == [0, 1, 5]
    assert all(type(g) is ComplexCoefficientsCommutativePolynomial for g in groups.values())
    assert terms(groups[0]) == [("1", -4 + 0j), ("z_(0)", 1 + 0j)]
    assert terms(groups[1]) == [("y_(0)", 1 + 0j), ("y_(0)^2", 1 + 0j)]
    assert terms(groups[5]) == [("1", 2j), ("x_(0)", 1 + 0j)]


def test_by_moment_matrix_id_edge_cases():
    (x,) = generate_commutative_variables("x", 1, moment_matrix_id=3)
    assert (x - x).by_moment_matrix_id() == {}
    # Zero entries are kept.
    zero_entry = x * 1e-200 * 1e-200
    groups = zero_entry.by_moment_matrix_id()
    assert list(groups) == [3]
    assert terms(groups[3]) == [("x_(0)", 0.0)]


@pytest.mark.parametrize("coefficient", [
    complex(INF, NAN),
    complex(NAN, INF),
    complex(-INF, NAN),
], ids=["inf-nan", "nan-inf", "minus-inf-nan"])
def test_chop_complex_nan_part_beside_an_infinite_one_goes(xyz, coefficient):
    # The modulus of a coefficient with a NaN part is NaN even when the other part is
    # infinite (a bare hypot would return inf here and keep the entry).
    x, _, _ = xyz
    p = x * coefficient
    assert len(terms(p)) == 1
    assert terms(p.chop()) == []
    assert terms(p.chop(0.5)) == []
    assert p.is_zero(0.5) is True
