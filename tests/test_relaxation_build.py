"""What get_relaxation builds: generating sets, the moment matrix of a scan whose first-met monomial names a shared
entry, default normalisations, the hermiticity check, the partition of operator constraints, localising levels
(also past level 127) and the builder's log records."""

import json

import pytest

from helpers import COLLECT_SOURCE, run_fresh, terms
from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables
from zerandol.relaxations import get_relaxation

X, I0 = generate_noncommutative_variables("x", 2, hermitian=True, return_identity=True)
(A,) = generate_noncommutative_variables("a", 1)
P = generate_noncommutative_variables("P", 2, projector=True)
Q = generate_noncommutative_variables("Q", 2, projector=True)
B, I1 = generate_noncommutative_variables("b", 1, moment_matrix_id=1, hermitian=True, return_identity=True)
R = generate_commutative_variables("r", 2, real=True)
(Z,) = generate_commutative_variables("z", 1)


def texts(monomials):
    return [str(m) for m in monomials]


def export(matrix):
    """The triplet export with text keys, so that whole matrices compare in one assertion."""
    return {str(k): v for k, v in matrix.as_row_col_data_format().items()}


# ---- generating sets -------------------------------------------------------

COMMUTING = {q * p: p * q for p in P for q in Q}

# id -> (variables, level, substitutions, generating set of index 0)
GENERATING_SETS = {
    "level-0": (X, 0, None, ["I_0"]),
    "hermitian-level-1": (X, 1, None, ["I_0", "x(0)", "x(1)"]),
    "hermitian-level-2": (X, 2, None,
                          ["I_0", "x(0)", "x(1)", "x(0)x(0)", "x(0)x(1)", "x(1)x(0)", "x(1)x(1)"]),
    "adjoint-joins-the-set": ([A], 1, None, ["I_0", "a(0)", "a(0)^\u2020"]),
    # P·P is P, already at level 1: level 2 adds only the mixed words.
    "projectors-level-2": (P, 2, None, ["I_0", "P(0)", "P(1)", "P(0)P(1)", "P(1)P(0)"]),
    "commutation-rules": ([P[0], Q[0]], 2, COMMUTING, ["I_0", "P(0)", "Q(0)", "P(0)Q(0)"]),
    "rule-to-identity": ([X[0]], 2, {X[0] * X[0]: 1}, ["I_0", "x(0)"]),
    "commutative-real": (R, 2, None, ["1", "r_(0)", "r_(1)", "r_(0)r_(1)", "r_(0)^2", "r_(1)^2"]),
    "commutative-conjugate": ([Z], 1, None, ["1", "z_(0)", "z_(0)^*"]),
}


@pytest.mark.parametrize("variables, level, substitutions, expected", GENERATING_SETS.values(),
                         ids=list(GENERATING_SETS))
def test_generating_sets(variables, level, substitutions, expected):
    relaxation = get_relaxation(variables, level, 1.0, substitutions=substitutions)
    assert texts(relaxation.generating_sets[0]) == expected
    assert relaxation.moment_matrices[0].size == len(expected)


def test_one_generating_set_per_index():
    relaxation = get_relaxation([B[0], X[0]], 1, 1.0)
    assert {k: texts(v) for k, v in relaxation.generating_sets.items()} == {0: ["I_0", "x(0)"], 1: ["I_1", "b(0)"]}
    assert list(relaxation.moment_matrices) == [0, 1]


@pytest.mark.parametrize("variables, plain_variables", [
    ([X[0], X[0], X[1]], X), ([X[1], X[0]], X), ([A, A.adjoint()], [A]), ([A.adjoint(), A, A], [A]),
], ids=["repeated", "reordered", "with-adjoint", "adjoint-first"])
def test_duplicates_and_adjoints_in_the_variable_list(variables, plain_variables):
    plain = get_relaxation(plain_variables, 2, 1.0)
    relaxation = get_relaxation(variables, 2, 1.0)
    assert texts(relaxation.generating_sets[0]) == texts(plain.generating_sets[0])
    assert export(relaxation.moment_matrices[0]) == export(plain.moment_matrices[0])


# ---- moment matrices -------------------------------------------------------

def ones(n, kind):
    return [1.0 + 0j if kind == "complex" else 1.0] * n


@pytest.mark.parametrize("kind", ["real", "complex"])
def test_two_hermitian_variables(kind):
    objective = X[0] * X[1] + X[1] * X[0]
    relaxation = get_relaxation(X, 1, objective + 0j if kind == "complex" else objective)
    xy_positions = (([1], [2], ones(1, kind)), ([2], [1], ones(1, kind))) if kind == "complex" else \
        (([1, 2], [2, 1], ones(2, kind)), None)
    assert export(relaxation.moment_matrices[0]) == {
        "I_0": (([0], [0], ones(1, kind)), None),
        "x(0)": (([0, 1], [1, 0], ones(2, kind)), None),
        "x(0)x(0)": (([1], [1], ones(1, kind)), None),
        "x(0)x(1)": xy_positions,
        "x(1)": (([0, 2], [2, 0], ones(2, kind)), None),
        "x(1)x(1)": (([2], [2], ones(1, kind)), None),
    }


@pytest.mark.parametrize("kind", ["real", "complex"])
def test_first_met_monomial_names_the_entry(kind):
    # a† stands in the generating set after a, so the scan meets a at (0, 1) before a† at (0, 2), and a·a never
    # becomes a key: a†·a† is met first, at (1, 2).
    objective = 1.0 + 0j if kind == "complex" else 1.0
    matrix = get_relaxation([A], 1, objective).moment_matrices[0]
    exported = export(matrix)
    assert list(exported) == ["I_0", "a(0)", "a(0)a(0)^\u2020", "a(0)^\u2020a(0)", "a(0)^\u2020a(0)^\u2020"]
    if kind == "complex":
        assert exported["a(0)"] == (([0, 2], [1, 0], ones(2, kind)), ([0, 1], [2, 0], ones(2, kind)))
        assert exported["a(0)^\u2020a(0)^\u2020"] == (([1], [2], ones(1, kind)), ([2], [1], ones(1, kind)))
    else:
        assert exported["a(0)"] == (([0, 0, 1, 2], [1, 2, 0, 0], ones(4, kind)), None)
    canonical, found_as_adjoint, real = matrix.get_canonical(A * A)
    assert (str(canonical), found_as_adjoint, real) == ("a(0)^\u2020a(0)^\u2020", True, kind == "real")


@pytest.mark.parametrize("objective", [1.0, 1.0 + 0j], ids=["real", "complex"])
def test_every_position_holds_exactly_one_moment(objective):
    relaxation = get_relaxation([*P, *Q], 3, objective, substitutions=COMMUTING)
    matrix = relaxation.moment_matrices[0]
    seen = []
    for positions, adjoint_positions in matrix.as_row_col_data_format().values():
        for rows, cols, _ in filter(None, (positions, adjoint_positions)):
            seen.extend(zip(rows, cols))
    n = matrix.size
    assert sorted(seen) == [(i, j) for i in range(n) for j in range(n)]


# ---- normalisation and constraints -----------------------------------------

# id -> (normalization constraints, moment equalities after the user's one, moment inequalities); each pair as
# (polynomial text, value, index of its monomial)
NORMALISATIONS = {
    "defaults-in-index-order": ([], [("I", 1.0, 0), ("I", 1.0, 1)], []),
    "index-1-covered": ([I1 == 2], [("I", 2.0, 1), ("I", 1.0, 0)], []),
    "inequality-covers-index-0": ([I0 >= 0.5], [("I", 1.0, 1)], [("I", 0.5, 0)]),
}


def pairs(constraints):
    return [(str(p), v, next(iter(p.as_dict())).moment_matrix_id) for p, v in constraints]


@pytest.mark.parametrize("normalization, equalities, inequalities", NORMALISATIONS.values(), ids=list(NORMALISATIONS))
def test_default_normalisations(normalization, equalities, inequalities):
    relaxation = get_relaxation([B[0], X[0]], 1, 1.0, moment_constraints=[X[0] == 0.25],
                                normalization_constraints=normalization)
    assert pairs(relaxation.moment_equalities) == [("x(0)", 0.25, 0)] + equalities
    assert pairs(relaxation.moment_inequalities) == inequalities


@pytest.mark.parametrize("objective", [X[0] * X[1] + X[1] * X[0], 2.0 * X[0], 1.0, (1 + 0j) * X[0]],
                         ids=["sum", "operator", "number", "complex-real-coefficient"])
def test_hermitian_objectives_pass(objective):
    get_relaxation(X, 1, objective)


@pytest.mark.parametrize("variables, objective, difference", [
    (X, X[0] * X[1], "x(0)x(1) - x(1)x(0)"),
    (X, 1j * X[0], "2i * x(0)"),
    ([A], A, "a(0) - a(0)^\u2020"),
], ids=["product", "imaginary", "non-hermitian-variable"])
def test_non_hermitian_objective(variables, objective, difference):
    with pytest.raises(ValueError) as raised:
        get_relaxation(variables, 1, objective)
    assert str(raised.value) == ("The objective polynomial must be hermitian but its difference with its adjoint is "
                                 f"{difference}.")


def test_rules_can_make_the_objective_hermitian():
    relaxation = get_relaxation(X, 1, X[0] * X[1], substitutions={X[1] * X[0]: X[0] * X[1]})
    assert terms(relaxation.objective, indexed=True) == [("x(0)x(1)", 0, 1.0)]


def partition(i, kind, rest):
    return f"The polynomial at index {i} in the operator {kind} constraints {rest}"


MIXED = "isn't defined using a unique moment matrix identifier."
UNKNOWN_1 = "is defined using the moment matrix identifier 1 which isn't associated with a moment matrix."

# id -> (variables, operator constraints, objective, message)
PARTITION_ERRORS = {
    "mixed-equality": ([X[0], B[0]], [X[0] >= 0, X[0] == 0, X[0] + B[0] == 0], 1.0, partition(1, "equality", MIXED)),
    "mixed-inequality": ([X[0], B[0]], [X[0] + B[0] >= 0], 1.0, partition(0, "inequality", MIXED)),
    "index-without-variables": (X, [X[0] == 0, B[0] == 1], 1.0, partition(1, "equality", UNKNOWN_1)),
    "inequality-without-variables": (X, [B[0] >= 1], 1.0, partition(0, "inequality", UNKNOWN_1)),
    # Partitioned equalities first, then inequalities, then the objective.
    "equalities-before-inequalities": (X, [B[0] >= 1, B[0] == 1], 1.0, partition(0, "equality", UNKNOWN_1)),
    "before-the-objective": (X, [B[0] >= 1], X[0] * X[1], partition(0, "inequality", UNKNOWN_1)),
}


@pytest.mark.parametrize("variables, constraints, objective, message", PARTITION_ERRORS.values(),
                         ids=list(PARTITION_ERRORS))
def test_operator_constraint_partition_errors(variables, constraints, objective, message):
    with pytest.raises(ValueError) as raised:
        get_relaxation(variables, 1, objective, operator_constraints=constraints)
    assert str(raised.value) == message


def test_constraints_are_grouped_by_index_in_input_order():
    relaxation = get_relaxation([X[0], B[0]], 1, 1.0,
                                operator_constraints=[B[0] >= 1, X[0] >= 0, B[0] >= 2, X[0] == 1])
    assert {k: [terms(p, indexed=True) for p in v] for k, v in relaxation.inequalities.items()} == {
        0: [[("x(0)", 0, 1.0)]],
        1: [[("I_1", 1, -1.0), ("b(0)", 1, 1.0)], [("I_1", 1, -2.0), ("b(0)", 1, 1.0)]],
    }
    assert list(relaxation.equalities) == [0]
    assert {k: len(v) for k, v in relaxation.localising_moment_matrices_inequalities.items()} == {0: 1, 1: 2}
    assert relaxation.localising_moment_matrices_equalities[1] == []


# ---- localising matrices ---------------------------------------------------

# id -> (level, constraint, localising size); generating sets of X: 1, 3, 7 elements at levels 0, 1, 2
LOCALISING_LEVELS = {
    "constant-level-1": (1, lambda: 2 * I0 >= 0, 3),
    "degree-1-level-1": (1, lambda: X[0] >= 0, 1),
    "degree-2-level-2": (2, lambda: X[0] * X[1] + X[1] * X[0] >= 0, 3),
    "degree-1-level-2": (2, lambda: X[0] >= 0, 3),
    "degree-3-level-2": (2, lambda: X[0] * X[1] * X[0] >= 0, 1),
}


@pytest.mark.parametrize("level, constraint, size", LOCALISING_LEVELS.values(), ids=list(LOCALISING_LEVELS))
def test_localising_levels(level, constraint, size):
    relaxation = get_relaxation(X, level, 1.0, operator_constraints=[constraint()])
    assert relaxation.localising_moment_matrices_inequalities[0][0].size == size


def test_constant_constraint_scales_the_moment_matrix():
    relaxation = get_relaxation(X, 1, 1.0, operator_constraints=[3 * I0 >= 0])
    scaled = {k: ((r, c, [3 * v for v in d]), None) for k, ((r, c, d), _) in
              export(relaxation.moment_matrices[0]).items()}
    assert export(relaxation.localising_moment_matrices_inequalities[0][0]) == scaled


@pytest.mark.parametrize("level", [128, 130, 255])
def test_levels_past_127_do_not_wrap(level):
    # With x⁴ = I the levels 1..3 hold x, x², x³ and every later level is empty; a constraint of degree 0 or 1
    # has a localising level of at least 127 and sees all four monomials.
    relaxation = get_relaxation([X[0]], level, 1.0, substitutions={X[0] ** 4: 1},
                                operator_constraints=[2 * I0 >= 0, X[0] >= 0])
    assert texts(relaxation.generating_sets[0]) == ["I_0", "x(0)", "x(0)x(0)", "x(0)x(0)x(0)"]
    assert [m.size for m in relaxation.localising_moment_matrices_inequalities[0]] == [4, 4]


def test_localising_entry_of_a_complex_moment():
    # a + a† at level 1: localising level 0, one position recorded once in each map of a's entry.
    relaxation = get_relaxation([A], 1, 1.0 + 0j, operator_constraints=[A + A.adjoint() >= 0])
    assert export(relaxation.localising_moment_matrices_inequalities[0][0]) == {
        "a(0)": (([0], [0], [1 + 0j]), ([0], [0], [1 + 0j]))}


def test_localising_moment_outside_the_moment_matrix():
    with pytest.raises(ValueError) as raised:
        get_relaxation(X, 1, 1.0, operator_constraints=[X[0] * X[0] * X[0] >= 0])
    assert str(raised.value) == "Couldn't find the monomial x(0)x(0)x(0) in the moment matrix index."


# ---- log records -----------------------------------------------------------

# A fresh interpreter, as the bridge keeps the level it saw at a target's first record.
LOG_SCENARIO = COLLECT_SOURCE + """
import json
from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables
from zerandol.relaxations import get_relaxation

logger = logging.getLogger("zerandol.relaxations.sdp_relaxation")
logger.setLevel(logging.DEBUG)
logger.propagate = False
handler = Collect(lambda record: [record.levelno, record.getMessage()])
logger.addHandler(handler)
x = generate_noncommutative_variables("x", 1, hermitian=True)
b = generate_noncommutative_variables("b", 1, moment_matrix_id=1, hermitian=True)
get_relaxation([b[0], x[0]], 2, 1.0, operator_constraints=[x[0] >= 0, b[0] == 0])
print(json.dumps(handler.records))
"""


def test_builder_log_records_in_order():
    records = [tuple(r) for r in json.loads(run_fresh(LOG_SCENARIO, timeout=300))]
    builder = records[records.index((20, "Setting relaxation.")) + 1:]
    per_index = [
        (10, "Computing localizing matrices for equality constraints."),
        (10, "Computing localizing matrices for inequality constraints."),
    ]
    assert builder == [
        (10, "Partitioning operator equalities constraints."),
        (10, "Partitioning operator inequalities constraints."),
        (10, "Setting default normalization constraint for the moment matrix at index 0."),
        (10, "Setting default normalization constraint for the moment matrix at index 1."),
        (10, "Rewriting objective."),
        (10, "Checking if objective is hermitian."),
        (10, "Generating indexing set for moment matrix identifier 0."),
        (10, "Generating monomials of length 1."),
        (10, "Generating monomials of length 2."),
        *per_index,
        (10, "Generating indexing set for moment matrix identifier 1."),
        (10, "Generating monomials of length 1."),
        (10, "Generating monomials of length 2."),
        *per_index,
        (20, "Finished setting relaxation."),
    ]
