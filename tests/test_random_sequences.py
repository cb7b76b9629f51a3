"""Random sequences of operations on variables of random labels, flags and
indices, with random scalars (Python and numpy numbers). Each result is
checked against a reference computed from the operands' terms, with the
module's own monomial products and adjoints as the only primitives: sums,
products, powers, scalar arithmetic, adjoints, grouping by index, degrees
and evaluation. Failures may only be the documented ones: ValueError where
the reference fails too (indices that do not match, words too long) and
TypeError for mixed flavours.

Coefficients stay small integers (halves after division), so every float
operation is exact and results compare with ==. Bounded in time: a few
dozen sequences of a few dozen steps.
"""

import operator
from fractions import Fraction

import numpy as np
from hypothesis import HealthCheck, settings
from hypothesis import strategies as st
from hypothesis.stateful import Bundle, RuleBasedStateMachine, initialize, multiple, rule

from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables

GENERATE = {"commutative": generate_commutative_variables, "noncommutative": generate_noncommutative_variables}
SELF_ADJOINT = {"commutative": "real", "noncommutative": "hermitian"}
MAX_TERMS = 40  # larger results are checked but not used again

# Python and numpy scalars, real and complex, all with exact binary reciprocals.
SCALARS = [0, 1, -2, 4, 0.5, -0.0, True, Fraction(1, 2), np.int64(-2), np.float32(4), 2j, 1 - 1j, -4 + 0j,
           np.complex64(2), np.complex128(1 + 1j)]


def is_complex(value):
    if hasattr(value, "is_real"):
        return not value.is_real
    return isinstance(value, (complex, np.complexfloating))


def is_algebra(value):
    return type(value).__module__.startswith("zerandol.")


def flavour_of(value):
    return "noncommutative" if "noncommutative" in type(value).__module__ else "commutative"


class Sequences(RuleBasedStateMachine):
    values = Bundle("values")

    def __init__(self):
        super().__init__()
        self.flags = {}  # (flavour, label) -> keyword flags, fixed at first use so texts identify operators
        self.monomials = {}  # key -> a monomial object with that key

    # ---- references --------------------------------------------------------------------

    def key(self, monomial):
        k = (flavour_of(monomial), str(monomial), monomial.moment_matrix_id)
        self.monomials.setdefault(k, monomial)
        return k

    def terms(self, value):
        """{key: coefficient} of an operator, monomial or polynomial."""
        if not hasattr(value, "as_dict"):
            value = value * 1
        return {self.key(m): c for m, c in value.as_dict().items()}

    def identity(self, flavour, moment_matrix_id):
        _, one = GENERATE[flavour]("I", 0, moment_matrix_id=moment_matrix_id, return_identity=True)
        return self.key(one)

    def product(self, p, q):
        """Products collected term by term; ValueError when the indices do not match."""
        if not p or not q:
            return {}
        if len({k[2] for k in p}) != 1 or {k[2] for k in p} != {k[2] for k in q}:
            raise ValueError("indices")
        total = {}
        for m, c in p.items():
            for n, d in q.items():
                k = self.key(self.monomials[m] * self.monomials[n])
                total[k] = total.get(k, 0) + c * d
                if total[k] == 0:
                    del total[k]
        return total

    def add_scalar(self, flavour, p, s):
        if s == 0:
            return dict(p)
        ids = {k[2] for k in p}
        if len(ids) > 1:
            raise ValueError("indices")
        k = self.identity(flavour, ids.pop() if ids else 0)
        total = dict(p)
        total[k] = total.get(k, 0) + s
        if total[k] == 0 and k in p:
            del total[k]
        return total

    def check(self, compute, reference, complex_result):
        """Runs both; they fail alike (ValueError) or agree term by term."""
        try:
            expected = reference()
        except ValueError:
            try:
                compute()
            except ValueError:
                return multiple()
            raise AssertionError("the reference failed but the module did not")
        result = compute()
        assert self.terms(result) == expected
        if hasattr(result, "is_real"):
            assert result.is_real is not complex_result
        return result if len(expected) <= MAX_TERMS else multiple()

    # ---- rules -------------------------------------------------------------------------

    variables_arguments = dict(flavour=st.sampled_from(list(GENERATE)), label=st.sampled_from("AxΩ"),
                               number=st.integers(1, 3), moment_matrix_id=st.integers(0, 1),
                               starting_index=st.integers(0, 253), data=st.data())

    @initialize(target=values, **variables_arguments)
    def first_variables(self, **arguments):
        return self.variables(**arguments)

    @rule(target=values, **variables_arguments)
    def variables(self, flavour, label, number, moment_matrix_id, starting_index, data):
        flags = self.flags.setdefault((flavour, label), data.draw(st.sampled_from([
            {}, {SELF_ADJOINT[flavour]: True}, {"projector": True}])))
        number = min(number, 256 - starting_index)
        return multiple(*GENERATE[flavour](label, number, moment_matrix_id=moment_matrix_id,
                                           starting_index=starting_index, **flags))

    @rule(target=values, a=values, b=values, symbol=st.sampled_from("+-*"))
    def binary(self, a, b, symbol):
        compute = {"+": operator.add, "-": operator.sub, "*": operator.mul}[symbol]
        if flavour_of(a) != flavour_of(b):
            try:
                compute(a, b)
            except TypeError:
                return multiple()
            raise AssertionError("mixed flavours must raise TypeError")
        p, q = self.terms(a), self.terms(b)
        if symbol == "*":
            if len(p) * len(q) > 400:
                return multiple()
            reference = lambda: self.product(p, q)  # noqa: E731
        else:
            sign = 1 if symbol == "+" else -1
            reference = lambda: {k: v for k in p.keys() | q.keys()  # noqa: E731
                                 if (v := p.get(k, 0) + sign * q.get(k, 0)) != 0}
        return self.check(lambda: compute(a, b), reference, is_complex(a) or is_complex(b))

    @rule(target=values, a=values, s=st.sampled_from(SCALARS),
          symbol=st.sampled_from(["+", "-", "*", "/", "r+", "r-", "r*"]))
    def with_scalar(self, a, s, symbol):
        flavour, p = flavour_of(a), self.terms(a)
        z = complex(s) if is_complex(s) else float(s)
        if symbol == "/" and z == 0:
            return multiple()
        compute = {"+": lambda: a + s, "-": lambda: a - s, "*": lambda: a * s, "/": lambda: a / s,
                   "r+": lambda: s + a, "r-": lambda: s - a, "r*": lambda: s * a}[symbol]
        if symbol in ("*", "r*", "/"):
            factor = 1 / z if symbol == "/" else z
            reference = lambda: {} if factor == 0 else {k: c * factor for k, c in p.items()}  # noqa: E731
        elif symbol == "r-":
            reference = lambda: self.add_scalar(flavour, {k: -c for k, c in p.items()}, z)  # noqa: E731
        else:
            reference = lambda: self.add_scalar(flavour, p, -z if symbol == "-" else z)  # noqa: E731
        return self.check(compute, reference, is_complex(a) or is_complex(s))

    @rule(target=values, a=values, k=st.integers(0, 3))
    def power(self, a, k):
        p = self.terms(a)
        if len(p) ** k > 400:
            return multiple()

        def reference():
            if not p:
                return {}
            if len({key[2] for key in p}) != 1:
                raise ValueError("indices")
            total = {self.identity(flavour_of(a), next(iter(p))[2]): 1}
            for _ in range(k):
                total = self.product(total, p)
            return total

        return self.check(lambda: a ** k, reference, is_complex(a))

    @rule(target=values, a=values)
    def adjoint_and_negation(self, a):
        p = self.terms(a)
        self.check(a.adjoint, lambda: {self.key(self.monomials[k].adjoint()): c.conjugate() for k, c in p.items()},
                   is_complex(a))
        return self.check(lambda: -a, lambda: {k: -c for k, c in p.items()}, is_complex(a))

    @rule(a=values)
    def queries(self, a):
        assert isinstance(str(a), str)
        if not hasattr(a, "as_dict"):
            assert isinstance(hash(a), int)
            return
        p = self.terms(a)
        assert a.degree() == max((len(self.monomials[k]) for k in p), default=0)
        assert a.is_zero() is (not p)
        groups = a.by_moment_matrix_id()
        assert list(groups) == sorted({k[2] for k in p})
        assert {k: c for group in groups.values() for k, c in self.terms(group).items()} == p
        if not p:
            return
        values = {k: i + 2 for i, k in enumerate(p)}
        mapping = {self.monomials[k]: v for k, v in values.items()}
        assert a.change_variables(mapping) == sum(values[k] * c for k, c in p.items())

    @rule(a=values, b=st.one_of(values, st.sampled_from(SCALARS)), symbol=st.sampled_from(["==", "<=", ">="]))
    def comparison(self, a, b, symbol):
        compute = {"==": operator.eq, "<=": operator.le, ">=": operator.ge}[symbol]
        if is_algebra(b) and flavour_of(a) != flavour_of(b):
            try:
                compute(a, b)
            except TypeError:
                return
            raise AssertionError("mixed flavours must raise TypeError")
        c = compute(a, b)
        assert ("Complex" in type(c).__name__) is (is_complex(a) or is_complex(b))
        assert c.is_inequality is (symbol != "==")
        left, right = (b, a) if symbol == "<=" else (a, b)
        for side, value in ((c.lhs, left), (c.rhs, right)):
            if is_algebra(value):
                assert self.terms(side) == self.terms(value)
            else:
                assert side == value


TestSequences = Sequences.TestCase
TestSequences.settings = settings(max_examples=40, stateful_step_count=30, deadline=None,
                                  suppress_health_check=[HealthCheck.too_slow])
