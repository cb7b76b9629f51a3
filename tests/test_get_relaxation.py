"""get_relaxation: argument handling, inference of the variant, conversions,
error messages and the log records of the entry point."""

import inspect
import json

import pytest

from helpers import COLLECT_SOURCE, run_fresh
from zerandol import relaxations
from zerandol.polynomials import RewritingStrategy
from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables
from zerandol.relaxations import get_relaxation

NONE = getattr(RewritingStrategy, "None")  # `None` is a keyword: no attribute syntax
A, I0 = generate_noncommutative_variables("A", 2, hermitian=True, return_identity=True)
B, I1 = generate_noncommutative_variables("B", 1, moment_matrix_id=1, hermitian=True, return_identity=True)
X = generate_commutative_variables("x", 2, real=True)
(P,) = generate_noncommutative_variables("P", 1, projector=True)

NC_REAL = "PythonRealCoefficientsNonCommutativeConstraint"
NC_COMPLEX = "PythonComplexCoefficientsNonCommutativeConstraint"
C_COMPLEX = "PythonComplexCoefficientsCommutativeConstraint"
HYBRID = (
    "Hybrid polynomials are not handled yet, but both commutative and non-commutative operators have been detected."
)


def operator_constraint_message(index, name):
    return (
        f"Couldn't convert operator constraint at index {index} into a {name}. Operator constraints must be {name} "
        "instances built from `==`/`<=`/`>=` between operators/monomials/polynomials."
    )


def same_monomial(m, n):
    return str(m) == str(n) and m.moment_matrix_id == n.moment_matrix_id and len(m) == len(n)


# ---- inference -----------------------------------------------------------

# (id, variables, objective, keyword arguments, class of the result)
INFERENCE = [
    ("c-float", X, 1.5, {}, "RealValuedCommutativeSdpRelaxation"),
    ("c-int", X, 2, {}, "RealValuedCommutativeSdpRelaxation"),
    ("c-complex-number", X, 2 + 0j, {}, "ComplexValuedCommutativeSdpRelaxation"),
    ("c-complex-polynomial", X, (1 + 0j) * X[0], {}, "ComplexValuedCommutativeSdpRelaxation"),
    ("nc-operator", A, A[0], {}, "RealValuedNonCommutativeSdpRelaxation"),
    ("nc-monomial", A, A[0] * A[0], {}, "RealValuedNonCommutativeSdpRelaxation"),
    ("nc-real-polynomial", A, A[0] + A[1], {}, "RealValuedNonCommutativeSdpRelaxation"),
    ("nc-complex-number", A, 2 + 0j, {}, "ComplexValuedNonCommutativeSdpRelaxation"),
    # Classified by class alone: zero imaginary parts still make it complex.
    ("nc-complex-polynomial", A, (1 + 0j) * A[0], {}, "ComplexValuedNonCommutativeSdpRelaxation"),
    ("nc-complex-operator-constraint", A, 1.0, {"operator_constraints": [A[0] >= 0, A[1] >= 0j]},
     "ComplexValuedNonCommutativeSdpRelaxation"),
    ("nc-complex-normalization", A, 1.0, {"normalization_constraints": [I0 == 1 + 0j]},
     "ComplexValuedNonCommutativeSdpRelaxation"),
    ("c-complex-moment-constraint", X, X[0], {"moment_constraints": [X[0] >= 0, X[1] == 0.5 + 0j]},
     "ComplexValuedCommutativeSdpRelaxation"),
    ("c-real-constraints", X, X[0], {"moment_constraints": [X[0] >= 0], "operator_constraints": [X[1] >= 0]},
     "RealValuedCommutativeSdpRelaxation"),
]


@pytest.mark.parametrize("variables, objective, kwargs, expected", [r[1:] for r in INFERENCE],
                         ids=[r[0] for r in INFERENCE])
def test_variant_inference(variables, objective, kwargs, expected):
    relaxation = get_relaxation(variables, 1, objective, **kwargs)
    assert type(relaxation) is getattr(relaxations, expected)
    assert relaxation.is_real == expected.startswith("Real")


@pytest.mark.parametrize("level", [0, 255])
def test_level_range_ends_are_accepted(level):
    # One projector keeps level 255 small: P·P is P.
    relaxation = get_relaxation([P], level, P)
    assert [str(m) for m in relaxation.generating_sets[0]] == ["I_0", "P(0)"][: 1 + (level > 0)]


# ---- errors --------------------------------------------------------------

# (id, variables, objective, keyword arguments, exception type, message)
ERRORS = [
    ("no-variables", [], 1.0, {}, ValueError, "Variables must be provided."),
    ("hybrid", [X[0], A[0]], 1.0, {}, NotImplementedError, HYBRID),
    ("hybrid-before-bad-objective-conversion", [X[0], A[0]], "text", {"assume_real": True}, NotImplementedError,
     HYBRID),
    ("not-an-operator", [A[0], A[0] * A[1]], 1.0, {}, ValueError,
     "Couldn't convert variable at index 1 into a valid operator."),
    # The inference runs first, so it reports before the variables are looked at.
    ("objective-unsupported", [], "text", {}, ValueError, "Couldn't convert objective to a supported Polynomial"),
    ("objective-real-class-when-assumed-real", A, "text", {"assume_real": True}, ValueError,
     "Couldn't convert objective polynomial to PythonRealCoefficientsNonCommutativePolynomial"),
    # The real coercion refuses complex polynomials, even with zero imaginary parts.
    ("objective-complex-when-assumed-real", X, (1 + 0j) * X[0], {"assume_real": True}, ValueError,
     "Couldn't convert objective polynomial to PythonRealCoefficientsCommutativePolynomial"),
    ("objective-other-flavour-complex", A, (1 + 0j) * X[0], {}, ValueError,
     "Couldn't convert objective polynomial to PythonComplexCoefficientsNonCommutativePolynomial"),
    ("objective-other-flavour-real", X, A[0], {}, ValueError,
     "Couldn't convert objective polynomial to PythonRealCoefficientsCommutativePolynomial"),
    ("constraint-not-a-constraint", [], 1.0, {"operator_constraints": [A[0]]}, ValueError,
     "Couldn't convert the constraint at index 0 of the operator constraints to a supported constraint"),
    ("constraint-not-a-constraint-later-list", A, 1.0,
     {"operator_constraints": [A[0] >= 0], "normalization_constraints": [I0 == 1, 1.0]}, ValueError,
     "Couldn't convert the constraint at index 1 of the normalization constraints to a supported constraint"),
    # Once complex, the rest of the lists is not classified any more.
    ("constraint-after-complex-not-classified", A, 2 + 0j, {"moment_constraints": [A[0] >= 0, "text"]}, ValueError,
     f"Couldn't convert moment constraint at index 1 into a {NC_COMPLEX}."),
    ("operator-constraint-assume-real", A, 1.0, {"operator_constraints": [A[0]], "assume_real": True}, ValueError,
     operator_constraint_message(0, NC_REAL)),
    ("operator-constraint-complex-in-real", A, 1.0, {"operator_constraints": [A[0] >= 0, A[1] >= 1j],
                                                     "assume_real": True}, ValueError,
     operator_constraint_message(1, NC_REAL)),
    ("operator-constraint-other-flavour", A, 2 + 0j, {"operator_constraints": [X[0] >= 0]}, ValueError,
     operator_constraint_message(0, NC_COMPLEX)),
    ("moment-constraint-other-flavour", A, 1.0, {"moment_constraints": [X[0] >= 0]}, ValueError,
     f"Couldn't convert moment constraint at index 0 into a {NC_REAL}."),
    ("normalization-constraint-other-flavour", X, 2 + 0j, {"normalization_constraints": [A[0] == 1]}, ValueError,
     f"Couldn't convert normalization constraint at index 0 into a {C_COMPLEX}."),
    ("moment-constraint-two-polynomials", A, 1.0, {"moment_constraints": [A[0] >= A[1]]}, ValueError,
     "Cannot convert this constraint to a (polynomial, scalar) form as both sides are polynomials."),
    ("moment-inequality-complex-value", A, 2 + 0j, {"moment_constraints": [A[0] == 1 + 2j, A[0] >= 1 + 2j]},
     ValueError, "Can't convert complex number 1+i2 with non-zero imaginary part to a real number."),
    ("normalization-inequality-complex-value", X, 2 + 0j, {"normalization_constraints": [X[0] >= 1 - 0.5j]},
     ValueError, "Can't convert complex number 1+i-0.5 with non-zero imaginary part to a real number."),
    ("normalization-inequality-nan-imaginary", X, 2 + 0j,
     {"normalization_constraints": [X[0] >= complex(1, float("nan"))]},
     ValueError, "Can't convert complex number 1+iNaN with non-zero imaginary part to a real number."),
    ("substitution-key", A, 1.0, {"substitutions": {A[0]: A[1], "text": A[0]}}, ValueError,
     "Couldn't convert substitution at index 1 to a monomial."),
    ("substitution-polynomial-value", A, 1.0, {"substitutions": {A[0]: A[0] + A[1]}}, ValueError,
     "Couldn't convert substitution at index 0 to a monomial."),
    ("substitution-number-value", A, 1.0, {"substitutions": {A[0]: 2.0}}, ValueError,
     "Couldn't convert substitution at index 0 to a monomial."),
    ("substitution-other-flavour", A, 1.0, {"substitutions": {X[0]: 1.0}}, ValueError,
     "Couldn't convert substitution at index 0 to a monomial."),
    # The builder's own failures come through unchanged.
    ("builder-failure", A, A[0] * A[1], {}, ValueError,
     "The objective polynomial must be hermitian but its difference with its adjoint is "
     f"{A[0] * A[1] - A[1] * A[0]}."),
]


@pytest.mark.parametrize("variables, objective, kwargs, error, message", [r[1:] for r in ERRORS],
                         ids=[r[0] for r in ERRORS])
def test_errors(variables, objective, kwargs, error, message):
    with pytest.raises(error) as info:
        get_relaxation(variables, 1, objective, **kwargs)
    assert type(info.value) is error
    assert str(info.value) == message


# Every row would fail later in the call (no variables, objective a string):
# argument handling must report first.
ARGUMENT_ERRORS = [
    ("level-256", {"level": 256}, OverflowError, "argument 'level'"),
    ("level-negative", {"level": -1}, OverflowError, "argument 'level'"),
    ("level-float", {"level": 1.0}, TypeError, "argument 'level'"),
    ("variables-tuple", {"variables": ()}, TypeError,
     "get_relaxation() argument 'variables' must be list, not tuple"),
    ("substitutions-list", {"substitutions": []}, TypeError,
     "get_relaxation() argument 'substitutions' must be dict, not list"),
    ("operator-constraints-tuple", {"operator_constraints": ()}, TypeError, "argument 'operator_constraints'"),
    ("moment-constraints-dict", {"moment_constraints": {}}, TypeError, "argument 'moment_constraints'"),
    ("normalization-constraints-set", {"normalization_constraints": set()}, TypeError,
     "argument 'normalization_constraints'"),
    ("strategy-none", {"substitution_strategy": None}, TypeError,
     "get_relaxation() argument 'substitution_strategy' must be RewritingStrategy, not None"),
    ("strategy-int", {"substitution_strategy": 1}, TypeError, "argument 'substitution_strategy'"),
    ("assume-real-int", {"assume_real": 1}, TypeError, "argument 'assume_real'"),
    ("unknown-keyword", {"strategy": NONE}, TypeError, "get_relaxation() got an unexpected keyword argument 'strategy'"),
]


@pytest.mark.parametrize("kwargs, error, text", [r[1:] for r in ARGUMENT_ERRORS], ids=[r[0] for r in ARGUMENT_ERRORS])
def test_argument_errors_come_first(kwargs, error, text):
    arguments = {"variables": [], "level": 1, "objective": "text", **kwargs}
    with pytest.raises(error) as info:
        get_relaxation(**arguments)
    assert type(info.value) is error
    assert text in str(info.value)


@pytest.mark.parametrize("args, message", [
    ((A, 1), "get_relaxation() missing 1 required positional argument: 'objective'"),
    ((A, 1, 1.0, None), "get_relaxation() takes 3 positional arguments but 4 were given"),
], ids=["missing", "keyword-only-given-positionally"])
def test_arity(args, message):
    with pytest.raises(TypeError) as info:
        get_relaxation(*args)
    assert str(info.value) == message


def test_none_means_default():
    relaxation = get_relaxation(A, 1, A[0], substitutions=None, operator_constraints=None, moment_constraints=None,
                                normalization_constraints=None)
    assert relaxation.inequalities == {} and relaxation.equalities == {}


# ---- conversions ---------------------------------------------------------

@pytest.mark.parametrize("strategy, rewritten", [((), "A(0)A(1)"), ((RewritingStrategy.Greedy,), "A(0)A(1)"),
                                                 ((NONE,), "A(1)A(0)")], ids=["default", "greedy", "none"])
def test_strategy_reaches_the_relaxation(strategy, rewritten):
    kwargs = {"substitution_strategy": s for s in strategy}
    relaxation = get_relaxation(A, 1, A[0], substitutions={A[1] * A[0]: A[0] * A[1]}, **kwargs)
    assert str(relaxation.rewrite(A[1] * A[0])) == rewritten


@pytest.mark.parametrize("key, value", [(B[0] * B[0], 1), (B[0] * B[0], 1.0), (B[0] * B[0], I0), (B[0], I1)],
                         ids=["int", "float", "identity-of-index-0", "identity-of-index-1"])
def test_identity_value_moves_to_the_key_index(key, value):
    relaxation = get_relaxation([*A, *B], 1, A[0], substitutions={key: value})
    assert same_monomial(relaxation.rewrite(key), I1)


def test_later_of_two_equal_keys_wins():
    # 1.0 and I0 are distinct dict keys that both convert to the identity of
    # index 0. Only the later rule, identity -> B(0), is kept: its first
    # application joins index 0 with index 1 and fails at once.
    with pytest.raises(ValueError, match="0 and 1"):
        get_relaxation(A, 1, A[0], substitutions={1.0: A[0], I0: B[0]})


def test_moment_equality_keeps_a_complex_value():
    relaxation = get_relaxation(A, 1, 2 + 0j, moment_constraints=[A[0] == 1 + 2j, A[1] >= 0.5 + 0j])
    (polynomial, value), *_ = relaxation.moment_equalities
    assert polynomial.as_dict() == ((1 + 0j) * A[0]).as_dict() and value == 1 + 2j and type(value) is complex
    (polynomial, value), *_ = relaxation.moment_inequalities
    assert value == 0.5 and type(value) is float


def test_constraints_are_routed_by_kind():
    relaxation = get_relaxation(
        A, 1, A[0],
        operator_constraints=[A[0] >= 0.5, A[1] == A[0], 0.25 <= A[1]],
        moment_constraints=[A[0] == 0.5, 0.25 <= A[1]],
        normalization_constraints=[I0 == 2.0],
    )
    assert [p.as_dict() for p in relaxation.inequalities[0]] == [(A[0] - 0.5).as_dict(), (A[1] - 0.25).as_dict()]
    assert [p.as_dict() for p in relaxation.equalities[0]] == [(A[1] - A[0]).as_dict()]
    assert [(p.as_dict(), v) for p, v in relaxation.moment_equalities] == [
        ((1.0 * A[0]).as_dict(), 0.5), ((1.0 * I0).as_dict(), 2.0)]
    assert [(p.as_dict(), v) for p, v in relaxation.moment_inequalities] == [((1.0 * A[1]).as_dict(), 0.25)]


def test_a_mutating_number_conversion_is_survived():
    # The objective's float conversion empties the lists being walked.
    variables, constraints = list(A), [A[0] >= 0] * 3

    class Shrinking:
        def __float__(self):
            variables.clear()
            constraints.clear()
            return 1.0

    with pytest.raises(ValueError, match="^Variables must be provided.$"):
        get_relaxation(variables, 1, Shrinking(), operator_constraints=constraints)


# ---- docstring -----------------------------------------------------------

ARGUMENT_DOCS = [
    ("variables", "List of [`CommutativeOperator`] **or** [`NonCommutativeOperator`] instances (mixing the two is not\n"
                  "  supported yet)."),
    ("level", "Level of the relaxation."),
    ("objective", "The polynomial to optimize."),
    ("substitutions", "Optional dictionary mapping monomials to their replacements. For equalities between "
                      "monomials,\n  `substitutions` should be preferred as it leads to smaller relaxations."),
    ("operator_constraints", "Optional list of `Constraint` objects expressing operator-level equalities and\n  "
                             "inequalities (e.g. `op == 0`, `op >= 0`)."),
    ("moment_constraints", "Optional list of `Constraint` objects expressing moment-level constraints "
                           "(`<polynomial> ==\n  value` or `<polynomial> >= value`)."),
    ("normalization_constraints", "Optional list of `Constraint` objects expressing normalization constraints (e.g.\n"
                                  "  `I_k == 0.5`). For each moment-matrix index `k` not covered by a normalization "
                                  "constraint, the default `<I_k> = 1`\n  is auto-injected."),
    ("substitution_strategy", "How to apply the substitution rules (default: `RewritingStrategy.Greedy`)."),
    ("assume_real", "If `True`, the function assumes that the problem is real-valued, instead of trying to infer\n"
                    "  whether it is the case by trying to covnert every polynomial to a real-valued one. Set this "
                    "argument to `True` to\n  speed up the initial step of the relaxation if you know that your "
                    "problem is real-valued."),
]


def test_signature_and_docstring():
    assert get_relaxation.__name__ == "get_relaxation"
    assert get_relaxation.__module__ == "zerandol.relaxations"
    assert get_relaxation.__text_signature__ == (
        "(variables, level, objective, *, substitutions=None, operator_constraints=None, moment_constraints=None, "
        "normalization_constraints=None, substitution_strategy=..., assume_real=False)"
    )
    parameters = inspect.signature(get_relaxation).parameters.values()
    assert [p.name for p in parameters] == [name for name, _ in ARGUMENT_DOCS]
    assert [p.kind for p in parameters] == [inspect.Parameter.POSITIONAL_OR_KEYWORD] * 3 + [
        inspect.Parameter.KEYWORD_ONLY] * 6
    assert get_relaxation.__doc__ == (
        "Build an SDP relaxation for a (non)commutative polynomial optimisation problem.\n\n"
        "Given a list of operator variables, a relaxation level, and an objective\npolynomial, this function "
        "constructs the moment matrix and localising\nmatrices at the requested level and returns a typed SDP "
        "relaxation object.\n\n# Arguments\n"
        + "".join(f"* `{name}` \u2013 {text}\n" for name, text in ARGUMENT_DOCS)
        + "\n# Errors\nRaises `ValueError` if the variables list is empty, if a variable cannot\nbe identified as "
        "commutative or non-commutative, or if any polynomial\ncannot be converted to the inferred coefficient type."
    )


# ---- log records ---------------------------------------------------------

# Run in a fresh interpreter: the bridge keeps the enabled level it saw at a
# target's first record, so this process may have silenced the logger.
LOG_SCENARIOS = COLLECT_SOURCE + """
import json
from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables
from zerandol.relaxations import get_relaxation

logger = logging.getLogger("zerandol.relaxations.sdp_relaxation")
logger.setLevel(logging.DEBUG)
logger.propagate = False
A, I0 = generate_noncommutative_variables("A", 2, hermitian=True, return_identity=True)
B = generate_noncommutative_variables("B", 1, moment_matrix_id=1, hermitian=True)
X = generate_commutative_variables("x", 2, real=True)
SCENARIOS = {
    "real": lambda: get_relaxation(
        [*A, *B], 1, A[0] * A[1] + A[1] * A[0], substitutions={B[0] * B[0]: 1, A[0] * A[0]: A[0]},
        operator_constraints=[A[0] >= 0.5, A[1] == A[0]], moment_constraints=[A[0] == 0.5, A[1] >= 0.25]),
    "assume-real": lambda: get_relaxation(X, 1, 2.0, assume_real=True, normalization_constraints=[X[0] >= 1]),
    "complex-objective": lambda: get_relaxation(
        A, 1, 2 + 0j, operator_constraints=[A[0] >= 0, A[1] >= 0], normalization_constraints=[I0 == 1]),
    "complex-constraint-last": lambda: get_relaxation(A, 1, 2.0, operator_constraints=[A[0] >= 0, A[1] >= 0j]),
    "complex-constraint-inside": lambda: get_relaxation(
        A, 1, 2.0, operator_constraints=[A[1] >= 0j, A[0] >= 0], moment_constraints=[A[0] >= 0]),
    "complex-inequality-value": lambda: get_relaxation(
        X, 1, 2 + 0j, moment_constraints=[X[0] == 1 + 2j, X[1] >= 1 + 2j]),
}
out = {}
for name, call in SCENARIOS.items():
    handler = Collect(lambda record: [record.levelno, record.getMessage(), record.pathname])
    logger.addHandler(handler)
    try:
        call()
    except Exception as error:
        handler.records.append(["raised", type(error).__name__, str(error)])
    logger.removeHandler(handler)
    out[name] = handler.records
print(json.dumps(out))
"""

INFO, DEBUG = 20, 10
CHECKING = (INFO, "Checking whether the problem is real-valued.")
COMPLEX = (INFO, "The problem has been found to be complex-valued.")
SUBSTITUTIONS = (DEBUG, "Converting substitutions.")
OPERATOR = (DEBUG, "Converting operator constraints.")
MOMENT = (DEBUG, "Converting moment constraints.")
NORMALIZATION = (DEBUG, "Converting normalization constraints.")
SETTING = (INFO, "Setting relaxation.")
REAL_VALUED = (DEBUG, "Setting real-valued relaxation.")
COMPLEX_VALUED = (DEBUG, "Setting complex-valued relaxation.")


def identity_index(key):
    return (DEBUG, f"Set the moment matrix index of the identity operator to the same one as {key} in a "
                   "substitution constraint.")


def operator(i, kind, polynomial):
    return (DEBUG, f"Adding polynomial at index {i} to the {kind}. ({polynomial})")


def scalar(family, i, kind, text):
    return (DEBUG, f"Adding {family} constraints at index {i} to the {family} constraints {kind}. ({text})")


EXPECTED_RECORDS = {
    "real": [
        CHECKING, SUBSTITUTIONS, identity_index("B(0)B(0)"), REAL_VALUED, OPERATOR,
        operator(0, "inequalities", A[0] - 0.5), operator(1, "equalities", A[1] - A[0]),
        MOMENT, scalar("moment", 0, "equalities", "A(0) == 0.5"), scalar("moment", 1, "inequalities", "A(1) >= 0.25"),
        NORMALIZATION, SETTING,
    ],
    "assume-real": [
        SUBSTITUTIONS, REAL_VALUED, OPERATOR, MOMENT, NORMALIZATION,
        scalar("normalization", 0, "inequalities", "x_(0) >= 1"), SETTING,
    ],
    # Once complex, each later non-empty list logs the finding once.
    "complex-objective": [
        CHECKING, COMPLEX, COMPLEX, SUBSTITUTIONS, COMPLEX_VALUED, OPERATOR,
        operator(0, "inequalities", (1 + 0j) * A[0]), operator(1, "inequalities", (1 + 0j) * A[1]),
        MOMENT, NORMALIZATION, scalar("normalization", 0, "equalities", "I == 1+0i"), SETTING,
    ],
    "complex-constraint-last": [
        CHECKING, SUBSTITUTIONS, COMPLEX_VALUED, OPERATOR,
        operator(0, "inequalities", (1 + 0j) * A[0]), operator(1, "inequalities", (1 + 0j) * A[1]),
        MOMENT, NORMALIZATION, SETTING,
    ],
    "complex-constraint-inside": [
        CHECKING, COMPLEX, COMPLEX, SUBSTITUTIONS, COMPLEX_VALUED, OPERATOR,
        operator(0, "inequalities", (1 + 0j) * A[1]), operator(1, "inequalities", (1 + 0j) * A[0]),
        MOMENT, scalar("moment", 0, "inequalities", "A(0) >= 0+0i"), NORMALIZATION, SETTING,
    ],
    # The failing inequality is logged before its value is refused.
    "complex-inequality-value": [
        CHECKING, COMPLEX, SUBSTITUTIONS, COMPLEX_VALUED, OPERATOR, MOMENT,
        scalar("moment", 0, "equalities", "x_(0) == 1+2i"), scalar("moment", 1, "inequalities", "x_(1) >= 1+2i"),
        ("raised", "ValueError", "Can't convert complex number 1+i2 with non-zero imaginary part to a real number."),
    ],
}


@pytest.fixture(scope="module")
def log_records():
    return json.loads(run_fresh(LOG_SCENARIOS, timeout=300))


@pytest.mark.parametrize("scenario", list(EXPECTED_RECORDS))
def test_log_records_in_order(log_records, scenario):
    seen = []
    for record in log_records[scenario]:
        seen.append(tuple(record) if record[0] == "raised" else tuple(record[:2]))
        if record[1] == SETTING[1]:
            break  # the builder's records follow
    assert seen == EXPECTED_RECORDS[scenario]
    assert {r[2] for r in log_records[scenario] if r[0] != "raised"} == {"src/relaxations/sdp_relaxation"}
