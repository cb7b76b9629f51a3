"""Polynomial arithmetic: sums, negation, scalar rules, products, powers and accumulation order."""

import logging
import random

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from helpers import Collect, terms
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

AMBIGUOUS_SCALAR = (
    "Adding a scalar to a polynomial with monomials having different moment matrix indices is ambiguous. \n"
    "                Use the dedicated identity operator instead.")
MIXED_TIMES_OPERATOR = (
    "Cannot multiply a polynomial with monomials having different moment matrix indices with an operator.")
MIXED_TIMES_POLYNOMIAL = (
    "Can't multiply a polynomial having monomials with different moment matrix indices with another \n"
    "                polynomial.")
MIXED_POWER = "Can't compute the power of a polynomial having monomials with different moment matrix indices."


def tiny_zero(u):
    """{u: 0.0}: a scalar product that underflows keeps its entry."""
    p = u * 1e-200 * 1e-200
    assert terms(p) == [(str(u), 0.0)]
    return p


@pytest.fixture
def nc():
    """A(0), B(0) of index 0; C(0) of index 1."""
    (a,) = generate_noncommutative_variables("A", 1)
    (b,) = generate_noncommutative_variables("B", 1)
    (c,) = generate_noncommutative_variables("C", 1, moment_matrix_id=1)
    return a, b, c


@pytest.fixture
def comm():
    """x_(0), y_(0) of index 0; z_(0) of index 1."""
    (x,) = generate_commutative_variables("x", 1)
    (y,) = generate_commutative_variables("y", 1)
    (z,) = generate_commutative_variables("z", 1, moment_matrix_id=1)
    return x, y, z


@pytest.fixture
def warnings_of_polynomial():
    """Records forwarded to the `zerandol.polynomials.polynomial` logger."""
    logger = logging.getLogger("zerandol.polynomials.polynomial")
    handler = Collect(level=logging.DEBUG)
    logger.addHandler(handler)
    yield handler.records
    logger.removeHandler(handler)


# ---- sums and differences --------------------------------------------------------


def test_sums_of_operators(nc):
    a, b, _ = nc
    cases = {
        "A+A": (a + a, [("A(0)", 2.0)]),
        "A-A": (a - a, []),
        "A+A^dagger": (a + a.adjoint(), [("A(0)", 1.0), ("A(0)^\u2020", 1.0)]),
        "B-A": (b - a, [("A(0)", -1.0), ("B(0)", 1.0)]),
        "AB+A": (a * b + a, [("A(0)", 1.0), ("A(0)B(0)", 1.0)]),
        "A+AB": (a + a * b, [("A(0)", 1.0), ("A(0)B(0)", 1.0)]),
        "A-AB": (a - a * b, [("A(0)", 1.0), ("A(0)B(0)", -1.0)]),
    }
    for name, (p, expected) in cases.items():
        assert type(p) is RealCoefficientsNonCommutativePolynomial, name
        assert terms(p) == expected, name
    assert str(a - a) == "0"


def test_merge_drops_zero_entries(nc):
    a, b, _ = nc
    p = a * 1.0
    q = -1.0 * a + 2 * b
    assert terms(p + q) == [("B(0)", 2.0)]
    assert terms(q + p) == [("B(0)", 2.0)]
    # Zero entries of an operand are dropped too, also where the other side has no entry.
    zero_a = tiny_zero(a)
    assert terms(zero_a + (a - a)) == []
    assert terms((a - a) + zero_a) == []
    assert terms(zero_a - (a - a)) == []
    assert terms(zero_a + b) == [("B(0)", 1.0)]
    assert terms(b - zero_a) == [("B(0)", 1.0)]


def test_sum_keeps_mixed_indices(comm):
    x, _, z = comm
    p = x + z
    assert terms(p, indexed=True) == [("x_(0)", 0, 1.0), ("z_(0)", 1, 1.0)]
    assert terms(p - z, indexed=True) == [("x_(0)", 0, 1.0)]


def test_sum_with_polynomial_either_side(comm):
    x, y, _ = comm
    p = 2 * x + 3 * y
    m = x * y
    assert terms(m + p) == terms(p + m) == [("x_(0)", 2.0), ("x_(0)y_(0)", 1.0), ("y_(0)", 3.0)]
    assert terms(p - m) == [("x_(0)", 2.0), ("x_(0)y_(0)", -1.0), ("y_(0)", 3.0)]
    assert terms(m - p) == [("x_(0)", -2.0), ("x_(0)y_(0)", 1.0), ("y_(0)", -3.0)]
    assert terms(x - p) == [("x_(0)", -1.0), ("y_(0)", -3.0)]


def test_real_plus_complex_is_promoted(comm):
    x, y, _ = comm
    p = x + 2 * y
    q = 1j * y - x
    s = p + q
    assert type(s) is ComplexCoefficientsCommutativePolynomial
    assert terms(s) == [("y_(0)", 2 + 1j)]
    assert terms(q - p) == [("x_(0)", -2 + 0j), ("y_(0)", -2 + 1j)]


# ---- negation and scalar products ---------------------------------------------


def test_negation_keeps_zero_entries(nc, comm):
    a, b, _ = nc
    x, _, _ = comm
    p = a * tiny_zero(b)
    assert terms(p) == [("A(0)B(0)", 0.0)]
    assert terms(-p) == [("A(0)B(0)", -0.0)]
    c = tiny_zero(x) * 1j
    assert type(c) is ComplexCoefficientsCommutativePolynomial
    assert len(terms(-c)) == 1
    assert terms(-(x + 2j)) == [("1", -2j), ("x_(0)", -1 + 0j)]


@pytest.mark.parametrize("scalar", [0, 0.0, -0.0, False, 0j, complex(-0.0, -0.0)],
                         ids=["int", "float", "minus-zero", "False", "complex", "complex-minus-zero"])
def test_product_with_zero_scalar_is_zero_polynomial(nc, comm, scalar):
    a, b, c = nc
    x, y, z = comm
    for p in (a + 2 * b, a + c, x * y + 3, x + z, (x + 1j) * 2):
        for product in (p * scalar, scalar * p):
            assert terms(product) == []
            assert str(product) == "0"
    for u in (a, a * b, x, x * y):
        assert terms(u * scalar) == [] and terms(scalar * u) == []


def test_scalar_product_keeps_underflowing_entries(comm):
    x, y, _ = comm
    p = 1e-200 * x + 1.0 * y
    q = p * 1e-200
    assert terms(q) == [("x_(0)", 0.0), ("y_(0)", 1e-200)]
    assert terms(q * 1e-200j) == [("x_(0)", 0j), ("y_(0)", 1e-400j)]


# ---- scalar sums ---------------------------------------------------------------------


@pytest.mark.parametrize("compute", [
    lambda p: p + 0,
    lambda p: 0 + p,
    lambda p: p - 0.0,
    lambda p: 0.0 + p,
    lambda p: p + (-0.0),
], ids=["p+0", "0+p", "p-0.0", "0.0+p", "p+(-0.0)"])
def test_adding_zero_copies_even_mixed_indices(nc, compute, warnings_of_polynomial):
    a, b, c = nc
    p = 2 * a + c
    assert terms(compute(p), indexed=True) == [("A(0)", 0, 2.0), ("C(0)", 1, 1.0)]
    # Zero entries are copied as they are.
    assert terms(compute(a * tiny_zero(b))) == [("A(0)B(0)", 0.0)]
    assert terms(compute(a - a)) == []
    assert warnings_of_polynomial == []


def test_adding_complex_zero_promotes_but_copies(nc):
    a, _, c = nc
    s = (2 * a + c) + 0j
    assert type(s) is ComplexCoefficientsNonCommutativePolynomial
    assert terms(s, indexed=True) == [("A(0)", 0, 2 + 0j), ("C(0)", 1, 1 + 0j)]


@pytest.mark.parametrize("compute", [
    lambda p: p + 2,
    lambda p: 2 + p,
    lambda p: p - 2.5,
    lambda p: 2.5 - p,
    lambda p: p + 1j,
    lambda p: 1j - p,
    lambda p: p * 1j + 2,
], ids=["p+2", "2+p", "p-2.5", "2.5-p", "p+1j", "1j-p", "complex-p+2"])
def test_non_zero_scalar_and_mixed_indices_is_ambiguous(nc, comm, compute):
    a, _, c = nc
    x, _, z = comm
    for p in (a + c, x + z):
        with pytest.raises(ValueError) as info:
            compute(p)
        assert str(info.value) == AMBIGUOUS_SCALAR


@pytest.mark.parametrize("scalar, text", [(2.5, "2.5"), (-3, "-3"), (1 + 2j, "1+2i"), (-0.5j, "0-0.5i"), (complex(-1.5, 0.0), "-1.5+0i")],
                         ids=["real", "negative", "complex", "imaginary", "complex-negative-real"])
def test_scalar_plus_zero_polynomial_lands_on_index_zero(comm, scalar, text, warnings_of_polynomial):
    _, _, z = comm
    zero = z - z  # the zero polynomial, whatever index its variables had
    result = zero + scalar
    assert terms(result, indexed=True) == [("1", 0, scalar)]
    assert [(r.levelno, r.getMessage()) for r in warnings_of_polynomial] == [
        (logging.WARNING, f"{text} was added to a zero polynomial, its moment matrix index has been set to 0.")]


def test_scalar_lands_on_identity_of_common_index():
    (a,) = generate_noncommutative_variables("A", 1, moment_matrix_id=3)
    p = a + 2.5
    assert terms(p, indexed=True) == [("I_3", 3, 2.5), ("A(0)", 3, 1.0)]
    assert terms(p - 2.5, indexed=True) == [("A(0)", 3, 1.0)]
    assert terms(p + (-2.5), indexed=True) == [("A(0)", 3, 1.0)]
    assert terms(-2.5 + p, indexed=True) == [("A(0)", 3, 1.0)]
    assert terms(p + 1, indexed=True) == [("I_3", 3, 3.5), ("A(0)", 3, 1.0)]
    assert terms(1 - p, indexed=True) == [("I_3", 3, -1.5), ("A(0)", 3, -1.0)]
    assert terms(p + 1j, indexed=True) == [("I_3", 3, 2.5 + 1j), ("A(0)", 3, 1 + 0j)]
    q = p * 1j
    assert terms(q - 2.5j, indexed=True) == [("A(0)", 3, 1j)]
    # A constant term of a complex polynomial vanishes only when both parts do.
    assert terms(q - 2.5, indexed=True) == [("I_3", 3, -2.5 + 2.5j), ("A(0)", 3, 1j)]


def _nc_operands():
    ops = generate_noncommutative_variables("A", 8, moment_matrix_id=2)
    identity = generate_noncommutative_variables("A", 0, moment_matrix_id=2, return_identity=True)[1]
    long_word = ops[0]
    for op in ops[1:7]:
        long_word = long_word * op  # 7 factors: a monomial stored out of line
    return ops, identity, long_word


# Every operand shape a scalar sum is built from: operators, short and long
# words, polynomials with and without a constant term (one that cancels),
# with terms inline and more than fit inline, real and complex.
SUM_OPERANDS = {
    "operator": lambda ops, one, w: ops[0],
    "word": lambda ops, one, w: ops[0] * ops[1].adjoint(),
    "long-word": lambda ops, one, w: w,
    "identity": lambda ops, one, w: one,
    "constant-first": lambda ops, one, w: 3 * one + 2 * ops[1],
    "cancelling-constant": lambda ops, one, w: -2 * one + ops[1],
    "no-constant": lambda ops, one, w: 2 * (ops[0] * ops[1]) + 3 * ops[2],
    "many-terms": lambda ops, one, w: 1.5 * one + sum((k * ops[k] for k in range(1, 6)), w),
    "many-terms-no-constant": lambda ops, one, w: sum((k * ops[k] for k in range(1, 6)), w),
    "complex": lambda ops, one, w: 1j * ops[0] + 2 * one,
    "complex-many-terms": lambda ops, one, w: sum((k * 1j * ops[k] for k in range(1, 6)), w),
}


@pytest.mark.parametrize("operand", SUM_OPERANDS.values(), ids=SUM_OPERANDS.keys())
@pytest.mark.parametrize("scalar", [2, -2.5, 2**63, True, 1 - 1j, -0.0], ids=repr)
def test_scalar_sums_agree_with_adding_the_constant_polynomial(operand, scalar):
    ops, one, long_word = _nc_operands()
    u = operand(ops, one, long_word)
    constant = scalar * one  # the same sum through polynomial addition
    if scalar == 0:  # the operand as it is, or negated
        for result in (u + scalar, scalar + u, u - scalar):
            assert terms(result, indexed=True) == terms(1 * u, indexed=True)
        assert terms(scalar - u, indexed=True) == terms(-1 * u, indexed=True)
        return
    assert terms(u + scalar, indexed=True) == terms(u + constant, indexed=True)
    assert terms(scalar + u, indexed=True) == terms(constant + u, indexed=True)
    assert terms(u - scalar, indexed=True) == terms(u - constant, indexed=True)
    assert terms(scalar - u, indexed=True) == terms(constant - u, indexed=True)


# ---- products -------------------------------------------------------------------------


def test_operator_times_polynomial_across_indices(nc, comm):
    a, _, c = nc
    x, _, z = comm
    cases = {
        # Operator or monomial on the left: the term products report the indices.
        "A*{C}": (lambda: a * (c * 1), "Cannot multiply operators from different parties: 0 and 1"),
        "AA*{C}": (lambda: (a * a) * (c * 1), "Cannot multiply monomials from different parties: 0 and 1"),
        "x*{z}": (lambda: x * (z * 1),
                  "Cannot multiply operator x_(0) with moment matrix index 0 with monomial z_(0) with moment matrix "
                  "index 1."),
        "xx*{z}": (lambda: (x * x) * (z * 1),
                   "Cannot multiply monomial x_(0)^2 with moment matrix index 0 with monomial z_(0) with moment "
                   "matrix index 1."),
        # Polynomial on the left: its common index is checked first.
        "{C}*A": (lambda: (c * 1) * a,
                  "Cannot multiply polynomial C(0) with monomials having moment matrix index 1 with operator A(0) "
                  "having moment matrix index 0."),
        "{2C}*AA": (lambda: (c * 2) * (a * a),
                    "Cannot multiply polynomial 2 * C(0) with monomials having moment matrix index 1 with operator "
                    "A(0)A(0) having moment matrix index 0."),
        "{z+1}*x": (lambda: (z + 1) * x,
                    "Cannot multiply polynomial 1 + z_(0) with monomials having moment matrix index 1 with operator "
                    "x_(0) having moment matrix index 0."),
        "{z}*xx": (lambda: (z * 1j) * (x * x),
                   "Cannot multiply polynomial 1i * z_(0) with monomials having moment matrix index 1 with operator "
                   "x_(0)^2 having moment matrix index 0."),
        "{A+C}*A": (lambda: (a + c) * a, MIXED_TIMES_OPERATOR),
        "{A+C}*AA": (lambda: (a + c) * (a * a), MIXED_TIMES_OPERATOR),
        "{x+z}*x": (lambda: (x + z) * x, MIXED_TIMES_OPERATOR),
        "{x+z}*z": (lambda: (x + z) * z, MIXED_TIMES_OPERATOR),
        # No check beforehand on the left: the first failing term product decides.
        "A*{A+C}": (lambda: a * (a + c), "Cannot multiply operators from different parties: 0 and 1"),
        "C*{A+C}": (lambda: c * (a + c), "Cannot multiply operators from different parties: 1 and 0"),
    }
    for name, (compute, message) in cases.items():
        with pytest.raises(ValueError) as info:
            compute()
        assert str(info.value) == message, name


def test_products_with_zero_polynomial(nc, comm):
    a, b, c = nc
    x, _, z = comm
    zero = a - a
    for product in (a * zero, zero * a, (a * b) * zero, zero * (a * b), zero * (a + c), (a + c) * zero,
                    zero * zero, zero * 1j * (a + b)):
        assert terms(product) == []
    zero_c = x - x
    for product in (x * zero_c, zero_c * z, (x + z) * zero_c, zero_c * (x + z)):
        assert terms(product) == []


def test_polynomial_products(nc, comm):
    a, b, _ = nc
    x, y, _ = comm
    p = a + 1
    assert terms(p * p) == [("I_0", 1.0), ("A(0)", 2.0), ("A(0)A(0)", 1.0)]
    assert terms((a + b) * (a - b)) == [("A(0)A(0)", 1.0), ("A(0)B(0)", -1.0), ("B(0)A(0)", 1.0),
                                        ("B(0)B(0)", -1.0)]
    assert terms((x + y) * (x - y)) == [("x_(0)^2", 1.0), ("y_(0)^2", -1.0)]
    assert terms(a * (a + 2 * b)) == [("A(0)A(0)", 1.0), ("A(0)B(0)", 2.0)]
    assert terms((a + 2 * b) * a) == [("A(0)A(0)", 1.0), ("B(0)A(0)", 2.0)]
    assert terms((a * b) * (a + b)) == [("A(0)B(0)A(0)", 1.0), ("A(0)B(0)B(0)", 1.0)]
    assert terms((a + b) * (a * b)) == [("A(0)A(0)B(0)", 1.0), ("B(0)A(0)B(0)", 1.0)]
    c = (x + 1j) * (x - 1j)
    assert type(c) is ComplexCoefficientsCommutativePolynomial
    assert terms(c) == [("1", 1 + 0j), ("x_(0)^2", 1 + 0j)]
    mixed = (x + 1) * (2j * y)
    assert type(mixed) is ComplexCoefficientsCommutativePolynomial
    assert terms(mixed) == [("x_(0)y_(0)", 2j), ("y_(0)", 2j)]


def test_polynomial_products_across_indices(nc, comm):
    a, b, c = nc
    x, y, z = comm
    different = ("Can't multiply polynomial {} with monomials having moment matrix index {} with polynomial {} with "
                 "\n                    monomials having moment matrix index {}")
    cases = {
        "mixed-left": (lambda: (a + c) * (a + 1), MIXED_TIMES_POLYNOMIAL),
        "mixed-right": (lambda: (a + 1) * (a + c), MIXED_TIMES_POLYNOMIAL),
        "mixed-both": (lambda: (x + z) * (x + z), MIXED_TIMES_POLYNOMIAL),
        "mixed-complex": (lambda: (x + z) * (x + 1j), MIXED_TIMES_POLYNOMIAL),
        "nc-indices": (lambda: (a + 1) * (2 * c), different.format("I + A(0)", 0, "2 * C(0)", 1)),
        "nc-reversed": (lambda: (2 * c) * (a + 1), different.format("2 * C(0)", 1, "I + A(0)", 0)),
        # The real left operand is promoted first, so its text is the complex one.
        "comm-indices": (lambda: (x - 1) * (z * 1j), different.format("- 1 + x_(0)", 0, "1i * z_(0)", 1)),
    }
    for name, (compute, message) in cases.items():
        with pytest.raises(ValueError) as info:
            compute()
        assert str(info.value) == message, name


def test_projector_products_accumulate_and_cancel():
    (p,) = generate_commutative_variables("p", 1, projector=True)
    (q,) = generate_noncommutative_variables("P", 1, projector=True)
    # p * (1 - p): both term products land on p; the sum cancels and the entry goes.
    assert terms(p * (1 - p)) == []
    assert terms((1 - p) * p) == []
    assert terms((1 - p) * (1 - p)) == [("1", 1.0), ("p_(0)", -1.0)]
    assert terms(q * (1 - q)) == []
    assert terms((1 - q) * q) == []
    assert terms((1 - q) * (1 - q)) == [("I_0", 1.0), ("P(0)", -1.0)]


def test_products_insert_zero_entries(nc, comm):
    a, b, _ = nc
    x, y, _ = comm
    # A new monomial is inserted with its coefficient even when that is zero.
    assert terms(a * tiny_zero(b)) == [("A(0)B(0)", 0.0)]
    assert terms(tiny_zero(b) * a) == [("B(0)A(0)", 0.0)]
    assert terms(tiny_zero(x) * (y + 1)) == [("x_(0)", 0.0), ("x_(0)y_(0)", 0.0)]


def test_product_accumulation_order():
    """Outer loop over the left operand, inner over the right, both ascending; d * c accumulated."""
    (x,) = generate_commutative_variables("x", 1)
    big = 1e16
    left = 1 + x + x ** 2
    right = 1 - big * x + big * x ** 2
    # x^2 collects, in this order: big (1 . x^2), -big (x . x), 1.0 (x^2 . 1). big - big cancels and
    # removes the entry; the last contribution inserts it again as 1.0. x^3 collects big then -big
    # and is removed for good.
    assert terms(left * right) == [("1", 1.0), ("x_(0)", 1.0 - big), ("x_(0)^2", 1.0), ("x_(0)^4", big)]
    # The other way round x^2 collects 1.0, -big, big: (1.0 - big) + big is 0.0 and the entry goes.
    assert (1.0 - big) + big == 0.0
    assert terms(right * left) == [("1", 1.0), ("x_(0)", 1.0 - big), ("x_(0)^4", big)]


def test_product_accumulation_order_noncommutative():
    (a,) = generate_noncommutative_variables("A", 1, projector=True)
    big = 1e16
    # A projector: I.A, A.I and A.A all give A, collecting big, -big (removed), then 1.0 (inserted again).
    left = big + a
    right = a - big
    assert terms(left * right) == [("I_0", -big * big), ("A(0)", 1.0)]
    # Polynomial times operator: A.I collects big, then A.A adds 1.0, which big absorbs.
    assert terms(left * a) == [("A(0)", big + 1.0)]
    assert terms(a * (a - 1)) == []


# ---- powers --------------------------------------------------------------------------


def test_powers(nc, comm):
    a, b, c = nc
    x, y, z = comm
    (w,) = generate_commutative_variables("w", 1, moment_matrix_id=2)
    assert terms((a + 1) ** 2) == [("I_0", 1.0), ("A(0)", 2.0), ("A(0)A(0)", 1.0)]
    assert terms((a + b) ** 2) == [("A(0)A(0)", 1.0), ("A(0)B(0)", 1.0), ("B(0)A(0)", 1.0), ("B(0)B(0)", 1.0)]
    assert terms((x + 1) ** 3) == [("1", 1.0), ("x_(0)", 3.0), ("x_(0)^2", 3.0), ("x_(0)^3", 1.0)]
    assert terms((x - y) ** 1) == [("x_(0)", 1.0), ("y_(0)", -1.0)]
    assert terms((1j * x) ** 2) == [("x_(0)^2", -1 + 0j)]
    assert terms((x + 1) ** 0) == [("1", 1.0)]
    assert terms((2 * w + 3) ** 0, indexed=True) == [("1", 2, 1.0)]
    assert terms((c * 1j) ** 0, indexed=True) == [("I_1", 1, 1 + 0j)]
    assert type((c * 1j) ** 0) is ComplexCoefficientsNonCommutativePolynomial
    assert type((x + 1) ** 2) is RealCoefficientsCommutativePolynomial


@pytest.mark.parametrize("exponent", [0, 1, 3, 255])
def test_power_of_zero_polynomial_is_zero(nc, comm, exponent):
    a, _, _ = nc
    x, _, _ = comm
    for zero in (a - a, x - x, (x - x) * 1j):
        assert terms(zero ** exponent) == []
        assert str(zero ** exponent) == "0"


@pytest.mark.parametrize("exponent", [0, 1, 2])
def test_power_of_mixed_indices_fails(nc, comm, exponent):
    a, _, c = nc
    x, _, z = comm
    for p in (a + c, x + z, (x + z) * 1j):
        with pytest.raises(ValueError) as info:
            p ** exponent
        assert str(info.value) == MIXED_POWER


def test_power_matches_repeated_product(comm):
    x, y, _ = comm
    p = 0.5 * x - 2 * y + 3
    assert terms(p ** 5) == terms(p * p * p * p * p)


# ---- larger commutative products -------------------------------------------------------

_X, _ONE = generate_commutative_variables("x", 2, return_identity=True)
_P = generate_commutative_variables("P", 2, projector=True)
_FACTORS = [*_X, _X[0].adjoint(), *_P]  # x and its conjugate are different variables
_TERM = st.tuples(st.sampled_from([1.0, -1.0, 2.0, 0.5, 3.0, 1e16, -1e16]),
                  st.lists(st.tuples(st.integers(0, len(_FACTORS) - 1), st.integers(1, 3)), max_size=3))


def _polynomial(spec, complex_part):
    out = 0
    for c, factors in spec:
        term = (c * (1 + 1j * complex_part) if complex_part else c) * _ONE
        for i, e in factors:
            term = term * _FACTORS[i] ** e
        out = out + term
    return out


def _folded(p, q):
    """Term products folded one by one: a new monomial is inserted even at zero, a sum that cancels is removed."""
    sums = {}
    for u, c in p.as_dict().items():
        for w, d in q.as_dict().items():
            key = str(u * w)
            if key not in sums:
                sums[key] = d * c
            elif sums[key] + d * c == 0:
                del sums[key]
            else:
                sums[key] = sums[key] + d * c
    return sums


@settings(max_examples=60, deadline=None)
@given(st.lists(_TERM, min_size=4, max_size=9), st.lists(_TERM, min_size=4, max_size=9), st.sampled_from([0.0, 0.5]))
def test_products_fold_term_products_in_order(left, right, complex_part):
    # Several products of few variables each: cancellations, 1e16 + 1 - 1e16, projectors, conjugates.
    p, q = _polynomial(left, complex_part), _polynomial(right, complex_part)
    if p.is_zero() or q.is_zero():
        return
    expected = _folded(p, q)
    product = p * q
    assert {str(k): v for k, v in product.as_dict().items()} == expected
    assert [str(k) for k in product.as_dict()] == sorted(expected, key=list(_ordered(p, q)).index)


def _ordered(p, q):
    """Every monomial of the product in the order the polynomial keeps: a sum of distinct monomials is ordered."""
    sums = [1.0 * (u * w) for u in p.as_dict() for w in q.as_dict()]
    while len(sums) > 1:  # pairwise, so that large products take n log n
        sums = [sums[i] + sums[i + 1] if i + 1 < len(sums) else sums[i] for i in range(0, len(sums), 2)]
    return [str(k) for k in sums[0].as_dict()]


# ---- many-term products on the general path -------------------------------------------

_NC = [*generate_noncommutative_variables("A", 3), *generate_noncommutative_variables("B", 2, projector=True)]
_NC_ONE = _NC[0] ** 0
_MANY = generate_commutative_variables("y", 40)  # past the packed path's variable count
_MANY_ONE = _MANY[0] ** 0
_WIDE = generate_commutative_variables("z", 200)  # enough distinct products to outgrow the hash table's cache


def _random_polynomial(rng, factors, one, n, lengths, exponent, complex_part):
    out = 0
    for _ in range(n):
        c = rng.choice([1.0, -1.0, 2.0, 0.5, 3.0, 1e16, -1e16])
        term = (c * (1 + 1j * complex_part) if complex_part else c) * one
        for _ in range(rng.randint(*lengths)):
            term = term * rng.choice(factors) ** rng.randint(1, exponent)
        out = out + term
    return out


@pytest.mark.parametrize("complex_part", [0.0, 0.5])
@pytest.mark.parametrize("factors, one, terms, lengths, exponent", [
    (_NC, _NC_ONE, 30, (0, 2), 1),  # words of up to 4 factors: every product stored inline
    (_NC, _NC_ONE, 30, (0, 3), 1),  # up to 6 factors: inline and heap products together
    (_MANY, _MANY_ONE, 30, (0, 2), 2),  # up to 4 variables: inline
    (_MANY, _MANY_ONE, 30, (0, 3), 3),  # up to 6 variables: inline and heap
    (_MANY, _MANY_ONE, 150, (2, 2), 1),  # thousands of distinct products of 2 to 4 variables
    (_WIDE, _MANY_ONE, 260, (2, 2), 1),  # 67,600 mostly distinct products: written down and sorted
    (_WIDE, _MANY_ONE, 260, (1, 2), 3),  # the same with powers
], ids=["words-inline", "words-mixed", "variables-inline", "variables-mixed", "variables-many", "variables-sorted",
        "variables-sorted-powers"])
@pytest.mark.parametrize("seed", range(3))
def test_many_term_products_fold_in_order(factors, one, terms, lengths, exponent, complex_part, seed):
    # Hundreds of distinct term products, with collisions and cancellations (1e16 + 1 - 1e16).
    rng = random.Random(seed)
    p = _random_polynomial(rng, factors, one, terms, lengths, exponent, complex_part)
    q = _random_polynomial(rng, factors, one, terms, lengths, exponent, complex_part)
    expected = _folded(p, q)
    assert len(expected) >= 100
    product = p * q
    assert {str(k): v for k, v in product.as_dict().items()} == expected
    position = {k: i for i, k in enumerate(_ordered(p, q))}
    assert [str(k) for k in product.as_dict()] == sorted(expected, key=position.__getitem__)
