"""get_block_relaxation: rule values that are numbers, monomials or
polynomials, generating sets of normal forms with extra monomials, the
block record and its export, and the same SDP as get_relaxation under plain
rules."""

import math

import numpy as np
import pytest

import zerandol
from problems import (
    CGLMP3,
    I3322_1_AB,
    cglmp3,
    example,
    fermion_modes,
    heisenberg_ground_energy,
    heisenberg_ring_by_rules,
    pauli_chain,
)
from zerandol import (
    RewritingStrategy,
    generate_commutative_variables,
    generate_noncommutative_variables,
    get_block_relaxation,
    get_relaxation,
)
from zerandol.sdp import solve, standard_form


def texts(monomials):
    return [str(m) for m in monomials]


def terms(polynomial):
    """A polynomial's terms by the text of their monomials."""
    return {str(m): c for m, c in polynomial.as_dict().items()}


ONE = generate_noncommutative_variables("I", 1, return_identity=True)[1]  # the identity of index 0


# ---- the same SDP as get_relaxation under plain rules -----------------------


def chsh_observables(level, coefficient=1.0):
    A, one = generate_noncommutative_variables("A", 2, hermitian=True, return_identity=True)
    B = generate_noncommutative_variables("B", 2, hermitian=True)
    rules = {x * x: one for x in A + B} | {b * a: a * b for a in A for b in B}
    objective = coefficient * (A[0] * B[0] + A[0] * B[1] + A[1] * B[0] - A[1] * B[1])
    return A + B, level, objective, {"substitutions": rules}


def i3322(level):
    A = generate_noncommutative_variables("A", 3, hermitian=True, projector=True)
    B = generate_noncommutative_variables("B", 3, hermitian=True, projector=True)
    objective = -2 * A[0] - A[1] - B[0]
    for x, row in enumerate(example("i3322").CORRELATIONS):
        for y, c in enumerate(row):
            if c:
                objective += c * A[x] * B[y]
    return A + B, level, objective, {"substitutions": {b * a: a * b for a in A for b in B}}


def commutator():
    (X, Y), one = generate_noncommutative_variables("X", 2, hermitian=True, return_identity=True)
    return [X, Y], 2, 1j * (X * Y - Y * X), {"substitutions": {X * X: one, Y * Y: one}}


def nc_constrained(coefficient):
    x, y = generate_noncommutative_variables("x", 2, hermitian=True)
    return [x, y], 2, coefficient * (x * y + y * x - x), {
        "operator_constraints": [1 - x * x >= 0, 1 - y * y >= 0, x * y * x == y * x * y],
        "moment_constraints": [x + y >= -1],
    }


def commutative_constrained(coefficient):
    x, y = generate_commutative_variables("x", 2, real=True)
    return [x, y], 2, coefficient * (x * x * y - x + y), {
        "substitutions": {y * y * y: y},
        "operator_constraints": [1 - x * x - y * y >= 0, x * y == 0.25],
        "moment_constraints": [x >= -0.5],
        "normalization_constraints": [1.0 * x + 0 * x == 0.5],
    }


def no_substitutions():
    x = generate_noncommutative_variables("x", 2)
    return x, 2, x[0] * x[1] + x[1].adjoint() * x[0].adjoint(), {}


EQUIVALENT = [
    pytest.param(lambda: chsh_observables(1), id="chsh-level-1"),
    pytest.param(lambda: chsh_observables(2), id="chsh-level-2"),
    pytest.param(lambda: chsh_observables(2, 1 + 0j), id="chsh-complex"),
    pytest.param(lambda: i3322(2), id="i3322-projectors"),
    pytest.param(commutator, id="commutator-complex"),
    pytest.param(lambda: nc_constrained(1.0), id="noncommutative-constraints"),
    pytest.param(lambda: nc_constrained(1 + 0j), id="noncommutative-constraints-complex"),
    pytest.param(lambda: commutative_constrained(1.0), id="commutative"),
    pytest.param(lambda: commutative_constrained(1 + 0j), id="commutative-complex"),
    pytest.param(no_substitutions, id="non-hermitian-no-rules"),
]


@pytest.mark.parametrize("make", EQUIVALENT)
def test_plain_rules_give_get_relaxations_standard_form(make):
    variables, level, objective, options = make()
    expected = standard_form(get_relaxation(variables, level, objective, **options))
    got = standard_form(get_block_relaxation(variables, level, objective, **options))
    assert got.is_real == expected.is_real
    assert texts(got.monomials) == texts(expected.monomials)
    assert np.array_equal(got.real_index, expected.real_index)
    assert np.array_equal(got.imag_index, expected.imag_index)
    assert [(b.kind, b.moment_matrix_id, b.position, b.size) for b in got.blocks] == [
        (b.kind, b.moment_matrix_id, b.position, b.size) for b in expected.blocks
    ]
    for mine, theirs in zip(got.blocks, expected.blocks):
        assert (mine.F != theirs.F).nnz == 0
    for name in ("c", "b_eq", "b_ge"):
        assert np.array_equal(getattr(got, name), getattr(expected, name)), name
    assert (got.A_eq != expected.A_eq).nnz == 0
    assert (got.A_ge != expected.A_ge).nnz == 0


@pytest.mark.parametrize("make", EQUIVALENT[:2] + EQUIVALENT[3:5])
def test_plain_rules_keep_get_relaxations_generating_sets(make):
    variables, level, objective, options = make()
    expected = get_relaxation(variables, level, objective, **options)
    got = get_block_relaxation(variables, level, objective, **options)
    moment_blocks = [b for b in got.blocks if b.kind == "moment"]
    assert [(b.moment_matrix_id, texts(b.generating_set)) for b in moment_blocks] == [
        (k, texts(g)) for k, g in expected.generating_sets.items()
    ]


@pytest.mark.solver
@pytest.mark.parametrize("make", [EQUIVALENT[1], EQUIVALENT[3], EQUIVALENT[4]])
def test_plain_rules_give_get_relaxations_bound(make):
    variables, level, objective, options = make()
    expected = solve(get_relaxation(variables, level, objective, **options), sense="max").value
    got = solve(get_block_relaxation(variables, level, objective, **options), sense="max").value
    assert got == pytest.approx(expected, abs=1e-6)


# ---- published and exactly computed bounds ----------------------------------


@pytest.mark.solver
@pytest.mark.parametrize("level, intermediate", [(2, False), (1, True)], ids=["level-2", "1+AB"])
def test_cglmp3(level, intermediate):
    A, B, I, rules = cglmp3()
    extra = [a * b for a in A for b in B] if intermediate else None
    r = get_block_relaxation(A + B, level, I, substitutions=rules, extra_monomials=extra)
    assert solve(r, sense="max").value == pytest.approx(CGLMP3, abs=1e-5)


@pytest.mark.solver
def test_i3322_at_1_plus_ab():
    variables, _, objective, options = i3322(1)
    A, B = variables[:3], variables[3:]
    r = get_block_relaxation(variables, 1, objective, extra_monomials=[a * b for a in A for b in B], **options)
    assert solve(r, sense="max").value == pytest.approx(I3322_1_AB, abs=5e-5)


@pytest.mark.solver
@pytest.mark.parametrize("n", [4, 5, 6])
def test_heisenberg_ring_against_exact_diagonalisation(n):
    variables, H, rules = heisenberg_ring_by_rules(n)
    bound = solve(get_block_relaxation(variables, 2, H, substitutions=rules)).value
    exact = heisenberg_ground_energy(n)
    # A lower bound, tight on the even rings; the frustrated odd ring is not.
    assert bound <= exact + 1e-6
    if n % 2 == 0:
        assert bound == pytest.approx(exact, abs=1e-5)


@pytest.mark.solver
@pytest.mark.parametrize("n, level", [(4, 1), (5, 1), (4, 2)])
def test_free_fermions_on_a_ring(n, level):
    a, c, rules = fermion_modes(n)
    H = -sum(c[i] * a[(i + 1) % n] + c[(i + 1) % n] * a[i] for i in range(n))
    energies = [-2 * math.cos(2 * math.pi * k / n) for k in range(n)]
    bound = solve(get_block_relaxation(a, level, H, substitutions=rules)).value
    assert bound == pytest.approx(sum(e for e in energies if e < 0), abs=1e-5)


# ---- SDP sizes --------------------------------------------------------------


def test_cglmp3_level_4_size():
    A, B, I, rules = cglmp3()
    r = get_block_relaxation(A + B, 4, I, substitutions=rules)
    assert [(b.kind, b.size) for b in r.blocks] == [("moment", 393)]
    assert len(r.moments) == 7625


def test_heisenberg_ring_6_level_2_size():
    variables, H, rules = heisenberg_ring_by_rules(6)
    r = get_block_relaxation(variables, 2, H, substitutions=rules)
    assert [(b.kind, b.size) for b in r.blocks] == [("moment", 154)]
    assert len(r.moments) == 1909
    assert not r.is_real


# ---- rewriting with scaled and polynomial values ----------------------------


def test_pauli_phases_stay_exact():
    X, Y, Z, rules = pauli_chain(1)
    r = get_block_relaxation(X + Y + Z, 1, X[0], substitutions=rules)
    word = X[0] * Y[0] * Z[0]  # = i
    assert terms(r.rewrite(word)) == {str(ONE): 1j}
    power = word
    for _ in range(19):
        power = power * word
    got = terms(r.rewrite(power))[str(ONE)]  # i^20, no drift
    assert (got.real, got.imag) == (1.0, 0.0)
    assert terms(r.rewrite(Y[0] * X[0] * Y[0])) == {str(X[0]): -1}


def test_polynomial_values_rewrite_every_term():
    a, c, rules = fermion_modes(2)
    r = get_block_relaxation(a, 1, c[0] * a[0], substitutions=rules)
    # a0 a0† a1 a1† = (1 - n0)(1 - n1)
    # a0 a0† a1 a1† = (1 - n0)(1 - n1), and n0 n1 = a0† a0 a1† a1 = -a0† a1† a0 a1
    got = terms(r.rewrite(a[0] * c[0] * a[1] * c[1]))
    assert got == {str(ONE): 1, str(c[0] * a[0]): -1, str(c[1] * a[1]): -1, str(c[0] * c[1] * a[0] * a[1]): -1}


def test_rules_that_do_not_terminate_raise():
    x, y = generate_noncommutative_variables("x", 2, hermitian=True)
    with pytest.raises(ValueError, match="did not terminate after 1000000 applications"):
        get_block_relaxation([x, y], 2, x, substitutions={x * y: 2 * y * x, y * x: x * y})


def test_a_position_that_rewrites_to_zero_has_no_entry():
    A, B, I, rules = cglmp3()
    r = get_block_relaxation(A + B, 1, I, substitutions=rules)
    generating = texts(r.blocks[0].generating_set)
    i, j = generating.index(str(A[0])), generating.index(str(A[1]))  # P_0 P_1 of one setting
    block, row, col, _, _, _ = (np.asarray(a) for a in r.as_arrays())
    assert not np.any((row == i) & (col == j))
    assert np.any((row == i) & (col == i))


# ---- generating sets ---------------------------------------------------------


def test_generating_sets_hold_normal_forms():
    X, Y, Z, rules = pauli_chain(1)
    x, y, z = X[0], Y[0], Z[0]
    # Level 2 words: X X -> 1, X Y -> i Z, ...: nothing new beyond level 1.
    r = get_block_relaxation([x, y, z], 2, x, substitutions=rules)
    assert texts(r.blocks[0].generating_set) == texts([ONE, x, y, z])
    # A sum adds each new monomial, a word that rewrites to 0 nothing, a repeat nothing.
    a, c, rules = fermion_modes(1)
    level_1 = get_relaxation(a, 1, c[0] * a[0]).generating_sets[0]
    r = get_block_relaxation(a, 1, c[0] * a[0], substitutions=rules, extra_monomials=[a[0] * c[0], a[0] * a[0], c[0] * a[0]])
    assert texts(r.blocks[0].generating_set) == texts([*level_1, c[0] * a[0]])


def test_extra_monomials_follow_the_level_in_the_order_given():
    A = generate_noncommutative_variables("A", 2, hermitian=True, projector=True)
    B = generate_noncommutative_variables("B", 2, hermitian=True, projector=True)
    rules = {b * a: a * b for a in A for b in B}
    extra = [A[1] * B[0], B[1] * A[0], A[0] * B[0]]
    r = get_block_relaxation(A + B, 1, A[0], substitutions=rules, extra_monomials=extra)
    level_1 = get_relaxation(A + B, 1, A[0], substitutions=rules).generating_sets[0]
    assert texts(r.blocks[0].generating_set) == texts([*level_1, A[1] * B[0], A[0] * B[1], A[0] * B[0]])


def test_localising_matrices_keep_the_level_rule():
    x, y = generate_noncommutative_variables("x", 2, hermitian=True)
    r = get_block_relaxation(
        [x, y], 1, x, operator_constraints=[1 - x * x >= 0, x * y - y * x == 0], extra_monomials=[x * y]
    )
    assert [(b.kind, b.size) for b in r.blocks] == [("moment", 4), ("localising", 1), ("equality", 1)]
    assert str(r.blocks[1].constraint) == str(1 - x * x)
    assert r.blocks[0].constraint is None


# ---- errors -----------------------------------------------------------------


def test_complex_rule_values_make_the_relaxation_complex():
    X, Y, Z, rules = pauli_chain(1)
    assert not get_block_relaxation(X + Y + Z, 1, Z[0], substitutions=rules).is_real
    with pytest.raises(ValueError, match=r"substitution at index 3 \(.*\): its value has complex coefficients"):
        get_block_relaxation(X + Y + Z, 1, Z[0], substitutions=rules, assume_real=True)


@pytest.mark.parametrize("key, value, message", [
    ("pattern", "value", "its pattern must be an operator or monomial"),
    ("number", "value", "its pattern must be an operator or monomial"),
    ("x", "commutative", "its value must be a number, operator, monomial or polynomial"),
    ("x", "text", "its value must be a number, operator, monomial or polynomial"),
], ids=["commutative-pattern", "number-pattern", "commutative-value", "text-value"])
def test_a_rule_that_does_not_convert_is_named(key, value, message):
    x, y = generate_noncommutative_variables("x", 2, hermitian=True)
    (u,) = generate_commutative_variables("u", 1)
    keys = {"pattern": u, "number": 2, "x": x * y}
    values = {"value": y, "commutative": u * u, "text": "y"}
    rules = {y * y: 1, keys[key]: values[value]}
    with pytest.raises(ValueError, match=rf"Couldn't convert the substitution at index 1 \(.+ -> .+\): {message}"):
        get_block_relaxation([x, y], 1, x, substitutions=rules)


def test_rules_under_which_a_moment_and_its_adjoint_disagree_are_refused():
    # <pq> + <qp> = 1 ties the moment of pq to a sum, not to one moment.
    p, q = generate_noncommutative_variables("p", 2, hermitian=True)
    with pytest.raises(ValueError) as error:
        get_block_relaxation([p, q], 1, p, substitutions={q * p: 1 - p * q})
    assert str(error.value) == (
        f"The substitution rules give the moment of {p * q} and the moment of its adjoint {q * p} values that "
        f"disagree: {q * p} rewrites to {1 - p * q}."
    )


@pytest.mark.parametrize("assume_real", [False, True], ids=["complex", "real"])
def test_a_moment_whose_adjoint_is_a_multiple_of_itself_is_pinned(assume_real):
    # Anticommuting involutions: <xy> = -conj(<xy>) is imaginary (0 in a real relaxation).
    (x, y), one = generate_noncommutative_variables("x", 2, hermitian=True, return_identity=True)
    rules = {x * x: one, y * y: one, y * x: -1 * x * y}
    r = get_block_relaxation([x, y], 1, x, substitutions=rules, assume_real=assume_real)
    k = texts(r.moments).index(str(x * y))
    assert r.conjugate_relations == [(k, -1 + 0j)]
    (a,) = generate_noncommutative_variables("a", 1)
    r = get_block_relaxation([a], 1, a * a.adjoint(), substitutions={a.adjoint(): 0})
    assert r.conjugate_relations == [(texts(r.moments).index(str(a)), 0j)]


@pytest.mark.solver
def test_pinned_moments_reach_the_bound():
    # i X Z for anticommuting involutions X, Z is a Pauli Y: largest eigenvalue 1.
    (x, z), one = generate_noncommutative_variables("x", 2, hermitian=True, return_identity=True)
    rules = {x * x: one, z * z: one, z * x: -1 * x * z}
    r = get_block_relaxation([x, z], 2, 1j * x * z, substitutions=rules)
    assert solve(r, sense="max").value == pytest.approx(1.0, abs=1e-6)


def test_extra_monomials_must_be_monomials_of_a_moment_matrix():
    x = generate_noncommutative_variables("x", 1, hermitian=True)
    (z,) = generate_noncommutative_variables("z", 1, hermitian=True, moment_matrix_id=1)
    with pytest.raises(ValueError, match="Couldn't convert the extra monomial at index 1"):
        get_block_relaxation(x, 1, x[0], extra_monomials=[x[0], x[0] + 1])
    with pytest.raises(ValueError, match="The monomial at index 0 in the extra monomials is defined using the moment "
                                         "matrix identifier 1 which isn't associated with a moment matrix."):
        get_block_relaxation(x, 1, x[0], extra_monomials=[z])
    with pytest.raises(TypeError, match="get_block_relaxation\\(\\) argument 'extra_monomials' must be list, not tuple"):
        get_block_relaxation(x, 1, x[0], extra_monomials=(x[0],))


def test_the_objective_must_be_hermitian_after_rewriting():
    X, Y, Z, rules = pauli_chain(1)
    with pytest.raises(ValueError, match="must be hermitian"):
        get_block_relaxation(X + Y + Z, 1, X[0] * Y[0], substitutions=rules)  # i Z
    get_block_relaxation(X + Y + Z, 1, -1j * X[0] * Y[0], substitutions=rules)  # Z


# ---- the record -------------------------------------------------------------


def test_names_are_importable():
    assert zerandol.get_block_relaxation is zerandol.relaxations.get_block_relaxation
    assert zerandol.relaxations.BlockRelaxation.__module__ == "zerandol.relaxations"
    assert zerandol.relaxations.Block.__match_args__ == (
        "kind", "moment_matrix_id", "generating_set", "size", "constraint", "clique", "step"
    )


def test_export_rebuilds_the_moment_matrix_of_a_state():
    """Pauli chain of 2 sites in a random state: the moment matrix from the
    export equals the Gram matrix of its generating words' matrices."""
    X, Y, Z, rules = pauli_chain(2)
    r = get_block_relaxation(X + Y + Z, 2, Z[0] * Z[1], substitutions=rules)
    paulis = {"X": np.array([[0, 1], [1, 0]]), "Y": np.array([[0, -1j], [1j, 0]]), "Z": np.diag([1.0, -1.0])}
    site = {}
    for label, ops in zip("XYZ", (X, Y, Z)):
        for s, op in enumerate(ops):
            site[str(op)] = np.kron(paulis[label], np.eye(2)) if s == 0 else np.kron(np.eye(2), paulis[label])

    def matrix(monomial):
        out = np.eye(4, dtype=complex)
        for factor in str(monomial).replace("I_0", "").split(")")[:-1] if str(monomial) != "I_0" else []:
            out = out @ site[factor + ")"]
        return out

    rng = np.random.default_rng(1)
    psi = rng.normal(size=4) + 1j * rng.normal(size=4)
    psi /= np.linalg.norm(psi)
    values = np.array([psi.conj() @ matrix(m) @ psi for m in r.moments])
    block, row, col, moment, adjoint, coefficient = (np.asarray(a) for a in r.as_arrays())
    coefficient = coefficient.view(np.complex128)
    g = r.blocks[0].generating_set
    built = np.zeros((len(g), len(g)), dtype=complex)
    np.add.at(built, (row, col), coefficient * np.where(adjoint == 1, values[moment].conj(), values[moment]))
    gram = np.array([[psi.conj() @ matrix(a).conj().T @ matrix(b) @ psi for b in g] for a in g])
    assert np.allclose(built, gram)
    # change_variables with the same values
    mapping = dict(zip(r.moments, values.tolist()))
    assert r.change_variables(1.0 * X[0] * Y[0] + 0j, mapping) == pytest.approx(1j * values[texts(r.moments).index(str(Z[0]))])


def test_strategy_none_keeps_words():
    x, y = generate_noncommutative_variables("x", 2, hermitian=True)
    r = get_block_relaxation([x, y], 1, x, substitutions={y * x: -1 * x * y}, substitution_strategy=getattr(RewritingStrategy, "None"))
    assert texts(r.blocks[0].generating_set) == texts([ONE, x, y])


# ---- the solving layer --------------------------------------------------------


@pytest.mark.solver
def test_cvxpy_model_and_sdpa_file_of_a_block_relaxation(tmp_path):
    from zerandol.sdp import read_sdpa, to_cvxpy, write_sdpa

    variables, H, rules = heisenberg_ring_by_rules(4)
    r = get_block_relaxation(variables, 2, H, substitutions=rules)
    problem = to_cvxpy(r).problem("min")
    problem.solve(solver="CLARABEL")
    assert problem.value == pytest.approx(heisenberg_ground_energy(4), abs=1e-5)
    path = tmp_path / "ring.dat-s"
    write_sdpa(r, path)
    assert read_sdpa(path) is not None
