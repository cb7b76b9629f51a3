"""Noncommutative operators and monomials: generation, products, powers, adjoints, hashes, lengths."""

import pytest

from zerandol.polynomials.noncommutative_polynomials import (
    NonCommutativeMonomial,
    NonCommutativeOperator,
    generate_noncommutative_variables as gen,
)

DAGGER = "\u2020"
TOO_LONG = "Cannot build a monomial of {} factors: a noncommutative monomial holds at most 255 factors."


def op(label="A", index=0, mid=0, **flags):
    return gen(label, 1, starting_index=index, moment_matrix_id=mid, **flags)[0]


def identity(mid=0):
    return gen("A", 0, moment_matrix_id=mid, return_identity=True)[1]


A0, A1 = gen("A", 2)
B0 = op("B")
H0, H1 = gen("H", 2, hermitian=True)
P0, P1 = gen("P", 2, projector=True)
P0_HERMITIAN = op("P", hermitian=True)  # same label and index as P0, not a projector
C1 = op("C", mid=1)
P0_MID1 = op("P", mid=1, projector=True)
X3 = op("X", mid=3)
Y200 = op("Y", mid=200)
I0, I1, I2, I3 = (identity(k) for k in range(4))


# ---- generation --------------------------------------------------------------


def test_default_generation():
    ops = gen("A", 3)
    assert isinstance(ops, list)
    assert [type(o) for o in ops] == [NonCommutativeOperator] * 3
    assert [str(o) for o in ops] == ["A(0)", "A(1)", "A(2)"]
    assert [o.moment_matrix_id for o in ops] == [0, 0, 0]
    # Neither hermitian nor adjoint: the adjoint is a different operator.
    assert [str(o.adjoint()) for o in ops] == [f"A(0)^{DAGGER}", f"A(1)^{DAGGER}", f"A(2)^{DAGGER}"]


@pytest.mark.parametrize(
    "args, kwargs, texts, mid",
    [
        (("B", 2), {"starting_index": 5}, ["B(5)", "B(6)"], 0),
        (("B", 2), {"moment_matrix_id": 3}, ["B(0)", "B(1)"], 3),
        ((), {"label": "x", "number": 1, "starting_index": 12}, ["x(12)"], 0),
        (("\u0141", 1), {}, ["\u0141(0)"], 0),
        (("\U0001F600", 1), {"moment_matrix_id": 255}, ["\U0001F600(0)"], 255),
        (("A", 0), {}, [], None),
        (("A", 1), {"starting_index": 255}, ["A(255)"], 0),
        (("A", 0), {"starting_index": 255}, [], None),
    ],
    ids=["starting_index", "moment_matrix_id", "keywords", "non_ascii_label", "astral_label_mid_255", "none",
         "last_index", "none_from_255"],
)
def test_generation_arguments(args, kwargs, texts, mid):
    ops = gen(*args, **kwargs)
    assert [str(o) for o in ops] == texts
    assert all(o.moment_matrix_id == mid for o in ops)


def test_generation_up_to_index_255():
    ops = gen("A", 255, starting_index=1)
    assert len(ops) == 255
    assert str(ops[0]) == "A(1)"
    assert str(ops[-1]) == "A(255)"


@pytest.mark.parametrize(
    "mid, number, texts", [(0, 0, []), (3, 2, ["A(0)", "A(1)"])], ids=["empty_list", "index_3"]
)
def test_return_identity(mid, number, texts):
    result = gen("A", number, moment_matrix_id=mid, return_identity=True)
    assert isinstance(result, tuple) and len(result) == 2
    ops, unit = result
    assert [str(o) for o in ops] == texts
    assert type(unit) is NonCommutativeMonomial
    assert str(unit) == f"I_{mid}"
    assert unit.moment_matrix_id == mid
    assert len(unit) == 0


def test_return_identity_false_gives_the_list():
    assert isinstance(gen("A", 1, return_identity=False), list)


@pytest.mark.parametrize(
    "flags, adjoint_text, square_text",
    [
        ({}, f"A(0)^{DAGGER}", "A(0)A(0)"),
        ({"hermitian": True}, "A(0)", "A(0)A(0)"),
        ({"hermitian": False, "projector": False}, f"A(0)^{DAGGER}", "A(0)A(0)"),
        ({"projector": True}, "A(0)", "A(0)"),
        ({"projector": True, "hermitian": False}, "A(0)", "A(0)"),
    ],
    ids=["plain", "hermitian", "explicit_false", "projector", "projector_implies_hermitian"],
)
def test_flags(flags, adjoint_text, square_text):
    a = op("A", **flags)
    assert str(a.adjoint()) == adjoint_text
    assert str(a * a) == square_text


def test_numpy_bools_are_flags():
    np = pytest.importorskip("numpy")
    assert str(op("A", hermitian=np.True_).adjoint()) == "A(0)"
    assert str(op("A", hermitian=np.False_).adjoint()) == f"A(0)^{DAGGER}"
    p = op("P", projector=np.bool_(True))
    assert len(p * p) == 1
    ops, unit = gen("A", 1, return_identity=np.True_)
    assert str(unit) == "I_0"


def test_numpy_integers_are_integers():
    np = pytest.importorskip("numpy")
    ops = gen("A", np.int64(2), starting_index=np.uint8(4), moment_matrix_id=np.int32(1))
    assert [str(o) for o in ops] == ["A(4)", "A(5)"]
    assert ops[0].moment_matrix_id == 1


def test_numpy_integer_is_not_a_flag():
    np = pytest.importorskip("numpy")
    with pytest.raises(TypeError, match=r"^argument 'hermitian'"):
        gen("A", 1, hermitian=np.int64(1))


@pytest.mark.parametrize(
    "number, start", [(255, 2), (2, 255), (255, 255), (200, 100)], ids=["255_from_2", "2_from_255", "max", "mid"]
)
def test_index_range_past_255_is_refused(number, start):
    # The indices are 8-bit: no silent wrap-around, no shortened list.
    with pytest.raises(OverflowError, match="exceeds 255"):
        gen("A", number, starting_index=start)


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((), {}, "generate_noncommutative_variables() missing 2 required positional arguments: 'label' and 'number'"),
        (("A",), {}, "generate_noncommutative_variables() missing 1 required positional argument: 'number'"),
        (("A", 1, 0), {}, "generate_noncommutative_variables() takes 2 positional arguments but 3 were given"),
        (("A", 1), {"real": True}, "generate_noncommutative_variables() got an unexpected keyword argument 'real'"),
        (("A", 1), {"label": "B"}, "generate_noncommutative_variables() got multiple values for argument 'label'"),
    ],
    ids=["nothing", "missing_number", "positional_flag", "unexpected", "duplicate"],
)
def test_generation_call_errors(args, kwargs, message):
    with pytest.raises(TypeError) as info:
        gen(*args, **kwargs)
    assert str(info.value) == message


def test_each_call_creates_fresh_equal_operators():
    first, second = gen("A", 1)[0], gen("A", 1)[0]
    assert first is not second
    assert str(first) == str(second)
    assert hash(first) == hash(second)
    # Equal operators collapse into one term of a sum.
    assert [(str(k), v) for k, v in (first + second).as_dict().items()] == [("A(0)", 2.0)]


# ---- products ----------------------------------------------------------------

PRODUCTS = [
    ("op_op", lambda: A0 * A1, "A(0)A(1)", 2, 0),
    ("op_itself", lambda: A0 * A0, "A(0)A(0)", 2, 0),
    ("op_its_adjoint", lambda: A0 * A0.adjoint(), f"A(0)A(0)^{DAGGER}", 2, 0),
    ("projector_pair", lambda: P0 * P0, "P(0)", 1, 0),
    ("projectors_other_index", lambda: P0 * P1, "P(0)P(1)", 2, 0),
    ("projector_and_hermitian_lookalike", lambda: P0 * P0_HERMITIAN, "P(0)P(0)", 2, 0),
    ("projector_adjoint_pairs", lambda: P0.adjoint() * P0, "P(0)", 1, 0),
    ("op_mono_collapse", lambda: P0 * (P0 * A0), "P(0)A(0)", 2, 0),
    ("mono_op_collapse", lambda: (A0 * P0) * P0, "A(0)P(0)", 2, 0),
    ("mono_mono_collapse", lambda: (A0 * P0) * (P0 * B0), "A(0)P(0)B(0)", 3, 0),
    ("no_collapse_inside", lambda: (P0 * A0) * (P0 * A0), "P(0)A(0)P(0)A(0)", 4, 0),
    ("op_mono", lambda: A1 * (A0 * B0), "A(1)A(0)B(0)", 3, 0),
    ("mono_op", lambda: (A0 * B0) * A1, "A(0)B(0)A(1)", 3, 0),
    ("mono_mono", lambda: (A0 * B0) * (B0 * A0), "A(0)B(0)B(0)A(0)", 4, 0),
    ("identity_op", lambda: I0 * A0, "A(0)", 1, 0),
    ("op_identity", lambda: A0 * I0, "A(0)", 1, 0),
    ("identity_mono", lambda: I0 * (A0 * B0), "A(0)B(0)", 2, 0),
    ("mono_identity", lambda: (A0 * B0) * I0, "A(0)B(0)", 2, 0),
    ("identity_identity", lambda: I2 * I2, "I_2", 0, 2),
    ("identity_op_index_3", lambda: I3 * X3, "X(0)", 1, 3),
    ("index_3_kept", lambda: (X3 * X3) * X3.adjoint(), f"X(0)X(0)X(0)^{DAGGER}", 3, 3),
]


@pytest.mark.parametrize("compute, text, length, mid", [p[1:] for p in PRODUCTS], ids=[p[0] for p in PRODUCTS])
def test_products(compute, text, length, mid):
    result = compute()
    assert type(result) is NonCommutativeMonomial
    assert str(result) == text
    assert len(result) == length
    assert result.moment_matrix_id == mid


PRODUCT_ERRORS = [
    ("op_op", lambda: A0 * C1, "Cannot multiply operators from different parties: 0 and 1"),
    ("op_op_reversed", lambda: C1 * A0, "Cannot multiply operators from different parties: 1 and 0"),
    ("wide_indices", lambda: X3 * Y200, "Cannot multiply operators from different parties: 3 and 200"),
    ("projector_pair_other_index", lambda: P0 * P0_MID1, "Cannot multiply operators from different parties: 0 and 1"),
    ("identity_op", lambda: I1 * A0, "Cannot multiply operators from different parties: 1 and 0"),
    ("op_identity", lambda: A0 * I1, "Cannot multiply operators from different parties: 0 and 1"),
    ("mono_op", lambda: (A0 * A0) * C1, "Cannot multiply operators from different parties: 0 and 1"),
    ("op_mono", lambda: C1 * (A0 * A0), "Cannot multiply operators from different parties: 1 and 0"),
    ("mono_mono", lambda: (A0 * A0) * (C1 * C1), "Cannot multiply monomials from different parties: 0 and 1"),
    ("identity_identity", lambda: I0 * I1,
     "Cannot multiply monomials from different moment matrix indices: 0 and 1"),
    ("mono_identity", lambda: (A0 * A0) * I1,
     "Cannot multiply monomials from different moment matrix indices: 0 and 1"),
    ("identity_mono", lambda: I1 * (A0 * A0),
     "Cannot multiply monomials from different moment matrix indices: 1 and 0"),
]


@pytest.mark.parametrize("compute, message", [p[1:] for p in PRODUCT_ERRORS], ids=[p[0] for p in PRODUCT_ERRORS])
def test_product_errors(compute, message):
    with pytest.raises(ValueError) as info:
        compute()
    assert str(info.value) == message


# ---- powers ------------------------------------------------------------------

POWERS = [
    ("op_0", lambda: A0**0, "I_0", 0, 0),
    ("op_index_2_0", lambda: op("A", mid=2) ** 0, "I_2", 0, 2),
    ("op_1", lambda: A0**1, "A(0)", 1, 0),
    ("op_3", lambda: A0**3, "A(0)A(0)A(0)", 3, 0),
    ("adjoint_2", lambda: A0.adjoint() ** 2, f"A(0)^{DAGGER}A(0)^{DAGGER}", 2, 0),
    ("projector_5", lambda: P0**5, "P(0)", 1, 0),
    ("projector_0", lambda: P0**0, "I_0", 0, 0),
    ("mono_0", lambda: (A0 * B0) ** 0, "I_0", 0, 0),
    ("mono_1", lambda: (A0 * B0) ** 1, "A(0)B(0)", 2, 0),
    ("mono_3", lambda: (A0 * B0) ** 3, "A(0)B(0)A(0)B(0)A(0)B(0)", 6, 0),
    ("mono_projector_junctions", lambda: (P0 * A0 * P0) ** 2, "P(0)A(0)P(0)A(0)P(0)", 5, 0),
    ("identity", lambda: I3**4, "I_3", 0, 3),
    ("index_3", lambda: (X3 * X3) ** 2, "X(0)X(0)X(0)X(0)", 4, 3),
    ("modulo_none", lambda: pow(A0, 2, None), "A(0)A(0)", 2, 0),
    ("mono_modulo_none", lambda: pow(A0 * B0, 1, None), "A(0)B(0)", 2, 0),
]


@pytest.mark.parametrize("compute, text, length, mid", [p[1:] for p in POWERS], ids=[p[0] for p in POWERS])
def test_powers(compute, text, length, mid):
    result = compute()
    assert type(result) is NonCommutativeMonomial
    assert str(result) == text
    assert len(result) == length
    assert result.moment_matrix_id == mid


BAD_POWERS = [
    ("exponent_256", lambda t: t**256),
    ("exponent_negative", lambda t: t**-1),
    ("exponent_float", lambda t: t**2.0),
    ("exponent_str", lambda t: t ** "2"),
    ("exponent_none", lambda t: t**None),
    ("exponent_operator", lambda t: t**A0),
    ("modulo", lambda t: pow(t, 2, 5)),
    ("reflected", lambda t: 2**t),
]


@pytest.mark.parametrize("term", [A0, A0 * B0], ids=["operator", "monomial"])
@pytest.mark.parametrize("compute", [b[1] for b in BAD_POWERS], ids=[b[0] for b in BAD_POWERS])
def test_bad_powers_are_not_implemented(term, compute):
    with pytest.raises(TypeError, match=r"^unsupported operand type\(s\) for \*\* or pow\(\)"):
        compute(term)


# ---- the 255-factor limit ----------------------------------------------------

W255 = A0**255

LONG_WORDS = [
    ("op_power", lambda: A0**255, 255),
    ("mono_mono", lambda: (A0**200) * (A0**55), 255),
    ("mono_power", lambda: (A0 * A1 * B0) ** 85, 255),
    ("op_mono", lambda: A1 * A0**254, 255),
    ("mono_op", lambda: A0**254 * A1, 255),
    ("collapse_at_limit", lambda: (A0**254 * P0) * P0, 255),
    ("identity_at_limit", lambda: W255 * I0, 255),
]


@pytest.mark.parametrize("compute, length", [w[1:] for w in LONG_WORDS], ids=[w[0] for w in LONG_WORDS])
def test_words_of_255_factors(compute, length):
    assert len(compute()) == length


TOO_LONG_WORDS = [
    ("mono_op", lambda: W255 * A0, 256),
    ("op_mono", lambda: A0 * W255, 256),
    ("mono_mono", lambda: (A0**200) * (A0**100), 300),
    ("mono_mono_max", lambda: W255 * W255, 510),
    ("mono_power", lambda: (A0 * A1) ** 128, 256),
    ("mono_power_odd", lambda: (A0 * A1 * B0) ** 100, 300),
]


@pytest.mark.parametrize("compute, factors", [w[1:] for w in TOO_LONG_WORDS], ids=[w[0] for w in TOO_LONG_WORDS])
def test_words_past_255_factors_are_refused(compute, factors):
    with pytest.raises(ValueError) as info:
        compute()
    assert str(info.value) == TOO_LONG.format(factors)


# ---- adjoints ----------------------------------------------------------------

ADJOINTS = [
    ("op", lambda: A0.adjoint(), NonCommutativeOperator, f"A(0)^{DAGGER}", 0),
    ("op_twice", lambda: A0.adjoint().adjoint(), NonCommutativeOperator, "A(0)", 0),
    ("hermitian", lambda: H0.adjoint(), NonCommutativeOperator, "H(0)", 0),
    ("projector", lambda: P0.adjoint(), NonCommutativeOperator, "P(0)", 0),
    ("op_index_3", lambda: X3.adjoint(), NonCommutativeOperator, f"X(0)^{DAGGER}", 3),
    ("hermitian_word", lambda: (H0 * H1).adjoint(), NonCommutativeMonomial, "H(1)H(0)", 0),
    ("plain_word", lambda: (A0 * A1).adjoint(), NonCommutativeMonomial, f"A(1)^{DAGGER}A(0)^{DAGGER}", 0),
    ("self_adjoint_word", lambda: (A0 * A0.adjoint()).adjoint(), NonCommutativeMonomial, f"A(0)A(0)^{DAGGER}", 0),
    ("word_twice", lambda: (A0 * B0.adjoint() * H0).adjoint().adjoint(), NonCommutativeMonomial,
     f"A(0)B(0)^{DAGGER}H(0)", 0),
    ("identity", lambda: I3.adjoint(), NonCommutativeMonomial, "I_3", 3),
    ("word_index_3", lambda: (X3 * X3.adjoint() * X3).adjoint(), NonCommutativeMonomial,
     f"X(0)^{DAGGER}X(0)X(0)^{DAGGER}", 3),
    # The adjoint of a projector is still a projector: it pairs at a junction.
    ("projector_in_word", lambda: (P0 * A0).adjoint() * P0, NonCommutativeMonomial, f"A(0)^{DAGGER}P(0)", 0),
]


@pytest.mark.parametrize("compute, cls, text, mid", [a[1:] for a in ADJOINTS], ids=[a[0] for a in ADJOINTS])
def test_adjoints(compute, cls, text, mid):
    result = compute()
    assert type(result) is cls
    assert str(result) == text
    assert result.moment_matrix_id == mid


# ---- hashes ------------------------------------------------------------------

K = 0xF1357AEA2E62A9C5
MASK = (1 << 64) - 1


def hash_step(values):
    h = 0
    for v in values:
        h = ((h + v) * K) & MASK
    h = ((h << 26) | (h >> 38)) & MASK
    if h >= 1 << 63:
        h -= 1 << 64
    return -2 if h == -1 else h


def op_fields(index, label, adjoint, mid):
    return [index, ord(label) & 0xFF, adjoint, mid]


def word_fields(factors, mid):
    # factors: (index, label, is_adjoint, hermitian, projector)
    out = []
    for index, label, adjoint, hermitian, projector in factors:
        out += [index, ord(label) & 0xFF, adjoint, hermitian, projector]
    return out + [mid]


HASHES = [
    ("op", lambda: A0, op_fields(0, "A", 0, 0)),
    ("op_adjoint", lambda: A1.adjoint(), op_fields(1, "A", 1, 0)),
    ("op_flags_ignored", lambda: P1, op_fields(1, "P", 0, 0)),
    ("op_index_3", lambda: op("X", 7, mid=3), op_fields(7, "X", 0, 3)),
    ("op_high_label_bits", lambda: op("\u0141"), op_fields(0, "A", 0, 0)),
    ("one_factor_word", lambda: A1.adjoint() ** 1, op_fields(1, "A", 1, 0)),
    ("one_factor_projector_word", lambda: P0 * P0, op_fields(0, "P", 0, 0)),
    ("identity_0", lambda: I0, [0]),
    ("identity_3", lambda: I3, [3]),
    ("word", lambda: A0 * B0.adjoint(), word_fields([(0, "A", 0, 0, 0), (0, "B", 1, 0, 0)], 0)),
    ("word_flags", lambda: H1 * P0, word_fields([(1, "H", 0, 1, 0), (0, "P", 0, 1, 1)], 0)),
    ("word_index_3", lambda: X3 * X3, word_fields([(0, "X", 0, 0, 0)] * 2, 3)),
]


@pytest.mark.parametrize("compute, fields", [h[1:] for h in HASHES], ids=[h[0] for h in HASHES])
def test_hash_values(compute, fields):
    assert hash(compute()) == hash_step(fields)


def test_one_factor_monomial_hashes_like_its_operator():
    for operator in (A0, A1.adjoint(), H0, P1, X3):
        assert hash(operator**1) == hash(operator)
        assert hash(operator * identity(operator.moment_matrix_id)) == hash(operator)


def test_identities_of_different_indices_hash_differently():
    assert len({hash(identity(k)) for k in range(256)}) == 256
    assert hash(A0**0) == hash(I0)


def test_labels_equal_in_low_bits_hash_alike_but_differ():
    a, l_stroke = op("A"), op("\u0141")
    assert hash(a) == hash(l_stroke)
    assert str(a) != str(l_stroke)
    # Distinct monomials stay separate terms of a sum, the lower code point
    # first. (as_dict cannot show this: a Python dict merges keys whose hashes
    # collide, since == on monomials builds an always-true constraint.)
    assert str(l_stroke + 2 * a) == "2 * A(0) + \u0141(0)"


def test_flags_separate_multi_factor_words_only():
    plain, herm = op("A"), op("A", hermitian=True)
    assert hash(plain) == hash(herm)
    assert hash(plain * plain) != hash(herm * herm)


# ---- lengths, members, docstrings -------------------------------------------

@pytest.mark.parametrize(
    "compute, length",
    [(lambda: I0, 0), (lambda: A0 * A1, 2), (lambda: P0 * P0, 1), (lambda: A0**255, 255)],
    ids=["identity", "two", "collapsed", "max"],
)
def test_len_is_the_number_of_factors(compute, length):
    assert len(compute()) == length


@pytest.mark.parametrize("term", [A0, A0 * B0, I0], ids=["operator", "monomial", "identity"])
def test_terms_are_immutable(term):
    with pytest.raises(AttributeError):
        term.moment_matrix_id = 5
    with pytest.raises(AttributeError):
        term.label = "B"
    assert term.moment_matrix_id == 0


def test_repr_is_str():
    for term in (A0, A1.adjoint(), A0 * B0.adjoint(), I3):
        assert repr(term) == str(term)


def test_less_and_greater_are_unsupported():
    with pytest.raises(TypeError):
        A0 < A1  # noqa: B015
    with pytest.raises(TypeError):
        (A0 * A1) > A0  # noqa: B015


GENERATOR_DOC = (
    "Generate a list of non-commutative operator variables.\n\nReturns `number` [`NonCommutativeOperator`] "
    "instances.\n\n# Arguments\n"
    "* `label` \u2013 Single character used as the variable name prefix.\n"
    "* `number` \u2013 How many variables to generate.\n"
    "* `moment_matrix_id` \u2013 The index of the moment matrix the variables are associated to.\n"
    "* `starting_index` \u2013 Index assigned to the first variable (default: `0`).\n"
    "* `hermitian` \u2013 If `True`, the operators are marked as Hermitian (self-adjoint).\n"
    "* `projector` \u2013 If `True`, the operators are marked as projectors. Setting this also implies "
    "`hermitian=True`.\n"
    "* `return_identity` \u2013 If `True`, returns a `(operators, identity)` tuple instead of just the list. The "
    "identity\n  operator for that moment matrix index is notably useful to specify normalization constraints when "
    "using multiple\n  moment matrices."
)


def test_docstrings():
    assert gen.__doc__ == GENERATOR_DOC
    assert gen.__text_signature__ == (
        "(label, number, *, moment_matrix_id=0, starting_index=0, hermitian=False, projector=False, "
        "return_identity=False)"
    )
    assert NonCommutativeOperator.adjoint.__doc__ == "Return the adjoint (Hermitian conjugate) of this operator."
    assert NonCommutativeMonomial.adjoint.__doc__ == "Return the adjoint (Hermitian conjugate) of this monomial."
    assert NonCommutativeOperator.adjoint.__text_signature__ == "($self)"
    assert NonCommutativeOperator.moment_matrix_id.__doc__ == ""
    assert NonCommutativeMonomial.moment_matrix_id.__doc__ == ""


# ---- order -------------------------------------------------------------------
# `<` is not available, so the order shows in the polynomial text, whose terms
# come in ascending monomial order. The coefficients 3 (first) and 2 (second)
# tell terms with the same text apart.

A0_HERMITIAN = op("A", hermitian=True)
A0_PROJECTOR = op("A", projector=True)
A0_MID1 = op("A", mid=1)

ORDER = [
    ("identity_0_before_identity_1", I0, I1, "3 * I + 2 * I"),
    ("identity_1_before_word_of_index_0", I1, A0, "3 * I + 2 * A(0)"),
    ("identity_before_long_word", I3, X3 * X3, "3 * I + 2 * X(0)X(0)"),
    ("index_before_label", B0, A1, "3 * B(0) + 2 * A(1)"),
    ("label_by_code_point", op("Z"), op("a"), "3 * Z(0) + 2 * a(0)"),
    ("label_beyond_latin_1", op("B"), op("\u0141"), "3 * B(0) + 2 * \u0141(0)"),
    ("operator_before_adjoint", A0, A0.adjoint(), f"3 * A(0) + 2 * A(0)^{DAGGER}"),
    ("adjoint_decides_before_hermitian", A0_HERMITIAN, A0.adjoint(), f"3 * A(0) + 2 * A(0)^{DAGGER}"),
    ("plain_before_hermitian", A0, A0_HERMITIAN, "3 * A(0) + 2 * A(0)"),
    ("hermitian_before_projector", A0_HERMITIAN, A0_PROJECTOR, "3 * A(0) + 2 * A(0)"),
    ("moment_matrix_index_last", A0, A0_MID1, "3 * A(0) + 2 * A(0)"),
    ("prefix_first", A0, A0 * A0, "3 * A(0) + 2 * A(0)A(0)"),
    ("first_factor_not_degree", A0 * A1, A1, "3 * A(0)A(1) + 2 * A(1)"),
    ("second_factor", A0 * A0, A0 * A1, "3 * A(0)A(0) + 2 * A(0)A(1)"),
    ("words_compare_operator_flags", A0 * A0, A0_HERMITIAN * A0_HERMITIAN, "3 * A(0)A(0) + 2 * A(0)A(0)"),
]


@pytest.mark.parametrize("first, second, text", [o[1:] for o in ORDER], ids=[o[0] for o in ORDER])
def test_terms_follow_the_monomial_order(first, second, text):
    assert str(3 * first + 2 * second) == text
    assert str(2 * second + 3 * first) == text


def test_moment_matrix_index_order_of_equal_looking_terms():
    p = 2 * A0_MID1 + 3 * A0
    assert [(str(k), k.moment_matrix_id, v) for k, v in p.as_dict().items()] == [("A(0)", 0, 3.0), ("A(0)", 1, 2.0)]


def test_as_dict_keys_in_ascending_order():
    p = A1 + 2 * A0.adjoint() + 3 * (A0 * A1) + 4 * B0 + 5 * I1 + 6 * A0
    assert [(str(k), v) for k, v in p.as_dict().items()] == [
        ("I_1", 5.0),
        ("A(0)", 6.0),
        ("A(0)A(1)", 3.0),
        (f"A(0)^{DAGGER}", 2.0),
        ("B(0)", 4.0),
        ("A(1)", 1.0),
    ]
