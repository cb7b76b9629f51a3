"""Commutative variables and monomials: generation, products, powers, adjoints, text, hashes, lengths."""

import numpy as np
import pytest

from zerandol.polynomials.commutative_polynomials import (
    CommutativeMonomial,
    CommutativeOperator,
    generate_commutative_variables,
)

gen = generate_commutative_variables


def one(label="x", **kwargs):
    return gen(label, 1, **kwargs)[0]


def described(obj):
    """Text plus moment-matrix index: the observable identity of an operator or monomial."""
    return str(obj), obj.moment_matrix_id


@pytest.fixture
def xy():
    """x_(0) and y_(0): non-real, non-projector, moment-matrix index 0."""
    return one("x"), one("y")


# ---- the generator -------------------------------------------------------


def test_generator_defaults():
    ops = gen("x", 3)
    assert isinstance(ops, list)
    assert [type(o) for o in ops] == [CommutativeOperator] * 3
    assert [described(o) for o in ops] == [("x_(0)", 0), ("x_(1)", 0), ("x_(2)", 0)]
    # Not real: the adjoint is a conjugate.
    assert str(ops[0].adjoint()) == "x_(0)^*"


def test_generator_with_identity_index_and_offset():
    ops, identity = gen("x", 2, starting_index=5, moment_matrix_id=1, return_identity=True)
    assert [described(o) for o in ops] == [("x_(5)", 1), ("x_(6)", 1)]
    assert type(identity) is CommutativeMonomial
    assert described(identity) == ("1", 1)
    assert len(identity) == 0


@pytest.mark.parametrize("kwargs, expected", [
    ({}, []),
    ({"return_identity": True}, ([], ("1", 0))),
    ({"return_identity": True, "moment_matrix_id": 4}, ([], ("1", 4))),
    ({"starting_index": 255}, []),
], ids=["plain", "with-identity", "identity-index-4", "start-255"])
def test_generator_zero_variables(kwargs, expected):
    result = gen("x", 0, **kwargs)
    if isinstance(expected, tuple):
        assert isinstance(result, tuple) and result[0] == [] and described(result[1]) == expected[1]
    else:
        assert result == expected


@pytest.mark.parametrize("starting_index, number, last", [
    (250, 6, "x_(255)"),
    (255, 1, "x_(255)"),
    (0, 255, "x_(254)"),
    (1, 255, "x_(255)"),
], ids=["250+6", "255+1", "0+255", "1+255"])
def test_generator_reaches_index_255(starting_index, number, last):
    ops = gen("x", number, starting_index=starting_index)
    assert len(ops) == number
    assert str(ops[0]) == f"x_({starting_index})"
    assert str(ops[-1]) == last
    # No index repeats.
    assert len({str(o) for o in ops}) == number


@pytest.mark.parametrize("starting_index, number", [(250, 7), (255, 2), (2, 255), (255, 255)],
                         ids=["250+7", "255+2", "2+255", "255+255"])
def test_generator_refuses_indices_past_255(starting_index, number):
    with pytest.raises(OverflowError):
        gen("x", number, starting_index=starting_index)


def test_generator_flags_accept_numpy_bools():
    x = one("x", real=np.bool_(True))
    assert str(x.adjoint()) == "x_(0)"


@pytest.mark.parametrize("kwargs, adjoint_text, cube_text", [
    ({}, "x_(0)^*", "x_(0)^3"),
    ({"real": True}, "x_(0)", "x_(0)^3"),
    ({"projector": True}, "x_(0)", "x_(0)"),
    ({"projector": True, "real": False}, "x_(0)", "x_(0)"),
], ids=["plain", "real", "projector", "projector-implies-real"])
def test_generator_flags(kwargs, adjoint_text, cube_text):
    x = one("x", **kwargs)
    assert str(x.adjoint()) == adjoint_text
    assert str(x ** 3) == cube_text


def test_each_call_creates_equal_fresh_operators():
    a, b = one("x"), one("x")
    assert a is not b
    assert hash(a) == hash(b)
    # Equal operators multiply to a square, not to two factors.
    assert str(a * b) == "x_(0)^2"


# ---- products and powers ---------------------------------------------------


def test_products_and_powers(xy):
    x, y = xy
    x1 = gen("x", 2)[1]
    cases = {
        "x*x": (x * x, "x_(0)^2", 2),
        "x*y": (x * y, "x_(0)y_(0)", 2),
        "y*x": (y * x, "x_(0)y_(0)", 2),
        "y0*x1 (index before label)": (y * x1, "y_(0)x_(1)", 2),
        "op*mono": (x * (x * y), "x_(0)^2y_(0)", 3),
        "mono*op": ((x * y) * y, "x_(0)y_(0)^2", 3),
        "mono*mono": ((x * y) * (x1 * x), "x_(0)^2y_(0)x_(1)", 4),
        "(x*y)**2": ((x * y) ** 2, "x_(0)^2y_(0)^2", 4),
        "x**1": (x ** 1, "x_(0)", 1),
        "x**3": (x ** 3, "x_(0)^3", 3),
        "(x**2*y)**3": ((x ** 2 * y) ** 3, "x_(0)^6y_(0)^3", 9),
        "(x*y)**1": ((x * y) ** 1, "x_(0)y_(0)", 2),
    }
    for name, (m, text, degree) in cases.items():
        assert type(m) is CommutativeMonomial, name
        assert str(m) == text, name
        assert repr(m) == text, name
        assert len(m) == degree, name
        assert m.moment_matrix_id == 0, name


def test_product_is_commutative_in_text_and_hash(xy):
    x, y = xy
    assert str(x * y) == str(y * x)
    assert hash(x * y) == hash(y * x)
    assert hash((x * y) * x) == hash(x * (y * x))


@pytest.mark.parametrize("base", ["operator", "monomial"])
def test_power_zero_is_identity_of_base_index(base):
    x, y = gen("x", 2, moment_matrix_id=3)
    u = x if base == "operator" else x * y
    identity = u ** 0
    assert type(identity) is CommutativeMonomial
    assert described(identity) == ("1", 3)
    assert len(identity) == 0
    assert not identity
    assert bool(x * y)


def test_products_keep_moment_matrix_index():
    x, y = gen("x", 2, moment_matrix_id=7)
    assert (x * y).moment_matrix_id == 7
    assert (x * (x * y)).moment_matrix_id == 7
    assert ((x * y) * (x * y)).moment_matrix_id == 7
    assert (x ** 4).moment_matrix_id == 7


def test_identity_multiplies_within_its_index():
    (y,), identity = gen("y", 1, moment_matrix_id=1, return_identity=True)
    assert described(identity * y) == ("y_(0)", 1)
    assert described(y * identity) == ("y_(0)", 1)
    assert described(identity * identity) == ("1", 1)
    assert described(identity * (y * y)) == ("y_(0)^2", 1)


def test_projectors_keep_exponent_one():
    p, q = gen("p", 2, projector=True)
    x = one("x")
    cases = {
        "p*p": (p * p, "p_(0)"),
        "p**5": (p ** 5, "p_(0)"),
        "p**255": (p ** 255, "p_(0)"),
        "(p*q)*p": ((p * q) * p, "p_(0)p_(1)"),
        "p*(p*q)": (p * (p * q), "p_(0)p_(1)"),
        "(p*q)*(q*p)": ((p * q) * (q * p), "p_(0)p_(1)"),
        "(p*q)**4": ((p * q) ** 4, "p_(0)p_(1)"),
        "(p*x)**3": ((p * x) ** 3, "p_(0)x_(0)^3"),
        "p**255*p": (p ** 255 * p, "p_(0)"),
    }
    for name, (m, text) in cases.items():
        assert str(m) == text, name
    assert len(p ** 255) == 1
    assert len((p * q) * p) == 2
    assert len((p * x) ** 3) == 4


def test_variables_differing_only_in_real_are_distinct_but_hash_alike():
    plain, real, projector = one("x"), one("x", real=True), one("x", projector=True)
    assert str(plain) == str(real) == str(projector) == "x_(0)"
    assert hash(plain) == hash(real) == hash(projector)
    # Distinct operators: their product has two factors instead of a square.
    assert str(plain * real) == "x_(0)x_(0)"
    assert len(plain * real) == 2
    assert str(real * projector) == "x_(0)x_(0)"
    assert str(real * real) == "x_(0)^2"


# ---- products across moment-matrix indices -----------------------------------


def test_products_across_indices_fail_with_messages():
    x = one("x")
    y = one("y", moment_matrix_id=1)
    _, identity1 = gen("z", 0, moment_matrix_id=1, return_identity=True)
    _, identity0 = gen("z", 0, return_identity=True)
    op_msg = "Cannot multiply operator {} with moment matrix index {} with monomial {} with moment matrix index {}."
    mono_msg = "Cannot multiply monomial {} with moment matrix index {} with monomial {} with moment matrix index {}."
    cases = {
        "op*op": (lambda: x * y, op_msg.format("x_(0)", 0, "y_(0)", 1)),
        "op*op reversed": (lambda: y * x, op_msg.format("y_(0)", 1, "x_(0)", 0)),
        "op*mono": (lambda: x * (y * y), op_msg.format("x_(0)", 0, "y_(0)^2", 1)),
        # The operator is named first even when it is the right operand.
        "mono*op": (lambda: (y * y) * x, op_msg.format("x_(0)", 0, "y_(0)^2", 1)),
        "op*identity": (lambda: x * identity1, op_msg.format("x_(0)", 0, "1", 1)),
        "identity*op": (lambda: identity1 * x, op_msg.format("x_(0)", 0, "1", 1)),
        "mono*mono": (lambda: (x * x) * (y ** 3), mono_msg.format("x_(0)^2", 0, "y_(0)^3", 1)),
        "mono*mono reversed": (lambda: (y ** 3) * (x * x), mono_msg.format("y_(0)^3", 1, "x_(0)^2", 0)),
        "identity*identity": (lambda: identity0 * identity1, mono_msg.format("1", 0, "1", 1)),
    }
    for name, (compute, message) in cases.items():
        with pytest.raises(ValueError) as info:
            compute()
        assert str(info.value) == message, name


# ---- the degree limit ------------------------------------------------------


def degree_error(degree):
    return (f"Cannot build a monomial of degree {degree}: "
            "exponents and degrees of commutative monomials are at most 255.")


def test_degree_255_is_representable(xy):
    x, y = xy
    cases = {
        "x**255": (x ** 255, "x_(0)^255"),
        "x**254*x": (x ** 254 * x, "x_(0)^255"),
        "x*x**254": (x * x ** 254, "x_(0)^255"),
        "x**100*y**155": (x ** 100 * y ** 155, "x_(0)^100y_(0)^155"),
        "(x**85)**3": ((x ** 85) ** 3, "x_(0)^255"),
        "(x*y)**127*x": ((x * y) ** 127 * x, "x_(0)^128y_(0)^127"),
    }
    for name, (m, text) in cases.items():
        assert str(m) == text, name
        assert len(m) == 255, name


@pytest.mark.parametrize("compute, degree", [
    (lambda x, y: x ** 255 * x, 256),
    (lambda x, y: x * x ** 255, 256),
    (lambda x, y: x ** 200 * x ** 56, 256),
    (lambda x, y: x ** 255 * y, 256),
    (lambda x, y: y * x ** 255, 256),
    (lambda x, y: x ** 200 * y ** 100, 300),
    (lambda x, y: x ** 255 * y ** 255, 510),
    (lambda x, y: (x ** 128) ** 2, 256),
    (lambda x, y: (x * y) ** 128, 256),
    # Polynomial products and powers go through the same monomial product.
    (lambda x, y: (x ** 200 + 1) * x ** 56, 256),
    (lambda x, y: x ** 56 * (x ** 200 + 1), 256),
    (lambda x, y: (x ** 128 + 1) ** 2, 256),
], ids=["x255*x", "x*x255", "x200*x56", "x255*y", "y*x255", "x200*y100", "x255*y255", "(x128)**2",
        "(xy)**128", "poly*mono", "mono*poly", "poly**2"])
def test_degree_above_255_is_refused(xy, compute, degree):
    x, y = xy
    with pytest.raises(ValueError) as info:
        compute(x, y)
    assert str(info.value) == degree_error(degree)


@pytest.mark.parametrize("compute", [
    lambda x: x ** 256,
    lambda x: x ** -1,
    lambda x: x ** 2.0,
    lambda x: x ** "2",
    lambda x: pow(x, 2, 5),
    lambda x: (x * x) ** 256,
    lambda x: (x * x) ** 1.5,
    lambda x: pow(x * x, 2, 3),
    lambda x: 2 ** x,
    lambda x: 2 ** (x * x),
], ids=["op**256", "op**-1", "op**2.0", "op**str", "pow-mod", "mono**256", "mono**1.5", "mono-pow-mod",
        "2**op", "2**mono"])
def test_bad_powers_are_type_errors(compute):
    with pytest.raises(TypeError):
        compute(one("x"))


@pytest.mark.parametrize("other", ["a", None, [1], object()], ids=["str", "None", "list", "object"])
def test_products_with_unsupported_operands_are_type_errors(xy, other):
    x, y = xy
    for term in (x, x * y):
        with pytest.raises(TypeError):
            term * other
        with pytest.raises(TypeError):
            other * term


# ---- text ----------------------------------------------------------------------


def test_text_forms():
    x, x1 = gen("x", 2)
    y = one("y")
    lam = one("\u03bb", starting_index=12)
    wide = one("\U0001d465")
    cases = {
        "x_(0)^2x_(1)": x ** 2 * x1,
        "x_(0)y_(0)^3": x * y ** 3,
        "x_(0)^*": x.adjoint(),
        "x_(0)^*^2": (x * x).adjoint(),
        "x_(0)^*x_(1)^*": (x * x1).adjoint(),
        "\u03bb_(12)": lam,
        "\u03bb_(12)^255": lam ** 255,
        "\U0001d465_(0)": wide,
        "1": x ** 0,
    }
    for text, obj in cases.items():
        assert str(obj) == text
        assert repr(obj) == text


# ---- adjoint -------------------------------------------------------------------


def test_operator_adjoint():
    x = one("x", moment_matrix_id=3)
    real = one("x", real=True)
    conj = x.adjoint()
    assert type(conj) is CommutativeOperator
    assert described(conj) == ("x_(0)^*", 3)
    assert hash(conj) != hash(x)
    back = conj.adjoint()
    assert described(back) == ("x_(0)", 3)
    assert hash(back) == hash(x)
    # Conjugating twice gives x again: its square is a square.
    assert str(back * x) == "x_(0)^2"
    # A real variable is its own conjugate.
    assert str(real.adjoint()) == "x_(0)"
    assert str(real.adjoint() * real) == "x_(0)^2"


def test_monomial_adjoint(xy):
    x, y = xy
    real = one("x", real=True)
    m = x ** 2 * y
    conj = m.adjoint()
    assert type(conj) is CommutativeMonomial
    assert str(conj) == "x_(0)^*^2y_(0)^*"
    assert len(conj) == 3
    assert str(conj.adjoint()) == "x_(0)^2y_(0)"
    assert hash(conj.adjoint()) == hash(m)
    # Flipping `conjugated` re-sorts: the real x_(0) comes before the conjugated one.
    assert str(x * real) == "x_(0)x_(0)"
    assert str((x * real).adjoint()) == "x_(0)x_(0)^*"
    assert str((real * real).adjoint()) == "x_(0)^2"
    _, identity = gen("x", 0, moment_matrix_id=2, return_identity=True)
    assert described(identity.adjoint()) == ("1", 2)
    assert described((x * y).adjoint() * (x * y)) == ("x_(0)x_(0)^*y_(0)y_(0)^*", 0)


# ---- hashes ----------------------------------------------------------------------

K = 0xF1357AEA2E62A9C5
MASK = 2**64 - 1


def _step(h, v):
    return ((h + v) * K) & MASK


def _rotate(h):
    return ((h << 26) | (h >> 38)) & MASK


def _signed(h):
    value = h - 2**64 if h >= 2**63 else h
    return -2 if value == -1 else value


def ref_operator_hash(label, index, conjugated, moment_matrix_id):
    h = 0
    for v in (ord(label), index, int(conjugated), moment_matrix_id):
        h = _step(h, v)
    return _rotate(h)


def ref_monomial_hash(entries, moment_matrix_id):
    """entries: [((label, index, conjugated), exponent)] in ascending operator order."""
    if len(entries) == 1 and entries[0][1] == 1:
        return ref_operator_hash(*entries[0][0], moment_matrix_id)
    h = 0
    for (label, index, conjugated), exponent in entries:
        h = _step(h, ref_operator_hash(label, index, conjugated, moment_matrix_id))
        h = _step(h, exponent)
    return _rotate(_step(h, moment_matrix_id))


def test_operator_hash_values():
    x = one("x")
    z = one("z", starting_index=7, moment_matrix_id=3)
    wide = one("\u0178")  # low 8 bits equal to those of "x"
    assert hash(x) == _signed(ref_operator_hash("x", 0, False, 0))
    assert hash(x.adjoint()) == _signed(ref_operator_hash("x", 0, True, 0))
    assert hash(z) == _signed(ref_operator_hash("z", 7, False, 3))
    # The whole code point of the label enters the hash.
    assert hash(wide) == _signed(ref_operator_hash("\u0178", 0, False, 0))
    assert hash(wide) != hash(x)


def test_monomial_hash_values():
    x, y = one("x"), one("y")
    z = one("z", starting_index=7, moment_matrix_id=3)
    _, identity3 = gen("z", 0, moment_matrix_id=3, return_identity=True)
    _, identity0 = gen("z", 0, return_identity=True)
    assert hash(x ** 2 * y) == _signed(ref_monomial_hash([(("x", 0, False), 2), (("y", 0, False), 1)], 0))
    assert hash(z ** 3) == _signed(ref_monomial_hash([(("z", 7, False), 3)], 3))
    assert hash((x * y).adjoint()) == _signed(ref_monomial_hash([(("x", 0, True), 1), (("y", 0, True), 1)], 0))
    assert hash(identity3) == _signed(ref_monomial_hash([], 3))
    assert hash(identity3) != hash(identity0)


def test_single_variable_monomial_hashes_like_the_variable(xy):
    x, y = xy
    conj = x.adjoint()
    assert hash(x ** 1) == hash(x)
    assert hash(conj ** 1) == hash(conj)
    assert hash((x * y) * (x * y) ** 0) != hash(x)
    assert hash(x ** 2) != hash(x)
    assert hash(x ** 2) == hash(x * x)
    # A projector's square is the variable itself, and hashes like it.
    p = one("p", projector=True)
    assert hash(p * p) == hash(p)


# ---- docstrings ------------------------------------------------------------------


@pytest.mark.parametrize("method, doc", [
    (lambda: CommutativeOperator.adjoint, "Return the complex conjugate of this operator."),
    (lambda: CommutativeMonomial.adjoint, "Return the complex conjugate of this monomial."),
], ids=["operator", "monomial"])
def test_adjoint_docstrings(method, doc):
    assert method().__doc__ == doc
    assert method().__text_signature__ == "($self)"


def test_generator_docstring():
    assert gen.__text_signature__ == (
        "(label, number, *, moment_matrix_id=0, starting_index=0, real=False, projector=False, "
        "return_identity=False)")
    assert gen.__doc__ == (
        "Generate a list of commutative scalar variables.\n\nReturns `number` [`CommutativeOperator`] instances.\n\n"
        "# Arguments\n"
        "* `label` \u2013 Single character used as the variable name prefix.\n"
        "* `number` \u2013 How many variables to generate.\n"
        "* `moment_matrix_id` \u2013 The index of the moment matrix the variables are associated to.\n"
        "* `starting_index` \u2013 Index assigned to the first variable (default: `0`).\n"
        "* `real` \u2013 If `True`, the variables are marked as real-valued.\n"
        "* `projector` \u2013 If `True`, the variables are projectors (`x ** 2 == x`). Setting this also implies "
        "`real=True`.\n"
        "* `return_identity` \u2013 If `True`, returns a `(operators, identity)` tuple instead of just the list. The "
        "identity\n  operator for that moment matrix index is notably useful to specify normalization constraints "
        "when using multiple\n  moment matrices.")


# ---- order, seen through polynomial terms ---------------------------------------


def test_monomial_order_in_polynomial_terms():
    x0, x1 = gen("x", 2)
    y0 = one("y")
    real = one("x", real=True)
    p = x1 + x0 ** 2 + y0 + (x0 * x1) + 1 + 2 * x0 + 5 * x0.adjoint() + 3 * real
    # Lexicographic over (operator, exponent) pairs; operators by index, then label, then the
    # conjugated, real and projector flags. The text shows the order (as_dict would merge the
    # two x_(0) keys, which hash alike).
    assert str(p) == "1 + 2 * x_(0) + x_(0)x_(1) + x_(0)^2 + 3 * x_(0) + 5 * x_(0)^* + y_(0) + x_(1)"


def test_identity_order_across_indices():
    x = one("x")
    (y,), identity1 = gen("y", 1, moment_matrix_id=1, return_identity=True)
    p = (x + 1) + identity1 + y
    assert [described(k) for k in p.as_dict()] == [("1", 0), ("1", 1), ("x_(0)", 0), ("y_(0)", 1)]
