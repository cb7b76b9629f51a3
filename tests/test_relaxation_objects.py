"""Relaxation objects: the four classes, fresh attribute values, rewrite and change_variables."""

import gc

import numpy as np
import pytest

from helpers import terms
import zerandol.relaxations as relaxations
from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables
from zerandol.relaxations import get_relaxation


def variables(flavour, n=2, **kw):
    if flavour == "comm":
        return generate_commutative_variables("x", n, real=True, **kw)
    return generate_noncommutative_variables("x", n, hermitian=True, **kw)


def build(flavour, kind, level=1):
    """Two self-adjoint variables; the objective's coefficient kind picks the variant."""
    x, y = variables(flavour)
    objective = x * y + y * x
    return x, y, get_relaxation([x, y], level, objective + 0j if kind == "complex" else objective)


VARIANTS = {
    "RealValuedCommutativeSdpRelaxation": ("comm", "real"),
    "ComplexValuedCommutativeSdpRelaxation": ("comm", "complex"),
    "RealValuedNonCommutativeSdpRelaxation": ("nc", "real"),
    "ComplexValuedNonCommutativeSdpRelaxation": ("nc", "complex"),
}

DOCS = {
    "RealValuedCommutativeSdpRelaxation":
        "SDP relaxation for a commutative polynomial optimisation problem with real coefficients.\n\nInstances are "
        "created by calling [`get_relaxation`] with commutative variables, a\nreal-valued objective and real-valued "
        "equalities and inequalities.\n\nUse the `change_variables` method to substitute the abstract monomials "
        "with Python objects.",
    "ComplexValuedCommutativeSdpRelaxation":
        "SDP relaxation for a commutative polynomial optimisation problem with complex coefficients.\n\nSame as "
        "[`RealValuedCommutativeSdpRelaxation`] but the objective and all\nconstraint polynomials may have complex "
        "coefficients.",
    "RealValuedNonCommutativeSdpRelaxation":
        "SDP relaxation for a non-commutative polynomial optimisation problem with real coefficients.\n\nInstances "
        "are created by calling [`get_relaxation`] with non-commutative\nvariables, a real-valued objective and "
        "real-valued equality and inequality constraints.",
    "ComplexValuedNonCommutativeSdpRelaxation":
        "SDP relaxation for a non-commutative polynomial optimisation problem with complex coefficients.\n\nSame as "
        "[`RealValuedNonCommutativeSdpRelaxation`] but the objective and all\nconstraint polynomials may have "
        "complex coefficients.",
}

ATTRIBUTE_DOCS = {
    "is_real": None,
    "objective": None,
    "equalities": None,
    "inequalities": None,
    "generating_sets": "Dictionary of all generating sets\n\nEach element corresponds to a unique moment matrix index.",
    "moment_matrices": "Dictionary of all moment matrices.\n\nEach element corresponds to a unique moment matrix index.",
    "localising_moment_matrices_equalities":
        "Localising moment matrices for the equality constraints.\n\nSame structure as "
        "`localising_moment_matrices_inequalities` but\nfor each equality constraint polynomial.",
    "localising_moment_matrices_inequalities":
        "Localising moment matrices for the inequality constraints.\n\nThese matrices are ordered in a dictionary, "
        "with the key being the moment matrix identifier\nthey are associated with. The values of this dictionary "
        "are lists of moment matrices associated\nwith operator inequalities.",
    "moment_equalities":
        "Moment equality constraints as a list of `(polynomial, value)` pairs, each\nencoding "
        "`<polynomial> = value`.",
    "moment_inequalities":
        "Moment inequality constraints as a list of `(polynomial, value)` pairs, each\nencoding "
        "`<polynomial> >= value`.",
}

SPLIT_DOC = (
    "Splits a polynomial of moments into its real and imaginary parts.\n\nGiven `P = \u03a3_m c_m [m]` where each "
    "`[m]` is a (possibly complex) moment, this\ngroups contributions by canonical monomial and returns two maps:\n\n"
    "- `real_part`: for each canonical monomial `\u03bc` with value `p + qi`, gives `(a, b)`\n  such that "
    "`\u03a3_\u03bc (a\u00b7p + b\u00b7q) = Re(P)`.\n- `imag_part`: same structure, giving `(c, d)` such that "
    "`\u03a3_\u03bc (c\u00b7p + d\u00b7q) = Im(P)`.\n\n"
)


@pytest.mark.parametrize("name", VARIANTS)
def test_classes(name):
    flavour, kind = VARIANTS[name]
    x, y, r = build(flavour, kind)
    cls = type(r)
    assert cls is getattr(relaxations, name)
    assert cls.__name__ == name and cls.__module__ == "zerandol.relaxations"
    assert r.is_real is (kind == "real")
    assert cls.__doc__ == DOCS[name]
    for attribute, doc in ATTRIBUTE_DOCS.items():
        assert getattr(cls, attribute).__doc__ == doc, attribute
    assert cls.rewrite.__text_signature__ == "($self, mon_or_poly)" and cls.rewrite.__doc__ is None
    assert cls.change_variables.__text_signature__ == "($self, polynomial, mapping)"
    assert cls.change_variables.__doc__ is None
    split = cls.split_into_real_and_imaginary_parts
    assert split.__text_signature__ == "($self, polynomial)"
    assert split.__doc__.startswith(SPLIT_DOC)
    assert split.__doc__.endswith("\n\nUsed to extract dual SDP coefficients from moment (in)equality constraints.")
    assert "i.e. when the polynomial evaluates to a real number for all moment values." in split.__doc__
    # The interpreter's default representation; no constructor, no setters.
    assert repr(r).startswith(f"<zerandol.relaxations.{name} object at 0x")
    with pytest.raises(TypeError):
        cls()
    for attribute in ATTRIBUTE_DOCS:
        with pytest.raises(AttributeError):
            setattr(r, attribute, None)


@pytest.mark.parametrize("name", VARIANTS)
def test_classes_can_be_subclassed_but_not_instantiated(name):
    cls = getattr(relaxations, name)

    class Derived(cls):
        def extra(self):
            return "extra"

    assert issubclass(Derived, cls)
    with pytest.raises(TypeError):
        Derived()


@pytest.mark.parametrize("name", VARIANTS)
def test_value_types(name):
    flavour, kind = VARIANTS[name]
    x, y = variables(flavour)
    objective = x * y + y * x
    r = get_relaxation([x, y], 1, objective + 0j if kind == "complex" else objective,
                       operator_constraints=[x * 2 >= 0, y == 0], moment_constraints=[x >= 0.5, x * y == 2])
    prefix = "Real" if kind == "real" else "Complex"
    poly = f"{prefix}Coefficients{'Commutative' if flavour == 'comm' else 'NonCommutative'}Polynomial"
    mono = "CommutativeMonomial" if flavour == "comm" else "NonCommutativeMonomial"
    matrix = f"{prefix}Valued{'Commutative' if flavour == 'comm' else 'NonCommutative'}MomentMatrix"
    value = float if kind == "real" else complex

    assert type(r.objective).__name__ == poly
    assert terms(r.objective) == terms(objective + 0j if kind == "complex" else objective)
    assert [(k, [type(p).__name__ for p in ps]) for k, ps in r.equalities.items()] == [(0, [poly])]
    assert [(k, [type(p).__name__ for p in ps]) for k, ps in r.inequalities.items()] == [(0, [poly])]
    assert [(k, [type(m).__name__ for m in ms]) for k, ms in r.generating_sets.items()] == [(0, [mono] * 3)]
    assert [(k, type(m).__name__) for k, m in r.moment_matrices.items()] == [(0, matrix)]
    assert [(k, [type(m).__name__ for m in ms]) for k, ms in r.localising_moment_matrices_equalities.items()] == [
        (0, [matrix])]
    assert [(k, [type(m).__name__ for m in ms]) for k, ms in r.localising_moment_matrices_inequalities.items()] == [
        (0, [matrix])]
    # Moment equalities (then the default normalisation) carry the coefficient kind; inequalities always floats.
    assert [(type(p).__name__, type(v)) for p, v in r.moment_equalities] == [(poly, value)] * 2
    assert [v for _, v in r.moment_equalities] == [2, 1]
    assert [(type(p).__name__, type(v), v) for p, v in r.moment_inequalities] == [(poly, float, 0.5)]
    assert all(type(t) is tuple for t in r.moment_equalities + r.moment_inequalities)


ATTRIBUTES = [name for name in ATTRIBUTE_DOCS if name != "is_real"]


@pytest.mark.parametrize("attribute", ATTRIBUTES)
def test_every_read_builds_new_objects(attribute):
    x, y = variables("nc")
    r = get_relaxation([x, y], 1, x * y + y * x, operator_constraints=[x >= 0, y == 0],
                       moment_constraints=[x >= 0.5, y == 2])
    first, second = getattr(r, attribute), getattr(r, attribute)
    assert first is not second
    if isinstance(first, dict):
        assert list(first) == list(second)
        for key in first:
            assert first[key] is not second[key]
            if isinstance(first[key], list):
                assert all(a is not b for a, b in zip(first[key], second[key]))
        first.clear()
        assert list(getattr(r, attribute)) == list(second)
    elif isinstance(first, list):
        assert all(a is not b and a[0] is not b[0] for a, b in zip(first, second))
        first.clear()
        assert len(getattr(r, attribute)) == len(second) > 0


def test_dicts_are_keyed_by_index_in_ascending_order():
    (b,) = generate_noncommutative_variables("B", 1, hermitian=True, moment_matrix_id=1)
    (a,) = generate_noncommutative_variables("A", 1, hermitian=True)
    # Variables and constraints name index 1 first.
    r = get_relaxation([b, a], 1, a + b, operator_constraints=[b >= 0, a >= 0, b == 0, a == 0])
    for attribute in ["equalities", "inequalities", "generating_sets", "moment_matrices",
                      "localising_moment_matrices_equalities", "localising_moment_matrices_inequalities"]:
        assert list(getattr(r, attribute)) == [0, 1], attribute
        assert all(type(k) is int for k in getattr(r, attribute))
    assert [str(p) for p, _ in r.moment_equalities] == ["I", "I"]
    assert [p.as_dict() and [m.moment_matrix_id for m in p.as_dict()] for p, _ in r.moment_equalities] == [[0], [1]]


def test_attributes_outlive_the_relaxation():
    x, y, r = build("nc", "complex")
    m, local_lists, objective = r.moment_matrices[0], r.localising_moment_matrices_equalities, r.objective
    del r
    gc.collect()
    assert m[y * x] == ([2], [1], [1 + 0j])
    assert local_lists == {0: []}
    assert terms(objective) == [("x(0)x(1)", 1 + 0j), ("x(1)x(0)", 1 + 0j)]


# ---- rewrite -------------------------------------------------------------------------


def test_rewrite_returns_monomials_for_terms_and_polynomials_otherwise():
    x, y = variables("nc")
    r = get_relaxation([x, y], 1, x * y + y * x, substitutions={y * x: x * y})
    cases = {
        "operator": (x, "NonCommutativeMonomial", "x(0)"),
        "monomial": (y * x, "NonCommutativeMonomial", "x(0)x(1)"),
        "word": (y * y * x, "NonCommutativeMonomial", "x(0)x(1)x(1)"),
        "one": (1, "NonCommutativeMonomial", "I_0"),
        "number": (2.0, "RealCoefficientsNonCommutativePolynomial", [("I_0", 2.0)]),
        "polynomial": (y * x + 3 * x * y, "RealCoefficientsNonCommutativePolynomial", [("x(0)x(1)", 4.0)]),
    }
    for name, (argument, cls, expected) in cases.items():
        result = r.rewrite(argument)
        assert type(result).__name__ == cls, name
        if cls.endswith("Polynomial"):
            assert [(str(k), v) for k, v in result.as_dict().items()] == expected, name
        else:
            assert str(result) == expected, name
    assert str(r.rewrite(mon_or_poly=y * x)) == "x(0)x(1)"


def test_rewrite_of_the_complex_class_and_errors():
    x, y, r = build("nc", "complex")
    assert type(r.rewrite(2j)).__name__ == "ComplexCoefficientsNonCommutativePolynomial"
    assert type(r.rewrite(x + 1)).__name__ == "ComplexCoefficientsNonCommutativePolynomial"
    with pytest.raises(TypeError, match="^Couldn't convert to PythonComplexCoefficientsNonCommutativePolynomial$"):
        r.rewrite("a")
    _, _, real = build("comm", "real")
    for wrong in ("a", 1j, x):
        with pytest.raises(TypeError, match="^Couldn't convert to PythonRealCoefficientsCommutativePolynomial$"):
            real.rewrite(wrong)
    with pytest.raises(TypeError):
        real.rewrite()


def test_failing_rewrite_raises_value_error():
    (x,) = variables("nc", 1)
    (z,) = generate_noncommutative_variables("z", 1, hermitian=True, moment_matrix_id=1)
    r = get_relaxation([x], 0, 1.0, substitutions={x * x: z})
    message = "^Cannot multiply monomials from different moment matrix indices: 0 and 1$"
    with pytest.raises(ValueError, match=message):
        r.rewrite(x * x)
    with pytest.raises(ValueError, match=message):
        r.rewrite(x * x + 1)
    assert str(r.rewrite(x)) == "x(0)"


# ---- change_variables ----------------------------------------------------------------


class Value:
    """A mapped value that logs `*`, `+` and `conj`, and spells out the expression."""

    def __init__(self, text, log):
        self.text, self.log = text, log

    def __mul__(self, other):
        self.log.append(("mul", self.text, other))
        return Value(f"{self.text}*{other!r}", self.log)

    def __add__(self, other):
        self.log.append(("add", self.text, other.text))
        return Value(f"({self.text}+{other.text})", self.log)

    def conj(self):
        self.log.append(("conj", self.text))
        return Value(f"conj({self.text})", self.log)


def missing(text):
    return f"Couldn't find monomial {text} in the provided mapping."


@pytest.mark.parametrize("kind", ["real", "complex"])
def test_change_variables_maps_canonical_moments_in_term_order(kind):
    x, y, r = build("nc", kind)
    log = []
    keys = r.moment_matrices[0].as_row_col_data_format()
    mapping = {k: Value(str(k), log) for k in keys}
    p = r.objective * 2 + 3 * x - 1  # terms: I, x, x·y, y·x
    c = (lambda v: v) if kind == "real" else complex
    result = r.change_variables(p, mapping)
    # y·x is looked up under its canonical x·y; only the complex class conjugates its value.
    y_x = "conj(x(0)x(1))" if kind == "complex" else "x(0)x(1)"
    assert result.text == f"(((I_0*{c(-1.0)!r}+x(0)*{c(3.0)!r})+x(0)x(1)*{c(2.0)!r})+{y_x}*{c(2.0)!r})"
    conj = [("conj", "x(0)x(1)")] if kind == "complex" else []
    assert log == [("mul", "I_0", c(-1.0)), ("mul", "x(0)", c(3.0)), ("mul", "x(0)x(1)", c(2.0))] + conj + [
        ("mul", y_x, c(2.0)), ("add", "I_0*" + repr(c(-1.0)), "x(0)*" + repr(c(3.0))),
        ("add", f"(I_0*{c(-1.0)!r}+x(0)*{c(3.0)!r})", "x(0)x(1)*" + repr(c(2.0))),
        ("add", f"((I_0*{c(-1.0)!r}+x(0)*{c(3.0)!r})+x(0)x(1)*{c(2.0)!r})", f"{y_x}*{c(2.0)!r}")]
    assert all(type(entry[2]) is type(c(1.0)) for entry in log if entry[0] == "mul")


def test_change_variables_with_floats():
    x, y, r = build("nc", "real")
    keys = {str(k): k for k in r.moment_matrices[0].as_row_col_data_format()}
    mapping = {keys["I_0"]: 0.5, keys["x(0)"]: 2.0, keys["x(0)x(1)"]: 10.0}
    assert r.change_variables(3 * x - 1, mapping) == 2.0 * 3.0 + 0.5 * -1.0
    # A single term is exactly value * coefficient; y·x shares x·y's real moment.
    assert r.change_variables(y * x * 0.1, mapping) == 10.0 * 0.1
    # The complex class conjugates the value of y·x: a float has no conj.
    x, y, c = build("nc", "complex")
    keys = {str(k): k for k in c.moment_matrices[0].as_row_col_data_format()}
    assert c.change_variables(x * y * 2j, {keys["x(0)x(1)"]: 1.5}) == 3j
    assert c.change_variables(x * 2j, {keys["x(0)"]: 1.5}) == 3j  # a real moment: no conj
    with pytest.raises(AttributeError, match="conj"):
        c.change_variables(y * x + 0j, {keys["x(0)x(1)"]: 1.5})
    # Python's complex has no conj either; numpy's scalars do.
    assert c.change_variables(y * x * 2j, {keys["x(0)x(1)"]: np.complex128(1.5 + 1j)}) == (1.5 - 1j) * 2j


def test_change_variables_errors():
    x, y, r = build("nc", "complex")
    (z,) = generate_noncommutative_variables("z", 1, hermitian=True, moment_matrix_id=1)
    keys = {str(k): k for k in r.moment_matrices[0].as_row_col_data_format()}
    cases = {
        # The zero polynomial is refused before the mapping is looked at.
        "zero": ((x - x) * 1j, {keys["x(0)"]: 1}, "Can't replace the Zero polynomial."),
        "zero-empty-mapping": ((x - x) * 1j, {}, "Can't replace the Zero polynomial."),
        # The message names the polynomial's own monomial, not its canonical form.
        "missing": (y * x + x + 0j, {}, missing("x(0)")),
        "missing-adjoint": (y * x + 0j, {keys["x(0)"]: 1}, missing("x(1)x(0)")),
        "no-matrix": (x + z + 0j, {keys["x(0)"]: 1},
                      "Couldn't find the moment matrix identifier 1 associated to the monomial z(0) in the moment "
                      "matrices."),
        "not-in-matrix": (x * y * x + 0j, {}, "Couldn't find monomial x(0)x(1)x(0) or its adjoint in the moment matrix."),
    }
    for name, (p, mapping, message) in cases.items():
        with pytest.raises(ValueError) as info:
            r.change_variables(p, mapping)
        assert str(info.value) == message, name


def test_change_variables_stops_at_the_first_failing_term():
    x, y, r = build("nc", "real")
    keys = {str(k): k for k in r.moment_matrices[0].as_row_col_data_format()}

    class Fails(Exception):
        pass

    class FailingMul(Value):
        def __mul__(self, other):
            self.log.append(("mul", self.text, other))
            raise Fails(self.text)

    log = []
    mapping = {keys["I_0"]: Value("I", log), keys["x(0)"]: FailingMul("x", log), keys["x(1)"]: Value("y", log)}
    with pytest.raises(Fails, match="^x$"):
        r.change_variables(1 + 2 * x + 3 * y, mapping)
    assert log == [("mul", "I", 1.0), ("mul", "x", 2.0)]
    log.clear()
    del mapping[keys["I_0"]]
    with pytest.raises(ValueError, match=r"^Couldn't find monomial I_0 in the provided mapping\.$"):
        r.change_variables(1 + 2 * x + 3 * y, mapping)
    assert log == []


def test_change_variables_lookup_errors():
    x, y, r = build("nc", "real")

    class Raises:
        """Hashes like x but fails when compared."""

        def __init__(self, error):
            self.error = error

        def __hash__(self):
            return hash(x)

        def __eq__(self, other):
            raise self.error

    with pytest.raises(ValueError) as info:
        r.change_variables(2 * x, {Raises(RuntimeError("no comparison")): 1})
    assert str(info.value) == missing("x(0)") and info.value.__context__ is None
    # Interruptions and exits are never turned into a missing key.
    for error in (KeyboardInterrupt, SystemExit, MemoryError):
        with pytest.raises(error):
            r.change_variables(2 * x, {Raises(error()): 1})


def test_change_variables_arguments():
    x, y, r = build("nc", "complex")
    keys = {str(k): k for k in r.moment_matrices[0].as_row_col_data_format()}
    mapping = {keys["x(0)"]: 2}
    assert r.change_variables(polynomial=x + 0j, mapping=mapping) == 2
    # Only the class's own polynomial type: no coercion of operators, monomials, numbers or the other kind.
    for wrong in (x + 1, x, x * y, 1.0, 1j):
        with pytest.raises(TypeError, match="'polynomial'"):
            r.change_variables(wrong, mapping)
    (c,) = generate_commutative_variables("x", 1)
    with pytest.raises(TypeError, match="'polynomial'"):
        r.change_variables(c + 0j, mapping)
    for wrong in ([], None, [(keys["x(0)"], 2)]):
        with pytest.raises(TypeError, match="'mapping'"):
            r.change_variables(x + 0j, wrong)
    with pytest.raises(TypeError):
        r.change_variables(x + 0j)

    class Mapping(dict):
        pass

    assert r.change_variables(x + 0j, Mapping(mapping)) == 2
    _, _, real = build("nc", "real")
    with pytest.raises(TypeError, match="'polynomial'"):
        real.change_variables(x + 0j, mapping)


@pytest.mark.parametrize("kind", ["real", "complex"])
def test_change_variables_normalises_the_adjoint_with_the_relaxations_rules(kind):
    x, y = variables("nc")
    r = get_relaxation([x, y], 1, x + 0j if kind == "complex" else x, substitutions={y: x})
    keys = {str(k): k for k in r.moment_matrices[0].as_row_col_data_format()}
    # y is no key, but its adjoint y rewrites to the key x (a real moment: no conj).
    assert r.change_variables(2 * y + (0j if kind == "complex" else 0), {keys["x(0)"]: Value("x", [])}).text == (
        "x*" + repr(2.0 if kind == "real" else 2 + 0j))
