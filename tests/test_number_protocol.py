"""The number protocol of the operator, monomial and polynomial classes and the polynomial classes' members."""

import math
import operator
from fractions import Fraction

import numpy as np
import pytest

from helpers import terms
from zerandol.polynomials import commutative_polynomials as cp
from zerandol.polynomials import noncommutative_polynomials as ncp

INF = float("inf")


def make_operands(flavour):
    """One operand of each algebra kind, all of moment-matrix index 0."""
    if flavour == "comm":
        a, b = cp.generate_commutative_variables("x", 2)
    else:
        a, b = ncp.generate_noncommutative_variables("A", 2)
    return {
        "op": a,
        "mono": a * b,
        "rpoly": a + 1,
        "cpoly": a + 1j,
        "real": 2.5,
        "complex": 2j,
        "other": "s",
    }


CLASSES = {
    "comm": {"R": "RealCoefficientsCommutativePolynomial", "C": "ComplexCoefficientsCommutativePolynomial",
             "M": "CommutativeMonomial"},
    "nc": {"R": "RealCoefficientsNonCommutativePolynomial", "C": "ComplexCoefficientsNonCommutativePolynomial",
           "M": "NonCommutativeMonomial"},
}

TE = TypeError

# (left kind, right kind): result of  + and -,  *,  /   ("R" real class, "C" complex class, "M" monomial class)
TABLE = {
    ("op", "op"): ("R", "M", TE),
    ("op", "mono"): ("R", "M", TE),
    ("op", "rpoly"): ("R", "R", TE),
    ("op", "cpoly"): ("C", "C", TE),
    ("op", "real"): ("R", "R", "R"),
    ("op", "complex"): ("C", "C", "C"),
    ("op", "other"): (TE, TE, TE),
    ("mono", "op"): ("R", "M", TE),
    ("mono", "mono"): ("R", "M", TE),
    ("mono", "rpoly"): ("R", "R", TE),
    ("mono", "cpoly"): ("C", "C", TE),
    ("mono", "real"): ("R", "R", "R"),
    ("mono", "complex"): ("C", "C", "C"),
    ("mono", "other"): (TE, TE, TE),
    ("rpoly", "op"): ("R", "R", TE),
    ("rpoly", "mono"): ("R", "R", TE),
    ("rpoly", "rpoly"): ("R", "R", TE),
    ("rpoly", "cpoly"): ("C", "C", TE),
    ("rpoly", "real"): ("R", "R", "R"),
    ("rpoly", "complex"): ("C", "C", "C"),
    ("rpoly", "other"): (TE, TE, TE),
    ("cpoly", "op"): ("C", "C", TE),
    ("cpoly", "mono"): ("C", "C", TE),
    ("cpoly", "rpoly"): ("C", "C", TE),
    ("cpoly", "cpoly"): ("C", "C", TE),
    ("cpoly", "real"): ("C", "C", "C"),
    ("cpoly", "complex"): ("C", "C", "C"),
    ("cpoly", "other"): (TE, TE, TE),
    # Reflected forms: scalars only on the left, and no reflected division.
    ("real", "op"): ("R", "R", TE),
    ("real", "mono"): ("R", "R", TE),
    ("real", "rpoly"): ("R", "R", TE),
    ("real", "cpoly"): ("C", "C", TE),
    ("complex", "op"): ("C", "C", TE),
    ("complex", "mono"): ("C", "C", TE),
    ("complex", "rpoly"): ("C", "C", TE),
    ("complex", "cpoly"): ("C", "C", TE),
    ("other", "op"): (TE, TE, TE),
    ("other", "mono"): (TE, TE, TE),
    ("other", "rpoly"): (TE, TE, TE),
    ("other", "cpoly"): (TE, TE, TE),
}

OPS = [("+", operator.add, 0), ("-", operator.sub, 0), ("*", operator.mul, 1), ("/", operator.truediv, 2)]

CASES = [
    pytest.param(flavour, left, right, symbol, fn, expected[column], id=f"{flavour}-{left}{symbol}{right}")
    for flavour in ("comm", "nc")
    for (left, right), expected in TABLE.items()
    for symbol, fn, column in OPS
]


@pytest.mark.parametrize("flavour, left, right, symbol, fn, expected", CASES)
def test_result_class_table(flavour, left, right, symbol, fn, expected):
    operands = make_operands(flavour)
    a, b = operands[left], operands[right]
    if expected is TE:
        with pytest.raises(TypeError):
            fn(a, b)
    else:
        result = fn(a, b)
        assert type(result).__name__ == CLASSES[flavour][expected]


@pytest.mark.parametrize("flavour", ["comm", "nc"])
@pytest.mark.parametrize("left, expected", [("op", "M"), ("mono", "M"), ("rpoly", "R"), ("cpoly", "C")])
def test_power_result_class(flavour, left, expected):
    operands = make_operands(flavour)
    assert type(operands[left] ** 2).__name__ == CLASSES[flavour][expected]
    assert type(operands[left] ** np.uint8(2)).__name__ == CLASSES[flavour][expected]
    assert type(pow(operands[left], 2, None)).__name__ == CLASSES[flavour][expected]


@pytest.mark.parametrize("flavour", ["comm", "nc"])
@pytest.mark.parametrize("left", ["op", "mono", "rpoly", "cpoly"])
@pytest.mark.parametrize("compute", [
    lambda p: p ** 2.5,
    lambda p: p ** 2.0,
    lambda p: p ** -1,
    lambda p: p ** 256,
    lambda p: p ** "2",
    lambda p: p ** None,
    lambda p: p ** (1 + 0j),
    lambda p: pow(p, 2, 3),
    lambda p: pow(p, 2, 1.0),
    lambda p: 2 ** p,
    lambda p: 2j ** p,
    lambda p: p ** p,
], ids=["2.5", "2.0", "-1", "256", "str", "None", "complex", "modulo", "float-modulo", "reflected",
        "reflected-complex", "self"])
def test_bad_powers_are_type_errors(flavour, left, compute):
    with pytest.raises(TypeError):
        compute(make_operands(flavour)[left])


# ---- scalars -----------------------------------------------------------------------


class FloatLike:
    def __float__(self):
        return 2.0


class IndexLike:
    def __index__(self):
        return 2


class ComplexLike:
    def __complex__(self):
        return 2j


class Both:
    def __float__(self):
        return 2.0

    def __complex__(self):
        return 2 + 0j


class LossyFloat:
    """Like numpy's complex64: __float__ would drop the imaginary part."""

    def __float__(self):
        return 2.0

    def __complex__(self):
        return 2 + 3j


class BrokenFloat:
    """__float__ raises: read as complex instead."""

    def __float__(self):
        raise ValueError("no float")

    def __complex__(self):
        return 1 + 1j


@pytest.mark.parametrize("scalar, kind, value", [
    (2, "R", 2.0),
    (2.0, "R", 2.0),
    (True, "R", 1.0),
    (np.float64(2.0), "R", 2.0),
    (np.int64(2), "R", 2.0),
    (Fraction(1, 2), "R", 0.5),
    (FloatLike(), "R", 2.0),
    (IndexLike(), "R", 2.0),
    (Both(), "R", 2.0),
    (LossyFloat(), "C", 2 + 3j),
    (2j, "C", 2j),
    (complex(2, 0), "C", 2 + 0j),
    (np.complex128(1 + 1j), "C", 1 + 1j),
    (ComplexLike(), "C", 2j),
    (BrokenFloat(), "C", 1 + 1j),
], ids=["int", "float", "bool", "np-float", "np-int", "fraction", "__float__", "__index__", "float-first", "lossy-float",
        "complex", "complex-zero-imag", "np-complex", "__complex__", "broken-float"])
def test_scalar_kinds(scalar, kind, value):
    x, y = cp.generate_commutative_variables("x", 2)
    names = CLASSES["comm"]
    p = x + y
    for result in (x + scalar, scalar + x, p * scalar, scalar * p, x * scalar, p / scalar, p - scalar):
        assert type(result).__name__ == names[kind]
    assert terms(x * scalar) == [("x_(0)", value)]
    assert terms(scalar * (x * y)) == [("x_(0)x_(1)", value)]
    assert terms(x + scalar) == [("1", value), ("x_(0)", 1.0)]
    assert terms(scalar - x) == [("1", value), ("x_(0)", -1.0)]


class IntWithFloat(int):
    def __float__(self):
        return 7.0


class FloatWithFloat(float):
    def __float__(self):
        return 7.0


# Sums of a term and a scalar, built without an intermediate polynomial;
# values by repr, so that the sign of a zero part counts. The identity
# term (x ** 0) merges with the scalar and may cancel.
@pytest.mark.parametrize("expression, expected", [
    ("x + (2**53 + 1)", [("1", "9007199254740992.0"), ("x_(0)", "1.0")]),
    ("x + 2**63", [("1", "9.223372036854776e+18"), ("x_(0)", "1.0")]),
    ("x + IntWithFloat(3)", [("1", "7.0"), ("x_(0)", "1.0")]),
    ("IntWithFloat(3) - x", [("1", "7.0"), ("x_(0)", "-1.0")]),
    ("x + FloatWithFloat(2)", [("1", "2.0"), ("x_(0)", "1.0")]),
    ("x + False", [("x_(0)", "1.0")]),
    ("x - True", [("1", "-1.0"), ("x_(0)", "1.0")]),
    ("x + np.bool_(True)", [("1", "1.0"), ("x_(0)", "1.0")]),
    ("-0.0 - x", [("x_(0)", "-1.0")]),
    ("x - 0j", [("x_(0)", "(1+0j)")]),
    ("0j - x", [("x_(0)", "(-1+0j)")]),
    ("x - 1j", [("1", "(-0-1j)"), ("x_(0)", "(1+0j)")]),
    ("one + 1", [("1", "2.0")]),
    ("one + 0", [("1", "1.0")]),
    ("one - 1", []),
    ("1 - one", []),
    ("2 - one", [("1", "1.0")]),
    ("one + 1j", [("1", "(1+1j)")]),
    ("1j - one", [("1", "(-1+1j)")]),
    ("(x + 1) + 1.5j", [("1", "(1+1.5j)"), ("x_(0)", "(1+0j)")]),
    ("1 - (x + 1j)", [("1", "(1-1j)"), ("x_(0)", "(-1-0j)")]),
])
def test_term_plus_scalar_values(expression, expected):
    (x,) = cp.generate_commutative_variables("x", 1, moment_matrix_id=3)
    one = x ** 0
    result = eval(expression, {"x": x, "one": one, "np": np, "IntWithFloat": IntWithFloat,
                               "FloatWithFloat": FloatWithFloat})
    assert [(str(k), repr(v)) for k, v in result.as_dict().items()] == expected
    assert all(k.moment_matrix_id == 3 for k in result.as_dict())


@pytest.mark.parametrize("fn", [operator.add, operator.sub, operator.mul], ids=["+", "-", "*"])
@pytest.mark.parametrize("flavour", ["comm", "nc"])
@pytest.mark.parametrize("left", ["op", "mono", "rpoly", "cpoly"])
def test_int_too_large_for_a_float_is_unsupported(flavour, fn, left):
    u = make_operands(flavour)[left]
    with pytest.raises(TypeError, match="unsupported operand"):
        fn(u, 10**400)
    with pytest.raises(TypeError, match="unsupported operand"):
        fn(10**400, u)


@pytest.mark.parametrize("other", ["2", None, [1], (1,), {1: 2}, object()],
                         ids=["str", "None", "list", "tuple", "dict", "object"])
def test_unsupported_operands(other):
    x, y = cp.generate_commutative_variables("x", 2)
    (a,) = ncp.generate_noncommutative_variables("A", 1)
    for u in (x, x * y, x + 1, x + 1j, a, a * a, a + 1, a + 1j):
        for fn in (operator.add, operator.sub, operator.mul, operator.truediv):
            with pytest.raises(TypeError):
                fn(u, other)
            with pytest.raises(TypeError):
                fn(other, u)


@pytest.mark.parametrize("fn", [operator.add, operator.sub, operator.mul, operator.truediv],
                         ids=["+", "-", "*", "/"])
def test_mixing_flavours_is_a_type_error(fn):
    comm = make_operands("comm")
    nc = make_operands("nc")
    kinds = ["op", "mono", "rpoly", "cpoly"]
    for left in kinds:
        for right in kinds:
            with pytest.raises(TypeError):
                fn(comm[left], nc[right])
            with pytest.raises(TypeError):
                fn(nc[left], comm[right])


# ---- values --------------------------------------------------------------------------


def test_terms_with_scalars():
    (x,) = cp.generate_commutative_variables("x", 1, moment_matrix_id=4)
    m = x * x
    cases = {
        "x+1": (x + 1, [("1", 4, 1.0), ("x_(0)", 4, 1.0)]),
        "m+1": (m + 1, [("1", 4, 1.0), ("x_(0)^2", 4, 1.0)]),
        "x-1": (x - 1, [("1", 4, -1.0), ("x_(0)", 4, 1.0)]),
        "1-m": (1 - m, [("1", 4, 1.0), ("x_(0)^2", 4, -1.0)]),
        "x+0": (x + 0, [("x_(0)", 4, 1.0)]),
        "0-x": (0 - x, [("x_(0)", 4, -1.0)]),
        "x+0j": (x + 0j, [("x_(0)", 4, 1 + 0j)]),
        "x-2j": (x - 2j, [("1", 4, -2j), ("x_(0)", 4, 1 + 0j)]),
        "2j-x": (2j - x, [("1", 4, 2j), ("x_(0)", 4, -1 + 0j)]),
        "x*2.5": (x * 2.5, [("x_(0)", 4, 2.5)]),
        "m*-1j": (m * -1j, [("x_(0)^2", 4, -1j)]),
        "-x": (-x, [("x_(0)", 4, -1.0)]),
        "-m": (-m, [("x_(0)^2", 4, -1.0)]),
        "x/4": (x / 4, [("x_(0)", 4, 0.25)]),
        "m/4": (m / 4, [("x_(0)^2", 4, 0.25)]),
        "x/2j": (x / 2j, [("x_(0)", 4, -0.5j)]),
    }
    for name, (p, expected) in cases.items():
        assert [(str(k), k.moment_matrix_id, v) for k, v in p.as_dict().items()] == expected, name


def test_noncommutative_texts():
    (a,) = ncp.generate_noncommutative_variables("A", 1)
    (b,) = ncp.generate_noncommutative_variables("B", 1, moment_matrix_id=1)
    assert str(0 * a) == "0"
    assert str(a * 0.0) == "0"
    assert str(a / 2) == "0.5 * A(0)"
    assert str(-a) == "-A(0)"
    assert str(a - 1) == "-I + A(0)"
    assert repr(a - 1) == "-I + A(0)"
    assert [(str(k), k.moment_matrix_id) for k in (a + b).as_dict()] == [("A(0)", 0), ("B(0)", 1)]


def test_polynomial_negation_and_reflected_difference():
    x, y = cp.generate_commutative_variables("x", 2)
    p = 2 * x - 3 * y + 1
    assert terms(-p) == [("1", -1.0), ("x_(0)", -2.0), ("x_(1)", 3.0)]
    assert terms(-(p * 1j)) == [("1", -1j), ("x_(0)", -2j), ("x_(1)", 3j)]
    assert terms(2 - p) == [("1", 1.0), ("x_(0)", -2.0), ("x_(1)", 3.0)]
    assert terms(1 - p) == [("x_(0)", -2.0), ("x_(1)", 3.0)]
    assert terms(1j - p) == [("1", -1 + 1j), ("x_(0)", -2 + 0j), ("x_(1)", 3 + 0j)]
    assert terms(p - 1) == [("x_(0)", 2.0), ("x_(1)", -3.0)]
    zero_entry = x * 1e-200 * 1e-200
    assert terms(0 - zero_entry) == [("x_(0)", -0.0)]


def test_zero_scalar_products():
    x, y = cp.generate_commutative_variables("x", 2)
    p = x + 1
    assert terms(0 * p) == [] and terms(p * 0) == [] and terms(0 * x) == [] and terms(x * 0) == []
    assert type(0 * p).__name__ == "RealCoefficientsCommutativePolynomial"
    assert type(p * 0j).__name__ == "ComplexCoefficientsCommutativePolynomial"
    assert terms(p * 0j) == []
    assert terms((x * y) * 0j) == []


def test_as_dict():
    (x,) = cp.generate_commutative_variables("x", 1)
    (y,) = cp.generate_commutative_variables("y", 1)
    d = (3 * x * y + 2).as_dict()
    assert [str(k) for k in d] == ["1", "x_(0)y_(0)"]
    assert list(d.values()) == [2.0, 3.0]
    assert all(type(k) is cp.CommutativeMonomial for k in d)
    assert all(type(v) is float for v in d.values())
    c = (x + 1j).as_dict()
    assert all(type(v) is complex for v in c.values())
    (a,) = ncp.generate_noncommutative_variables("A", 1)
    assert all(type(k) is ncp.NonCommutativeMonomial for k in (a + 1).as_dict())
    assert (a - a).as_dict() == {}


# ---- division ------------------------------------------------------------------------


def literal_reciprocal(z):
    a, b = z.real, z.imag
    n = a * a + b * b
    return complex(a / n, -b / n)


def same_number(actual, expected):
    if isinstance(expected, complex):
        return same_number(actual.real, expected.real) and same_number(actual.imag, expected.imag)
    return (math.isnan(actual) and math.isnan(expected)) or actual == expected


@pytest.mark.parametrize("divisor, expected", [
    (4, [("1", 0.25), ("x_(0)", 0.25)]),
    (0, [("1", INF), ("x_(0)", INF)]),
    (-0.0, [("1", -INF), ("x_(0)", -INF)]),
    (INF, []),
    (-INF, []),
    (1e308 * 10, []),
    (0j, [("1", complex("nan+nanj")), ("x_(0)", complex("nan+nanj"))]),
    (2j, [("1", -0.5j), ("x_(0)", -0.5j)]),
], ids=["4", "zero", "minus-zero", "inf", "minus-inf", "overflowed", "complex-zero", "2j"])
def test_polynomial_division(divisor, expected):
    (x,) = cp.generate_commutative_variables("x", 1)
    result = (x + 1) / divisor
    actual = terms(result)
    assert [k for k, _ in actual] == [k for k, _ in expected]
    assert all(same_number(v, e) for (_, v), (_, e) in zip(actual, expected))


def test_division_by_zero_of_a_zero_entry_gives_nan():
    (x,) = cp.generate_commutative_variables("x", 1)
    result = (x * 1e-200 * 1e-200) / 0
    ((key, value),) = terms(result)
    assert key == "x_(0)" and math.isnan(value)


@pytest.mark.parametrize("divisor", [0, 0.0, -0.0, 0j, INF, 4, 2j], ids=str)
def test_term_division(divisor):
    (x,) = cp.generate_commutative_variables("x", 1)
    (a,) = ncp.generate_noncommutative_variables("A", 1)
    for u in (x, x * x, a, a * a):
        result = terms(u / divisor)
        if isinstance(divisor, complex):
            expected = literal_reciprocal(divisor) if divisor != 0 else complex("nan+nanj")
        else:
            expected = 1.0 / divisor if divisor != 0 else math.copysign(INF, divisor)
        if expected == 0:
            assert result == []
        else:
            assert len(result) == 1 and result[0][0] == str(u)
            assert same_number(result[0][1], expected)


@pytest.mark.parametrize("divisor", [1 + 1j, 3 + 4j, 0.1 + 0.3j, 0.3 + 0.1j, 1.1 + 3.3j, -2.5 + 0.5j],
                         ids=str)
def test_complex_division_uses_the_literal_reciprocal(divisor):
    x, y = cp.generate_commutative_variables("x", 2)
    expected = literal_reciprocal(divisor)
    assert terms(x / divisor) == [("x_(0)", expected)]
    assert terms((x + 2 * y) / divisor) == [("x_(0)", expected), ("x_(1)", (2 + 0j) * expected)]


def test_literal_reciprocal_differs_from_python_division():
    # Cases above where the literal formula and Python's own division round differently.
    assert literal_reciprocal(0.1 + 0.3j) != 1 / (0.1 + 0.3j)
    assert literal_reciprocal(1.1 + 3.3j) != 1 / (1.1 + 3.3j)


@pytest.mark.parametrize("divisor, expected", [
    (1e200 + 0j, 1e-200 - 0j),
    (1e-170 + 0j, 1e170 - 0j),
    (1e-170j, -1e170j),
    (1e170 + 1e170j, 5e-171 - 5e-171j),
    (1e-200 + 1e-200j, 5e199 - 5e199j),
    (-1e300 + 1e300j, -5e-301 - 5e-301j),
], ids=["huge-real", "tiny-real", "tiny-imaginary", "huge-both", "tiny-both", "huge-negative"])
def test_complex_reciprocal_without_overflow_or_underflow(divisor, expected):
    (x,) = cp.generate_commutative_variables("x", 1)
    (a,) = ncp.generate_noncommutative_variables("A", 1)
    for u in (x, x * x, x + 0, a):
        ((_, value),) = terms(u / divisor)
        assert value.real == pytest.approx(expected.real, rel=1e-15)
        assert value.imag == pytest.approx(expected.imag, rel=1e-15)
    # Exactly, where the result is representable.
    assert terms(x / (1e200 + 0j)) == [("x_(0)", 1e-200)]


def test_no_reflected_division():
    x, y = cp.generate_commutative_variables("x", 2)
    (a,) = ncp.generate_noncommutative_variables("A", 1)
    for u in (x, x * y, x + 1, x + 1j, a, a * a, a + 1):
        for s in (2, 2.5, 2j):
            with pytest.raises(TypeError):
                s / u
    with pytest.raises(TypeError):
        (x + 1) / y
    with pytest.raises(TypeError):
        (x + 1) / (y + 1)


# ---- class members ----------------------------------------------------------------------

POLY_CLASSES = [
    cp.RealCoefficientsCommutativePolynomial,
    cp.ComplexCoefficientsCommutativePolynomial,
    ncp.RealCoefficientsNonCommutativePolynomial,
    ncp.ComplexCoefficientsNonCommutativePolynomial,
]


def sample(cls):
    if cls.__module__.endswith(".commutative_polynomials"):
        (u,) = cp.generate_commutative_variables("x", 1)
    else:
        (u,) = ncp.generate_noncommutative_variables("A", 1)
    p = u + 1
    return p if "Real" in cls.__name__ else p + 1j


@pytest.mark.parametrize("cls", POLY_CLASSES, ids=lambda c: c.__name__)
def test_polynomials_are_unhashable(cls):
    p = sample(cls)
    assert type(p) is cls
    with pytest.raises(TypeError):
        hash(p)
    with pytest.raises(TypeError):
        {p: 1}
    with pytest.raises(TypeError):
        {p}


@pytest.mark.parametrize("cls", POLY_CLASSES, ids=lambda c: c.__name__)
def test_is_real(cls):
    p = sample(cls)
    assert p.is_real is ("Real" in cls.__name__)
    with pytest.raises(AttributeError):
        p.is_real = True


def test_is_real_follows_the_class_not_the_values():
    (x,) = cp.generate_commutative_variables("x", 1)
    assert (x + 1).is_real is True
    assert (x + 1j).is_real is False
    p = x + 1j - 1j
    assert type(p) is cp.ComplexCoefficientsCommutativePolynomial
    assert p.is_real is False
    assert (x - x).is_real is True
    assert ((x + 1) * 2j).is_real is False
    assert (2 * (x + 1)).is_real is True


CHOP_REAL = ("Return a polynomial identical to the one this method has been called with, at the exception\n"
             "that coefficients whose absolute value is below `delta` are removed.")
CHOP_COMPLEX = (
    "Return a polynomial identical to the one this method has been called with, at the exception\nthat:\n"
    " - coefficients that have their real part lower in absolute value than delta having their\nreal part set to "
    "zero;\n - coefficients that have their imaginary part lower in absolute value than delta having\ntheir "
    "imaginary part set to zero;\n- coefficients that have their modulus lower than delta (after the potential "
    "aforementioned\nmodifications on their real and imaginary parts) being removed.")
DEGREE = "Return the degree of the polynomial, which is the maximum total degree among all its\nmonomials."
IS_ZERO = ("Check if this polynomial is nil. Additionally chop it using its chop method beforehand if\n"
           "the delta parameter is specified")
CHANGE_VARIABLES_HEAD = "Evaluate the polynomial under a monomial-to-value mapping.\n\n"
CHANGE_VARIABLES_REAL_C = (
    CHANGE_VARIABLES_HEAD
    + "Each [`CommutativeMonomial`] in the polynomial is looked up in\n`mapping`; its image is multiplied by the "
    "corresponding coefficient\nand all terms are summed.  The values in `mapping` can be any Python\nobjects "
    "that support `*` and `+` via the `__add__` and `__mul__`\ndunder methods.\n\n# Errors\nRaises `ValueError` "
    "if any monomial key is missing from `mapping`, or\nif `self` is the zero polynomial.")
CHANGE_VARIABLES_REAL_NC = (
    CHANGE_VARIABLES_HEAD
    + "Each [`NonCommutativeMonomial`] in the polynomial is looked up in\n`mapping`; its image is multiplied by the "
    "corresponding coefficient\nand all terms are summed.  The values in `mapping` can be any Python\nobjects "
    "that support `*` and `+` via the `__add__` and `__mul__`\ndunder methods. In complex-valued problems, "
    "complex variables must also\nhave a `conj` method.\n\n# Errors\nRaises `ValueError` if any monomial key is "
    "missing from `mapping`, or\nif `self` is the zero polynomial.")
CHANGE_VARIABLES_COMPLEX_C = (
    CHANGE_VARIABLES_HEAD
    + "See [`RealCoefficientsCommutativePolynomial.change_variables`] for full\ndocumentation.")
CHANGE_VARIABLES_COMPLEX_NC = (
    CHANGE_VARIABLES_HEAD
    + "See [`RealCoefficientsNonCommutativePolynomial.change_variables`] for\nfull documentation.")

# (method, text signature, docstring body) per class
DOCS = {
    "RealCoefficientsCommutativePolynomial": [
        ("chop", "($self, delta=1e-10)", CHOP_REAL),
        ("degree", "($self)", DEGREE),
        ("adjoint", "($self)", "Return the complex conjugate of this polynomial."),
        ("change_variables", "($self, mapping)", CHANGE_VARIABLES_REAL_C),
    ],
    "ComplexCoefficientsCommutativePolynomial": [
        ("chop", "($self, delta=1e-10)", CHOP_COMPLEX),
        ("degree", "($self)", DEGREE + "    "),
        ("adjoint", "($self)", "Return the complex conjugate of this polynomial."),
        ("change_variables", "($self, mapping)", CHANGE_VARIABLES_COMPLEX_C),
    ],
    "RealCoefficientsNonCommutativePolynomial": [
        ("chop", "($self, delta=1e-10)", CHOP_REAL),
        ("degree", "($self)", DEGREE),
        ("adjoint", "($self)", "Return the adjoint (Hermitian conjugate) of this polynomial."),
        ("change_variables", "($self, mapping)", CHANGE_VARIABLES_REAL_NC),
    ],
    "ComplexCoefficientsNonCommutativePolynomial": [
        ("chop", "($self, delta=1e-10)", CHOP_COMPLEX),
        ("degree", "($self)", DEGREE),
        ("adjoint", "($self)", "Return the adjoint (Hermitian conjugate) of this polynomial."),
        ("change_variables", "($self, mapping)", CHANGE_VARIABLES_COMPLEX_NC),
    ],
}
COMMON_DOCS = [
    ("as_dict", "($self)", None),
    ("by_moment_matrix_id", "($self)", None),
    ("is_zero", "($self, delta=None)", IS_ZERO),
]


@pytest.mark.parametrize("cls, method, signature, doc", [
    pytest.param(cls, method, signature, doc, id=f"{cls.__name__}.{method}")
    for cls in POLY_CLASSES
    for method, signature, doc in DOCS[cls.__name__] + COMMON_DOCS
])
def test_method_docstrings(cls, method, signature, doc):
    fn = getattr(cls, method)
    # An empty body after the signature leaves no docstring.
    assert fn.__doc__ == doc
    assert fn.__text_signature__ == signature


def test_odd_spacing_in_docstrings():
    assert cp.ComplexCoefficientsCommutativePolynomial.degree.__doc__.endswith("monomials.    ")
    assert cp.RealCoefficientsCommutativePolynomial.degree.__doc__.endswith("monomials.")
    assert "complex  coefficients" in cp.ComplexCoefficientsCommutativePolynomial.__doc__
    assert "complex coefficients" in ncp.ComplexCoefficientsNonCommutativePolynomial.__doc__


@pytest.mark.parametrize("cls", POLY_CLASSES, ids=lambda c: c.__name__)
def test_method_arguments(cls):
    p = sample(cls)
    with pytest.raises(TypeError):
        p.degree(1)
    with pytest.raises(TypeError):
        p.adjoint(1)
    with pytest.raises(TypeError):
        p.as_dict(1)
    with pytest.raises(TypeError):
        p.by_moment_matrix_id(1)
    assert p.chop(delta=0.5).is_real is p.is_real
    assert p.is_zero(delta=None) is False
    assert type(p.adjoint()) is cls
    assert type(p.chop()) is cls
    assert str(p) == repr(p)
