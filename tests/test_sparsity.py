"""Sparse block relaxations: correlative cliques of the interaction graph,
term-sparsity blocks from the support, and their bounds against dense
relaxations, published minima and exact diagonalisation."""

import pytest

from problems import (
    broyden_banded,
    broyden_banded_squares,
    broyden_tridiagonal,
    heisenberg_ground_energy,
    heisenberg_ring_by_rules,
)
from zerandol import generate_commutative_variables, generate_noncommutative_variables, get_block_relaxation
from zerandol.sdp import solve


def names(monomials):
    return sorted(str(m) for m in monomials)


# ---- problems ----------------------------------------------------------------


def chained_singular(n):
    """Noncommutative chained singular function; minimum 0 at x = 0."""
    x = generate_noncommutative_variables("x", n, hermitian=True)
    objective = 0
    for i in range(0, n - 3, 2):
        a, b = x[i + 1] - 2 * x[i + 2], x[i] - 10 * x[i + 3]
        objective = objective + (x[i] + 10 * x[i + 1]) ** 2 + 5 * (x[i + 2] - x[i + 3]) ** 2
        objective = objective + (a * a) ** 2 + 10 * (b * b) ** 2
    return x, 2, objective, {}


def chained_wood(n):
    """Noncommutative chained Wood function, 1 + a sum of hermitian squares; minimum 1 at x = 1."""
    x, one = generate_noncommutative_variables("x", n, hermitian=True, return_identity=True)
    objective = one
    for i in range(0, n - 3, 2):
        objective = objective + 100 * (x[i + 1] - x[i] * x[i]) ** 2 + (one - x[i]) ** 2
        objective = objective + 90 * (x[i + 3] - x[i + 2] * x[i + 2]) ** 2 + (one - x[i + 2]) ** 2
        objective = objective + 10 * (x[i + 1] + x[i + 3] - 2 * one) ** 2 + 0.1 * (x[i + 1] - x[i + 3]) ** 2
    return x, 2, objective, {}


def rosenbrock(n):
    """Commutative generalised Rosenbrock function; minimum 0 at x = 1."""
    x, one = generate_commutative_variables("x", n, real=True, return_identity=True)
    objective = sum(100 * (x[i] - x[i - 1] ** 2) ** 2 + (one - x[i]) ** 2 for i in range(1, n))
    return x, 2, objective, {}


def constrained_chain(n):
    """Anticommutators along a chain of operators in the unit ball, with one
    constraint over two operators: localising and equality blocks."""
    x = generate_noncommutative_variables("x", n, hermitian=True)
    objective = sum(x[i] * x[i + 1] + x[i + 1] * x[i] for i in range(n - 1)) - x[0]
    constraints = [1 - x[i] * x[i] >= 0 for i in range(n)] + [x[0] * x[1] - x[1] * x[0] == 0]
    return x, 2, objective, {"operator_constraints": constraints}


def commutative_complex(n):
    """Complex commutative variables on a chain, with a complex coefficient."""
    z, one = generate_commutative_variables("z", n, return_identity=True)
    objective = 0
    for i in range(n):
        objective = objective + (z[i] * z[i].adjoint() - one) ** 2
    for i in range(n - 1):
        objective = objective + 1j * z[i] * z[i + 1].adjoint() - 1j * z[i + 1] * z[i].adjoint()
    return z, 2, objective, {}


def heisenberg(n):
    variables, hamiltonian, rules = heisenberg_ring_by_rules(n)
    return variables, 2, hamiltonian, {"substitutions": rules}


def relax(problem, **sparsity):
    variables, level, objective, options = problem
    return get_block_relaxation(variables, level, objective, **options, **sparsity)


# ---- structure: cliques, placement, blocks (no solver) -----------------------


@pytest.mark.parametrize("objective_of, expected", [
    (lambda x: x[0] * x[1] + x[1] * x[2] + x[2] * x[3], [["x(0)", "x(1)"], ["x(1)", "x(2)"], ["x(2)", "x(3)"]]),
    # a 4-cycle takes one chord: two triangles sharing it
    (lambda x: x[0] * x[1] + x[1] * x[2] + x[2] * x[3] + x[3] * x[0], 2),
    # a star: one clique per leaf
    (lambda x: x[0] * x[1] + x[0] * x[2] + x[0] * x[3], [["x(0)", "x(1)"], ["x(0)", "x(2)"], ["x(0)", "x(3)"]]),
    # an unused variable is a clique of its own
    (lambda x: x[0] * x[1] * x[2], [["x(0)", "x(1)", "x(2)"], ["x(3)"]]),
], ids=["chain", "cycle", "star", "isolated"])
def test_cliques_of_the_interaction_graph(objective_of, expected):
    x = generate_noncommutative_variables("x", 4, hermitian=True)
    objective = objective_of(x)
    r = get_block_relaxation(x, 2, objective + objective.adjoint(), correlative_sparsity=True)
    cliques = [names(c) for c in r.cliques]
    if isinstance(expected, int):
        assert len(cliques) == expected and all(len(c) == 3 for c in cliques)
        edges = {("x(0)", "x(1)"), ("x(1)", "x(2)"), ("x(2)", "x(3)"), ("x(0)", "x(3)")}
        assert all(any(a in c and b in c for c in cliques) for a, b in edges)
    else:
        assert sorted(cliques) == expected
    # one moment block per clique, over its words up to the level (hermitian: 1 + k + k^2)
    moments = [b for b in r.blocks if b.kind == "moment"]
    assert [b.clique for b in moments] == list(range(len(cliques)))
    assert [b.size for b in moments] == [1 + len(c) + len(c) ** 2 for c in cliques]


def test_a_constraint_joins_its_variables_and_lives_in_their_clique():
    x = generate_noncommutative_variables("x", 4, hermitian=True)
    objective = x[0] * x[1] + x[1] * x[0] + x[2] * x[3] + x[3] * x[2]
    constraints = [1 - x[1] * x[1] - x[2] * x[2] >= 0, x[3] * x[3] - x[3] == 0]
    r = get_block_relaxation(x, 2, objective, operator_constraints=constraints, correlative_sparsity=True)
    cliques = [names(c) for c in r.cliques]
    assert sorted(cliques) == [["x(0)", "x(1)"], ["x(1)", "x(2)"], ["x(2)", "x(3)"]]
    placed = {b.kind: cliques[b.clique] for b in r.blocks if b.kind != "moment"}
    assert placed == {"localising": ["x(1)", "x(2)"], "equality": ["x(2)", "x(3)"]}
    # degree 2 at level 2: the localising set is the clique's words up to length 1
    assert {b.kind: b.size for b in r.blocks if b.kind != "moment"} == {"localising": 3, "equality": 3}
    assert [b.kind for b in r.blocks] == ["moment"] * 3 + ["localising", "equality"]


def test_extra_monomials_join_the_cliques_that_hold_them():
    x = generate_noncommutative_variables("x", 3, hermitian=True)
    objective = x[0] * x[1] + x[1] * x[0] + x[1] * x[2] + x[2] * x[1]
    r = get_block_relaxation(x, 1, objective, correlative_sparsity=True, extra_monomials=[x[0] * x[1]])
    assert [b.size for b in r.blocks] == [4, 3]
    assert "x(0)x(1)" in names(r.blocks[0].generating_set)
    with pytest.raises(ValueError, match="extra monomial at index 0 has variables in no single clique"):
        get_block_relaxation(x, 1, objective, correlative_sparsity=True, extra_monomials=[x[0] * x[2]])


def reference_blocks(problem):
    """The "block" step-1 term sparsity of the dense generating set, from its
    definition: every pair tried, joined when a monomial of rewrite(g† h)
    lies in the support (objective, g† g, closed under adjoints); 1 x 1
    blocks whose g† g is a positive number dropped."""
    dense = relax(problem)
    G = dense.blocks[0].generating_set
    identity = str(G[0])
    rewritten = lambda m: dense.rewrite(m).as_dict()  # noqa: E731
    support = set()
    for m in list(dense.objective.as_dict()) + [g.adjoint() * g for g in G]:
        for t in rewritten(m):
            support |= {str(t)} | {str(u) for u in rewritten(t.adjoint())}
    parent = list(range(len(G)))

    def root(i):
        while parent[i] != i:
            i = parent[i]
        return i

    for i in range(len(G)):
        for j in range(i + 1, len(G)):
            if any(str(t) in support for t in rewritten(G[i].adjoint() * G[j])):
                parent[root(i)] = root(j)
    pieces = {}
    for i in range(len(G)):
        pieces.setdefault(root(i), []).append(i)
    out = set()
    for piece in pieces.values():
        if len(piece) == 1 and piece[0] != 0:  # G[0] is the identity
            square = rewritten(G[piece[0]].adjoint() * G[piece[0]])
            if len(square) == 1 and str(next(iter(square))) == identity and next(iter(square.values())).real > 0:
                continue
        out.add(frozenset(str(G[i]) for i in piece))
    return out


@pytest.mark.parametrize("problem", [
    pytest.param(lambda: broyden_tridiagonal(4), id="free-words"),
    pytest.param(lambda: heisenberg(4), id="pauli-rules"),
    pytest.param(lambda: rosenbrock(3), id="commutative"),
    pytest.param(lambda: commutative_complex(3), id="commutative-complex"),
])
def test_term_blocks_follow_their_definition(problem):
    p = problem()
    r = relax(p, term_sparsity="block")
    assert {frozenset(str(g) for g in b.generating_set) for b in r.blocks} == reference_blocks(p)
    assert {b.step for b in r.blocks} == {1} and {b.clique for b in r.blocks} == {None}


def test_term_blocks_by_hand():
    """x y + y x at level 1: the support is {x y, y x, x^2, y^2, 1}, which joins x and y only."""
    x, y = generate_noncommutative_variables("x", 2, hermitian=True)
    r = get_block_relaxation([x, y], 1, x * y + y * x, term_sparsity="block", term_sparsity_steps=5)
    assert [names(b.generating_set) for b in r.blocks] == [["I_0"], ["x(0)", "x(1)"]]
    # the blocks already contain every moment of their support: the steps stop at 1
    assert [b.step for b in r.blocks] == [1, 1]


def test_chordal_blocks_cover_every_edge_of_a_block_component():
    """Chordal term sparsity splits a component into cliques; every pair of
    a "block" component that the support joins shares some clique."""
    p = broyden_tridiagonal(4)
    by_block = relax(p, term_sparsity="block")
    by_chordal = relax(p, term_sparsity="chordal")
    largest = max(b.size for b in by_block.blocks)
    assert max(b.size for b in by_chordal.blocks) < largest
    covered = set().union(*({str(g) for g in b.generating_set} for b in by_chordal.blocks))
    assert covered == {str(g) for b in by_block.blocks for g in b.generating_set}


@pytest.mark.parametrize("problem", [
    lambda: broyden_tridiagonal(4), lambda: constrained_chain(3), lambda: heisenberg(3), lambda: rosenbrock(3),
], ids=["free", "constrained", "pauli", "commutative"])
def test_all_off_is_the_dense_relaxation(problem):
    p = problem()
    dense = relax(p)
    off = relax(p, correlative_sparsity=False, term_sparsity=None, term_sparsity_steps=3)
    assert names(off.moments) == names(dense.moments) and off.cliques == []
    assert [(b.kind, b.size, b.clique, b.step) for b in off.blocks] == [
        (b.kind, b.size, None, None) for b in dense.blocks
    ]
    assert [bytes(a) for a in off.as_arrays()] == [bytes(a) for a in dense.as_arrays()]


@pytest.mark.parametrize("arguments, error, message", [
    ({"term_sparsity": "blocks"}, ValueError, 'term_sparsity must be None, "block" or "chordal"'),
    ({"term_sparsity": 1}, TypeError, "argument 'term_sparsity' must be str or None"),
    ({"correlative_sparsity": 1}, TypeError, "argument 'correlative_sparsity' must be bool"),
    ({"term_sparsity_steps": 0}, ValueError, "term_sparsity_steps must be an integer from 1"),
    ({"term_sparsity_steps": 10**30}, ValueError, "term_sparsity_steps must be an integer from 1"),
    ({"term_sparsity_steps": 1.0}, TypeError, "argument 'term_sparsity_steps' must be int"),
])
def test_bad_sparsity_arguments(arguments, error, message):
    x, y = generate_noncommutative_variables("x", 2, hermitian=True)
    with pytest.raises(error, match=message):
        get_block_relaxation([x, y], 1, x * y + y * x, **arguments)


# ---- bounds --------------------------------------------------------------------

SPARSITIES = {
    "correlative": {"correlative_sparsity": True},
    "block": {"term_sparsity": "block"},
    "chordal": {"term_sparsity": "chordal"},
    "both": {"correlative_sparsity": True, "term_sparsity": "chordal", "term_sparsity_steps": 2},
}

TABLE = {
    "nc-real": lambda: broyden_tridiagonal(4),
    "nc-constrained": lambda: constrained_chain(3),
    "nc-complex": lambda: heisenberg(4),
    "commutative-real": lambda: rosenbrock(4),
    "commutative-complex": lambda: commutative_complex(3),
}


def bound(problem, **sparsity):
    result = solve(relax(problem, **sparsity))
    assert result.status == "optimal", result.status
    return result.value


@pytest.fixture(scope="module")
def dense_bounds():
    return {name: bound(problem()) for name, problem in TABLE.items()}


@pytest.mark.solver
@pytest.mark.parametrize("sparsity", SPARSITIES)
@pytest.mark.parametrize("name", TABLE)
def test_a_sparse_bound_is_never_better_than_the_dense_one(name, sparsity, dense_bounds):
    assert bound(TABLE[name](), **SPARSITIES[sparsity]) <= dense_bounds[name] + 1e-5 * max(1, abs(dense_bounds[name]))


@pytest.mark.solver
@pytest.mark.parametrize("name", ["nc-real", "nc-complex", "commutative-real"])
def test_block_term_sparsity_reaches_the_dense_bound(name, dense_bounds):
    value = bound(TABLE[name](), term_sparsity="block", term_sparsity_steps=4)
    assert value == pytest.approx(dense_bounds[name], abs=1e-5 * max(1, abs(dense_bounds[name])))


@pytest.mark.solver
@pytest.mark.parametrize("problem, minimum, solver", [
    pytest.param(lambda: broyden_tridiagonal(8), 0.0, None, id="broyden-tridiagonal"),
    pytest.param(lambda: broyden_tridiagonal(60), 0.0, "clarabel", id="broyden-tridiagonal-60"),
    # its minimiser is singular, which the default solver does not reach
    pytest.param(lambda: chained_singular(8), 0.0, "clarabel", id="chained-singular"),
    pytest.param(lambda: chained_wood(8), 1.0, None, id="chained-wood"),
    pytest.param(lambda: rosenbrock(8), 0.0, None, id="rosenbrock"),
])
def test_published_minima(problem, minimum, solver):
    r = relax(problem(), correlative_sparsity=True, term_sparsity="block")
    result = solve(r, solver=solver)
    assert result.status == "optimal" and result.value == pytest.approx(minimum, abs=2e-4)


def test_each_square_of_broyden_banded_lies_in_one_chordal_block():
    """f = sum f_i† f_i is a sum of squares, so the sparse bound is its minimum 0 once
    every f_i's words share a block. The support drops the words that cancel between the
    squares (x_j x_{j+1}, and near the end x_j x_{j+1}^2), so the term graph does not join
    them; which equally small chordal extension is taken then decides it."""
    _, squares = broyden_banded_squares(14)
    r = relax(broyden_banded(14), correlative_sparsity=True, term_sparsity="chordal")
    assert max(b.size for b in r.blocks) == 15
    blocks = [set(names(b.generating_set)) for b in r.blocks]
    for i, f in enumerate(squares):
        words = {str(m) for m in f.as_dict()}
        assert any(words <= b for b in blocks), f"the words of f_{i} share no block"


@pytest.mark.solver
@pytest.mark.parametrize("n", [4, 14])  # at 14 a split square once gave -0.94
def test_broyden_banded_minimum(n):
    r = relax(broyden_banded(n), correlative_sparsity=True, term_sparsity="chordal")
    assert solve(r).value == pytest.approx(0.0, abs=2e-4)


@pytest.mark.solver
@pytest.mark.parametrize("n, sparsity", [(4, "block"), (6, "chordal")])
def test_heisenberg_ring_stays_below_its_ground_energy(n, sparsity):
    value = bound(heisenberg(n), term_sparsity=sparsity)
    assert value <= heisenberg_ground_energy(n) + 1e-6
    if sparsity == "block":  # the parity sectors lose nothing: the dense level-2 bound
        assert value == pytest.approx(bound(heisenberg(n)), abs=1e-5)


@pytest.mark.solver
@pytest.mark.parametrize("sparsity, moment_blocks", [
    ({"correlative_sparsity": True}, 2), ({"term_sparsity": "block"}, 3),
], ids=["correlative", "term"])
def test_minimizers_of_several_moment_blocks_are_refused(sparsity, moment_blocks):
    r = relax(broyden_tridiagonal(4), **sparsity)
    assert sum(b.kind == "moment" for b in r.blocks) == moment_blocks
    result = solve(r)
    with pytest.raises(ValueError, match=f"one moment matrix, and this one has {moment_blocks} moment blocks"):
        result.minimizers()
