"""change_variables: evaluation of a polynomial under a monomial-to-value mapping."""

from collections import OrderedDict

import pytest

import zerandol
from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables


class Sym:
    """A value that spells out the expression built from it, and logs every call."""

    def __init__(self, text, log=None):
        self.text = text
        self.log = log if log is not None else []

    def __mul__(self, other):
        self.log.append(("mul", self.text, other))
        return Sym(f"{self.text}*{other!r}", self.log)

    def __rmul__(self, other):
        raise AssertionError("the mapped value must be the left operand")

    def __add__(self, other):
        self.log.append(("add", self.text, other.text))
        return Sym(f"({self.text}+{other.text})", self.log)


class Fails(Exception):
    pass


class FailingMul(Sym):
    def __mul__(self, other):
        self.log.append(("mul", self.text, other))
        raise Fails(f"mul {self.text}")


class FailingAdd(Sym):
    def __mul__(self, other):
        self.log.append(("mul", self.text, other))
        return FailingAdd(f"{self.text}*{other!r}", self.log)

    def __add__(self, other):
        self.log.append(("add", self.text, other.text))
        raise Fails(f"add {self.text}")


@pytest.fixture
def comm():
    x, y = generate_commutative_variables("x", 2)
    _, identity = generate_commutative_variables("x", 0, return_identity=True)
    return x, y, identity


@pytest.fixture
def nc():
    a, b = generate_noncommutative_variables("A", 2)
    _, identity = generate_noncommutative_variables("A", 0, return_identity=True)
    return a, b, identity


def missing(text):
    return f"Couldn't find monomial {text} in the provided mapping."


# ---- errors ------------------------------------------------------------------------


@pytest.mark.parametrize("mapping", [[], None, 1, "x", [(1, 2)]], ids=["list", "None", "int", "str", "pairs"])
def test_mapping_must_be_a_dict(comm, mapping):
    x, _, _ = comm
    for p in (2 * x, (2 * x) * 1j, x - x):
        with pytest.raises(TypeError) as info:
            p.change_variables(mapping)
        assert "'mapping'" in str(info.value)


def test_mapping_argument_is_required(comm):
    x, _, _ = comm
    with pytest.raises(TypeError):
        (2 * x).change_variables()
    with pytest.raises(TypeError):
        (2 * x).change_variables({}, {})
    assert (2 * x).change_variables(mapping={x: 1}) == 2.0


@pytest.mark.parametrize("make", [
    lambda x, a: x - x,
    lambda x, a: (x - x) * 1j,
    lambda x, a: a - a,
    lambda x, a: (a - a) * 1j,
], ids=["comm-real", "comm-complex", "nc-real", "nc-complex"])
def test_zero_polynomial_cannot_be_replaced(comm, nc, make):
    x, _, _ = comm
    a, _, _ = nc
    p = make(x, a)
    for mapping in ({}, {x: 1, a: 1}):
        with pytest.raises(ValueError) as info:
            p.change_variables(mapping)
        assert str(info.value) == "Can't replace the Zero polynomial."


def test_missing_monomials(comm, nc):
    x, y, _ = comm
    a, b, _ = nc
    cases = {
        "comm-op": ((2 * x).change_variables, {}, "x_(0)"),
        "comm-complex": ((2j * x).change_variables, {}, "x_(0)"),
        "comm-identity": ((x + 3).change_variables, {x: 1}, "1"),
        "comm-mono": ((x * y + x).change_variables, {x: 1}, "x_(0)x_(1)"),
        "comm-conjugate": ((x.adjoint() + 0).change_variables, {x: 1}, "x_(0)^*"),
        "nc-word": ((a * b * 2).change_variables, {a: 1, b: 1}, "A(0)A(1)"),
        "nc-identity": ((a + 1).change_variables, {a: 1}, "I_0"),
        "nc-complex": ((a * 1j + b).change_variables, {b: 1}, "A(0)"),
    }
    for name, (change, mapping, text) in cases.items():
        with pytest.raises(ValueError) as info:
            change(mapping)
        assert str(info.value) == missing(text), name


class BadKey:
    """Hashes like `like` but raises `error` when compared."""

    def __init__(self, like, error):
        self.like = like
        self.error = error

    def __hash__(self):
        return hash(self.like)

    def __eq__(self, other):
        raise self.error


def test_failing_lookup_counts_as_missing(comm):
    x, _, _ = comm
    with pytest.raises(ValueError) as info:
        (2 * x).change_variables({BadKey(x, RuntimeError("no comparison")): 1})
    assert str(info.value) == missing("x_(0)")
    # The lookup's own error is discarded.
    assert info.value.__context__ is None


CONTROL_FLOW = [KeyboardInterrupt, SystemExit, MemoryError, RecursionError, zerandol.FatalInternalError]


@pytest.mark.parametrize("error_type", CONTROL_FLOW, ids=[e.__name__ for e in CONTROL_FLOW])
def test_control_flow_exception_of_a_lookup_propagates(comm, error_type):
    x, _, _ = comm
    error = error_type("stop")
    with pytest.raises(error_type) as info:
        (2 * x).change_variables({BadKey(x, error): 1})
    assert info.value is error


@pytest.mark.parametrize("error_type", CONTROL_FLOW, ids=[e.__name__ for e in CONTROL_FLOW])
def test_control_flow_exception_of_a_product_propagates_at_once(comm, error_type):
    # An ordinary failure waits for its turn in term order; this one does
    # not wait behind the earlier missing term, and stops the evaluation.
    x, y, _ = comm
    error = error_type("stop")
    log = []

    class Stops(Sym):
        def __mul__(self, other):
            self.log.append(("mul", self.text, other))
            raise error

    with pytest.raises(error_type) as info:
        (1 + 2 * x + 3 * y).change_variables({x: Stops("x", log), y: Sym("y", log)})
    assert info.value is error
    assert log == [("mul", "x", 2.0)]


# ---- lookups -----------------------------------------------------------------------


def test_mapping_keyed_by_operators(comm, nc):
    x, y, _ = comm
    a, b, _ = nc
    result = (2 * x + 3 * y).change_variables({x: 10, y: 1})
    assert result == 23.0 and type(result) is float
    assert (a - 0.5 * b).change_variables({a: 4, b: 2}) == 3.0
    # Only degree-one terms find an operator key.
    with pytest.raises(ValueError) as info:
        (x * x * 1).change_variables({x: 10})
    assert str(info.value) == missing("x_(0)^2")


def test_mapping_keyed_by_monomials(comm, nc):
    x, y, identity = comm
    a, b, nc_identity = nc
    p = 3 * x * y + 2 * x ** 2 - 1
    assert p.change_variables({x * y: 5, x ** 2: 7, identity: 11}) == 15.0 + 14.0 - 11.0
    # The keys handed out by as_dict work as they are.
    keys = {k: i + 1 for i, k in enumerate(p.as_dict())}
    assert p.change_variables(keys) == -1.0 * 1 + 3.0 * 2 + 2.0 * 3
    q = a * b - b * a + 4
    assert q.change_variables({a * b: 1, b * a: 10, nc_identity: 100}) == 1.0 - 10.0 + 400.0
    assert q.change_variables(OrderedDict([(a * b, 1), (b * a, 10), (nc_identity, 100)])) == 391.0


def test_lookup_is_by_hash(comm):
    x, _, _ = comm
    (real_x,) = generate_commutative_variables("x", 1, real=True)
    # The real x_(0) is another variable with the same hash; `==` on monomials always holds.
    assert (2 * x).change_variables({real_x: 5}) == 10.0
    assert (2 * x ** 2).change_variables({real_x ** 2: 5}) == 10.0


def test_identity_of_another_index_is_another_key():
    (x,) = generate_commutative_variables("x", 1, moment_matrix_id=1)
    _, identity0 = generate_commutative_variables("x", 0, return_identity=True)
    _, identity1 = generate_commutative_variables("x", 0, moment_matrix_id=1, return_identity=True)
    p = x + 2
    assert p.change_variables({identity1: 1, x: 1}) == 3.0
    with pytest.raises(ValueError) as info:
        p.change_variables({identity0: 1, x: 1})
    assert str(info.value) == missing("1")


# ---- products and sums -------------------------------------------------------------


def test_value_times_coefficient_then_left_to_right_sum(comm):
    x, y, identity = comm
    log = []
    p = 3 * y + 2 * x - 1
    result = p.change_variables({identity: Sym("one", log), x: Sym("x", log), y: Sym("y", log)})
    assert result.text == "((one*-1.0+x*2.0)+y*3.0)"
    # Every product first, in term order; then the sums.
    assert log == [("mul", "one", -1.0), ("mul", "x", 2.0), ("mul", "y", 3.0),
                   ("add", "one*-1.0", "x*2.0"), ("add", "(one*-1.0+x*2.0)", "y*3.0")]
    assert all(type(entry[2]) is float for entry in log[:3])


def test_complex_classes_pass_complex_coefficients(comm, nc):
    x, y, _ = comm
    a, _, _ = nc
    log = []
    (x + 1j - 1j).change_variables({x: Sym("x", log)})
    assert log == [("mul", "x", 1 + 0j)] and type(log[0][2]) is complex
    log.clear()
    (2j * a).change_variables({a: Sym("a", log)})
    assert log == [("mul", "a", 2j)]
    assert (2j * x + y).change_variables({x: 1, y: 2}) == 2 + 2j
    # Python's own `*` and `+` decide the result type.
    assert type((2 * x).change_variables({x: 3})) is float
    assert type((2j * x).change_variables({x: 3})) is complex


def test_single_term_returns_the_product_itself(comm):
    x, _, _ = comm
    value = Sym("x")
    result = (x * 4).change_variables({x: value})
    assert result.text == "x*4.0"
    assert value.log == [("mul", "x", 4.0)]


def test_mapping_onto_polynomials(comm):
    x, y, identity = comm
    (u,) = generate_commutative_variables("u", 1)
    p = 2 * x + 3
    result = p.change_variables({identity: 1, x: u * u})
    # 1 * 3.0 + (u^2 * 2.0): the float on the left of `+` hands over to the polynomial's reflected sum.
    assert type(result).__name__ == "RealCoefficientsCommutativePolynomial"
    assert [(str(k), v) for k, v in result.as_dict().items()] == [("1", 3.0), ("u_(0)^2", 2.0)]


# ---- failures ---------------------------------------------------------------------


def test_first_failure_in_term_order_wins(comm):
    x, y, identity = comm
    p = 1 + 2 * x + 3 * y  # terms: 1, x_(0), x_(1)
    cases = {
        # A missing first term wins over a later failing product, and every product is still made.
        "missing-then-mul": ({x: FailingMul("x"), y: Sym("y")}, ValueError, missing("1"),
                             [("mul", "x", 2.0), ("mul", "y", 3.0)]),
        "mul-then-missing": ({identity: Sym("one"), x: FailingMul("x")}, Fails, "mul x",
                             [("mul", "one", 1.0), ("mul", "x", 2.0)]),
        "mul-then-mul": ({identity: FailingMul("one"), x: FailingMul("x"), y: FailingMul("y")}, Fails, "mul one",
                         [("mul", "one", 1.0), ("mul", "x", 2.0), ("mul", "y", 3.0)]),
        # A failing sum of the first two terms comes before the third term's lookup failure.
        "add-then-missing": ({identity: FailingAdd("one"), x: FailingAdd("x")}, Fails, "add one*1.0",
                             [("mul", "one", 1.0), ("mul", "x", 2.0), ("add", "one*1.0", "x*2.0")]),
        # A failed term stops the sums: nothing is added after it.
        "missing-middle": ({identity: Sym("one"), y: Sym("y")}, ValueError, missing("x_(0)"),
                           [("mul", "one", 1.0), ("mul", "y", 3.0)]),
        "mul-middle": ({identity: Sym("one"), x: FailingMul("x"), y: FailingAdd("y")}, Fails, "mul x",
                       [("mul", "one", 1.0), ("mul", "x", 2.0), ("mul", "y", 3.0)]),
    }
    for name, (mapping, error, message, calls) in cases.items():
        log = []
        for value in mapping.values():
            value.log = log
        with pytest.raises(error) as info:
            p.change_variables(mapping)
        assert type(info.value) is error, name
        assert str(info.value) == message, name
        assert log == calls, name


def test_errors_of_values_propagate_unchanged(comm):
    x, _, _ = comm

    class Strict:
        def __mul__(self, other):
            raise ZeroDivisionError("strict")

    with pytest.raises(ZeroDivisionError, match="^strict$"):
        (2 * x).change_variables({x: Strict()})
    # A value that does not support `*` with a float raises the interpreter's TypeError.
    with pytest.raises(TypeError):
        (2 * x).change_variables({x: "text"})
    with pytest.raises(TypeError):
        (2 * x + 1).change_variables({x: [1], generate_commutative_variables("x", 0, return_identity=True)[1]: 1})


@pytest.mark.parametrize("error", [KeyboardInterrupt, SystemExit, MemoryError, RecursionError])
def test_interruptions_are_never_held_back(comm, error):
    x, y, _ = comm

    class Interrupting:
        def __mul__(self, other):
            raise error()

    class RaisingKey:
        """Hashes like y but raises when compared."""

        def __hash__(self):
            return hash(y)

        def __eq__(self, other):
            raise error()

    # An earlier term's missing key does not win over them, and a failing lookup does not hide them.
    with pytest.raises(error):
        (x + 2 * y).change_variables({y: Interrupting()})
    with pytest.raises(error):
        (x + 2 * y).change_variables({x: 1, RaisingKey(): 1})
