"""Text forms: numbers, operators, monomials and polynomials of both flavours and coefficient kinds."""

import math

import pytest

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

DAGGER = "\u2020"
NAN = float("nan")
INF = math.inf

(A0, A1), I0 = generate_noncommutative_variables("A", 2, return_identity=True)
B0, B1 = generate_noncommutative_variables("B", 2)
I2 = generate_noncommutative_variables("A", 0, moment_matrix_id=2, return_identity=True)[1]
(x0, x1), ONE = generate_commutative_variables("x", 2, return_identity=True)
ONE_1 = generate_commutative_variables("x", 0, moment_matrix_id=1, return_identity=True)[1]


# ---- numbers -----------------------------------------------------------------

REAL_NUMBERS = [
    ("integer", 2.0, "2"),
    ("int_input", 7, "7"),
    ("half", 0.5, "0.5"),
    ("fraction", 123.456, "123.456"),
    ("hundred", 100.0, "100"),
    ("small_positional", 1e-7, "0.0000001"),
    ("small_digits", 1.5e-5, "0.000015"),
    ("ten_to_16", 1e16, "10000000000000000"),
    ("ten_to_21", 1e21, "1" + "0" * 21),
    ("shortest_not_exact", 2.0**70, "1180591620717411300000"),
    ("shortest_round_trip", 0.1 + 0.2, "0.30000000000000004"),
    ("third", 1 / 3, "0.3333333333333333"),
    ("smallest_subnormal", 5e-324, "0." + "0" * 323 + "5"),
    ("largest", 1.7976931348623157e308, "17976931348623157" + "0" * 292),
    ("inf", INF, "inf"),
    ("nan", NAN, "NaN"),
    ("negative_nan", -NAN, "NaN"),
]


@pytest.mark.parametrize("value, text", [r[1:] for r in REAL_NUMBERS], ids=[r[0] for r in REAL_NUMBERS])
def test_real_number_text(value, text):
    assert str(A0 * value) == f"{text} * A(0)"


COMPLEX_NUMBERS = [
    ("plain", 1 + 2j, "1+2i"),
    ("negative_imaginary", 1 - 2j, "1-2i"),
    ("negative_real", complex(-1.5, 0.5), "-1.5+0.5i"),
    ("both_negative", complex(-1, -1), "-1-1i"),
    ("positional", complex(1e21, 1e-7), "1" + "0" * 21 + "+0.0000001i"),
    ("shortest", complex(0.1 + 0.2, 3), "0.30000000000000004+3i"),
    ("nan_real", complex(NAN, 1), "NaN+1i"),
    ("nan_imaginary", complex(1, NAN), "1+NaNi"),
    ("nan_both", complex(NAN, NAN), "NaN+NaNi"),
    ("infinities", complex(INF, -INF), "inf-infi"),
    ("negative_infinities", complex(-INF, INF), "-inf+infi"),
]


@pytest.mark.parametrize("value, text", [r[1:] for r in COMPLEX_NUMBERS], ids=[r[0] for r in COMPLEX_NUMBERS])
def test_complex_number_text(value, text):
    assert str(A0 * value) == f"({text}) * A(0)"


def test_negative_zero():
    # A product that underflows keeps its zero entry, with the sign of zero.
    complex_zero = (A0 * complex(-1e-200, 0)) * 1e-200
    assert str(complex_zero) == "-0 * A(0)"
    real_zero = (A0 * -1e-200) * 1e-200
    # Real terms print the sign piece and then the magnitude.
    assert str(real_zero) == "0 * A(0)"


# ---- operators and monomials ---------------------------------------------------


@pytest.mark.parametrize(
    "compute, text",
    [
        (lambda: A0, "A(0)"),
        (lambda: generate_noncommutative_variables("x", 1, starting_index=12)[0].adjoint(), f"x(12)^{DAGGER}"),
        (lambda: generate_noncommutative_variables("\U0001F600", 1, starting_index=255)[0], "\U0001F600(255)"),
        (lambda: A0 * B1.adjoint() * A0, f"A(0)B(1)^{DAGGER}A(0)"),
        (lambda: I0, "I_0"),
        (lambda: generate_noncommutative_variables("A", 0, moment_matrix_id=255, return_identity=True)[1], "I_255"),
        (lambda: generate_noncommutative_variables("A", 1, moment_matrix_id=7, hermitian=True)[0], "A(0)"),
    ],
    ids=["operator", "adjoint", "astral_label", "word", "identity", "identity_255", "index_and_flags_hidden"],
)
def test_noncommutative_term_text(compute, text):
    term = compute()
    assert str(term) == text
    assert repr(term) == text


def nc_op(label, index, **kw):
    return generate_noncommutative_variables(label, 1, starting_index=index, **kw)[0]


def c_op(label, index):
    return generate_commutative_variables(label, 1, starting_index=index)[0]


def word_of(ops):
    w = ops[0] ** 1
    for op in ops[1:]:
        w = w * op
    return w


# Labels of every UTF-8 width (and a lone surrogate), indices and exponents
# of one to three digits, and words long enough to outgrow any short buffer.
@pytest.mark.parametrize(
    "compute, text",
    [
        (lambda: nc_op("\u00e9", 9), "\u00e9(9)"),
        (lambda: nc_op("\u4e2d", 10).adjoint(), f"\u4e2d(10)^{DAGGER}"),
        (lambda: nc_op("\ud800", 99).adjoint(), f"\ud800(99)^{DAGGER}"),
        (lambda: nc_op("A", 100) * nc_op("\U0001F600", 200, moment_matrix_id=0).adjoint(),
         f"A(100)\U0001F600(200)^{DAGGER}"),
        (lambda: nc_op("\U0001F600", 255).adjoint() ** 255, f"\U0001F600(255)^{DAGGER}" * 255),
        (lambda: word_of([nc_op("B", i) for i in range(120)]), "".join(f"B({i})" for i in range(120))),
        (lambda: c_op("\u4e2d", 100) ** 255, "\u4e2d_(100)^255"),
        (lambda: c_op("x", 7).adjoint() * c_op("x", 7) ** 10, "x_(7)^10x_(7)^*"),
        (lambda: c_op("\ud800", 0) ** 1, "\ud800_(0)"),
        (lambda: word_of([c_op("y", i) ** (1 + i % 2) for i in range(170)]),
         "".join(f"y_({i})" + "^2" * (i % 2) for i in range(170))),
        # The last ASCII label and the first that is not, alone and after
        # ASCII factors; an adjoint mark after ASCII factors.
        (lambda: nc_op("\x7f", 255), "\x7f(255)"),
        (lambda: nc_op("\x80", 0), "\x80(0)"),
        (lambda: nc_op("\x7f", 255) * nc_op("\x80", 0), "\x7f(255)\x80(0)"),
        (lambda: nc_op("A", 1) * nc_op("B", 22) * nc_op("C", 3).adjoint(), f"A(1)B(22)C(3)^{DAGGER}"),
        (lambda: c_op("\x7f", 255), "\x7f_(255)"),
        (lambda: c_op("\x80", 5) * c_op("\x7f", 255), "\x80_(5)\x7f_(255)"),
        (lambda: c_op("\x7f", 0).adjoint(), "\x7f_(0)^*"),
    ],
    ids=["two_byte_label", "three_byte_label_adjoint", "lone_surrogate", "four_byte_label", "longest_word",
         "long_ascii_word", "commutative_exponent_255", "commutative_conjugate", "commutative_surrogate",
         "commutative_long", "last_ascii_label", "first_two_byte_label", "ascii_then_two_byte",
         "ascii_then_adjoint", "commutative_last_ascii_label", "commutative_two_byte_then_ascii",
         "commutative_ascii_conjugate"],
)
def test_term_text_pieces(compute, text):
    term = compute()
    assert str(term) == text
    assert repr(term) == text


# A word's text is written as if every factor were a plain ASCII one, and
# the labels and adjoint marks are checked after the last: words of lengths
# around the steps of that loop and around the limit of the buffer on the
# stack (78 factors; 79 take the other path), plain or with one factor that
# is not, first or last. Labels just past ASCII fit a byte, a four-byte one
# spills over the parenthesis.
UNUSUAL_FACTORS = [(None, "first")] + [
    (unusual, position) for unusual in ["\x80", "\u00ff", "\U0001F600", "adjoint"] for position in ["first", "last"]
]


@pytest.mark.parametrize("length", [1, 2, 3, 4, 5, 8, 9, 78, 79])
@pytest.mark.parametrize("unusual, position", UNUSUAL_FACTORS)
def test_word_text_around_the_ascii_path(length, unusual, position):
    factors = [("A", (37 * k + 5) % 256, False) for k in range(length)]
    if unusual is not None:
        k = 0 if position == "first" else length - 1
        label, index, _ = factors[k]
        factors[k] = (label, index, True) if unusual == "adjoint" else (unusual, index, False)
    ops = [nc_op(label, index).adjoint() if adjoint else nc_op(label, index) for label, index, adjoint in factors]
    text = "".join(f"{label}({index})" + (f"^{DAGGER}" if adjoint else "") for label, index, adjoint in factors)
    assert str(word_of(ops)) == text


# ---- noncommutative polynomials, real coefficients ---------------------------

REAL_NC = [
    ("zero", lambda: A0 - A0, "0"),
    ("zero_entry", lambda: (A0 * 1e-200) * 1e-200, "0 * A(0)"),
    ("unit", lambda: A0 + 0 * A1, "A(0)"),
    ("two_terms", lambda: A0 - 2 * A1, "A(0) - 2 * A(1)"),
    ("plus", lambda: A0 + A1, "A(0) + A(1)"),
    ("first_negative_unit", lambda: -A0, "-A(0)"),
    ("first_negative", lambda: -2 * A0 + A1, "-2 * A(0) + A(1)"),
    ("later_negative_unit", lambda: -A0 - A1, "-A(0) - A(1)"),
    ("identity_negative", lambda: 0.5 * (A0 * A1) - I0, "-I + 0.5 * A(0)A(1)"),
    ("constant", lambda: 3 * I0, "3 * I"),
    ("constant_one", lambda: 1 * I0, "I"),
    ("identity_of_other_index", lambda: 2 * I2 + A0, "2 * I + A(0)"),
    ("large", lambda: 1e21 * A0, "1" + "0" * 21 + " * A(0)"),
    ("words", lambda: 2 * A0.adjoint() * A1 + A1 * A0, f"2 * A(0)^{DAGGER}A(1) + A(1)A(0)"),
    ("mixed_indices", lambda: A0 + generate_noncommutative_variables("C", 1, moment_matrix_id=1)[0], "A(0) + C(0)"),
    ("first_nan", lambda: NAN * A0 + A1, "NaN * A(0) + A(1)"),
    ("later_nan", lambda: A0 + NAN * A1, "A(0) + NaN * A(1)"),
    ("later_negative_nan", lambda: A0 - NAN * A1, "A(0) + NaN * A(1)"),
    ("infinities", lambda: -INF * A0 + INF * A1 - INF * B0, "-inf * A(0) - inf * B(0) + inf * A(1)"),
]


@pytest.mark.parametrize("compute, text", [r[1:] for r in REAL_NC], ids=[r[0] for r in REAL_NC])
def test_real_noncommutative_polynomial_text(compute, text):
    p = compute()
    assert type(p) is RealCoefficientsNonCommutativePolynomial
    assert str(p) == text
    assert repr(p) == text


# ---- noncommutative polynomials, complex coefficients ------------------------

COMPLEX_NC = [
    ("zero", lambda: 1j * A0 - 1j * A0, "0"),
    ("unit", lambda: complex(1, 0) * A0, "A(0)"),
    ("negative_unit", lambda: complex(-1, 0) * A0, "- A(0)"),
    ("negative_real", lambda: complex(-2, 0) * A0, "- 2 * A(0)"),
    ("negative_real_signed_zero", lambda: complex(-2, -0.0) * A0, "- 2 * A(0)"),
    ("imaginary", lambda: 1j * A0, "1i * A(0)"),
    ("imaginary_fraction", lambda: 2.5j * A0, "2.5i * A(0)"),
    ("negative_imaginary", lambda: -1j * A0, "- 1i * A(0)"),
    ("negative_imaginary_signed_zero", lambda: complex(-0.0, -1) * A0, "- 1i * A(0)"),
    ("full", lambda: (1 + 2j) * A0, "(1+2i) * A(0)"),
    ("both_negative_is_positive", lambda: complex(-1, -1) * A0, "(-1-1i) * A(0)"),
    ("later_terms", lambda: 1j * A0 - 2 * A1 + complex(-1, -1) * B0 - 1j * B1,
     "1i * A(0) + (-1-1i) * B(0) - 2 * A(1) - 1i * B(1)"),
    ("later_unit", lambda: 1j * A0 + A1 - A0 * A1, "1i * A(0) - A(0)A(1) + A(1)"),
    ("identity", lambda: complex(1, 0) * I0 + 1j * A0, "I + 1i * A(0)"),
    ("identity_negative", lambda: complex(-1, 0) * I0, "- I"),
    ("identity_full", lambda: (2 + 3j) * I2, "(2+3i) * I"),
    ("identity_imaginary", lambda: 1j * I0, "1i * I"),
    ("nan_real_part", lambda: complex(NAN, 0) * A0, "NaN * A(0)"),
    ("nan_imaginary_part", lambda: complex(0, NAN) * A0, "NaNi * A(0)"),
    ("nan_with_imaginary", lambda: complex(NAN, 1) * A0, "(NaN+1i) * A(0)"),
    ("promoted_real", lambda: 2 * A0 + 0j, "2 * A(0)"),
]


@pytest.mark.parametrize("compute, text", [r[1:] for r in COMPLEX_NC], ids=[r[0] for r in COMPLEX_NC])
def test_complex_noncommutative_polynomial_text(compute, text):
    p = compute()
    assert type(p) is ComplexCoefficientsNonCommutativePolynomial
    assert str(p) == text
    assert repr(p) == text


def test_first_negative_sign_piece_depends_on_coefficient_kind():
    assert str(-2 * A0) == "-2 * A(0)"
    assert str(complex(-2, 0) * A0) == "- 2 * A(0)"
    assert str(-A0 + A1) == "-A(0) + A(1)"
    assert str(complex(-1, 0) * A0 + A1) == "- A(0) + A(1)"


# ---- commutative polynomials ---------------------------------------------------

REAL_C = [
    ("zero", lambda: x0 - x0, "0"),
    ("constant_first", lambda: x0 + 3 * ONE, "3 + x_(0)"),
    ("constant_one_bare", lambda: ONE + x0, "1 + x_(0)"),
    ("constant_alone", lambda: 1 * ONE, "1"),
    ("negative_constant", lambda: x0 - ONE, "-1 + x_(0)"),
    ("negative_constant_alone", lambda: -2.5 * ONE, "-2.5"),
    ("two_identities", lambda: ONE - 2 * ONE_1, "1 - 2"),
    ("later_nan_constant", lambda: ONE + NAN * ONE_1, "1 + NaN"),
    ("scaled_variable", lambda: 2 * x0 - x1, "2 * x_(0) - x_(1)"),
    ("negative_unit_variable", lambda: -x0, "-x_(0)"),
]


@pytest.mark.parametrize("compute, text", [r[1:] for r in REAL_C], ids=[r[0] for r in REAL_C])
def test_real_commutative_polynomial_text(compute, text):
    p = compute()
    assert type(p) is RealCoefficientsCommutativePolynomial
    assert str(p) == text


COMPLEX_C = [
    ("imaginary_constant", lambda: x0 + 1j * ONE, "1i + x_(0)"),
    ("negative_imaginary_constant", lambda: x0 - 1j * ONE, "- 1i + x_(0)"),
    ("full_constant_no_parentheses", lambda: x0 + (1 + 2j) * ONE, "1+2i + x_(0)"),
    ("both_negative_constant", lambda: x0 + complex(-1, -1) * ONE, "-1-1i + x_(0)"),
    ("unit_constant", lambda: x0 + complex(1, 0) * ONE, "1 + x_(0)"),
    ("negative_unit_constant", lambda: x0 - complex(1, 0) * ONE, "- 1 + x_(0)"),
    ("nan_constant", lambda: complex(NAN, 1) * ONE, "NaN+1i"),
    ("signed_zero_real_part", lambda: complex(-0.0, -2) * ONE, "- 2i"),
    ("later_full_constant", lambda: complex(1, 0) * ONE + (2 + 3j) * ONE_1, "1 + 2+3i"),
    ("variable_keeps_parentheses", lambda: (1 + 2j) * x0, "(1+2i) * x_(0)"),
    ("variable_imaginary", lambda: 1j * x0 - 1j * x1, "1i * x_(0) - 1i * x_(1)"),
]


@pytest.mark.parametrize("compute, text", [r[1:] for r in COMPLEX_C], ids=[r[0] for r in COMPLEX_C])
def test_complex_commutative_polynomial_text(compute, text):
    p = compute()
    assert type(p) is ComplexCoefficientsCommutativePolynomial
    assert str(p) == text
