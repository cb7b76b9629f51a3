"""Variables that a sign symmetry flips are dropped before the solver runs:
the search against brute force, and bounds that the drop must not change."""

import itertools

import numpy as np
import pytest
import scipy.sparse as sparse

from problems import heisenberg_ground_energy, heisenberg_ring_by_rules
from zerandol import generate_noncommutative_variables, get_block_relaxation, get_relaxation, solve
from zerandol.sdp import _lmi, _sign_symmetry
from zerandol.sdp._lmi import LmiBlock, LmiForm
from zerandol.sdp._sign_symmetry import flipped_variables


@pytest.fixture
def search_every_size(monkeypatch):
    monkeypatch.setattr(_sign_symmetry, "MIN_FREE_VARIABLES", 0)


def random_lmi(rng, sizes, n, broken):
    """Blocks whose entries follow a planted grading of rows and variables, except `broken` random
    entries; a random objective term, a random linear inequality on some variable and an equality
    row on two."""
    d = [rng.integers(0, 2, size) for size in sizes]
    s = rng.integers(0, 2, n)
    blocks = []
    for b, size in enumerate(sizes):
        entries = {}
        for r, c in itertools.combinations_with_replacement(range(size), 2):
            if rng.random() < 0.6:
                parity = d[b][r] ^ d[b][c]
                fitting = [j for j in range(n + 1) if (j == 0 and parity == 0) or (j and s[j - 1] == parity)]
                if fitting:
                    entries[r, c] = [int(rng.choice(fitting))]
        for _ in range(broken):
            r, c = sorted(rng.integers(0, size, 2))
            entries.setdefault((r, c), []).append(int(rng.integers(0, n + 1)))
        rows, cols = [], []
        for (r, c), js in entries.items():
            for j in js:
                rows += [r * size + c, c * size + r] if r != c else [r * size + c]
                cols += [j, j] if r != c else [j]
        data = np.ones(len(rows))
        blocks.append(LmiBlock(size, sparse.csc_matrix((data, (rows, cols)), shape=(size * size, n + 1)), False))
    objective = np.zeros(n + 1)
    objective[rng.integers(1, n + 1)] = 1.0
    linear = sparse.csc_matrix((np.ones(1), ([0], [rng.integers(1, n + 1)])), shape=(1, n + 1))
    pair = rng.choice(np.arange(1, n + 1), 2, replace=False)
    equalities = sparse.csc_matrix((np.ones(2), ([0, 0], pair)), shape=(1, n + 1))
    return LmiForm(objective, blocks, linear, equalities, sparse.identity(n + 1, format="csr"), np.arange(n), False)


def flipped_by_brute_force(lmi):
    """Union over every sign choice of the rows that some choice of the variables makes a symmetry."""
    sizes = [b.size for b in lmi.blocks]
    n = lmi.n_free
    entries = []  # (global row, global column, variable or -1)
    offset = 0
    for b in lmi.blocks:
        coo = b.affine.tocoo()
        for vec, j in zip(coo.row, coo.col):
            r, c = divmod(int(vec), b.size)
            entries.append((offset + r, offset + c, int(j) - 1))
        offset += b.size
    fixed = set(np.flatnonzero(lmi.objective[1:]))
    fixed |= {j - 1 for rows in (lmi.linear, lmi.equalities) for j in rows.tocoo().col if j > 0}
    flipped = np.zeros(n, dtype=bool)
    for d in itertools.product((0, 1), repeat=sum(sizes)):
        s = [None] * n
        ok = True
        for r, c, j in entries:
            need = d[r] ^ d[c]
            if j < 0:
                ok &= need == 0
            elif s[j] is None:
                s[j] = need
            else:
                ok &= s[j] == need
        ok &= all(not s[j] for j in fixed)
        if ok:
            flipped |= np.array([bool(x) for x in s])
    return flipped


@pytest.mark.parametrize("seed", range(12))
def test_the_search_finds_exactly_the_flipped_variables(seed, search_every_size):
    rng = np.random.default_rng(seed)
    sizes = [int(rng.integers(2, 5)) for _ in range(int(rng.integers(1, 3)))]
    lmi = random_lmi(rng, sizes, n=int(rng.integers(3, 8)), broken=int(rng.integers(0, 3)))
    np.testing.assert_array_equal(flipped_variables(lmi), flipped_by_brute_force(lmi))


def pm1_pair():
    a = generate_noncommutative_variables("A", 1, hermitian=True)[0]
    b = generate_noncommutative_variables("B", 1, hermitian=True)[0]
    return a, b, {a * a: 1, b * b: 1, b * a: a * b}


def odd_objective(_):
    # every word of odd length flips under A, B -> -A, -B, but the objective holds one
    a, b, rules = pm1_pair()
    return solve(get_relaxation([a, b], 2, a + a * b, substitutions=rules), sense="max"), 2.0


def odd_inequality(_):
    # level 1 by hand: [[1, a, b], [a, 1, x], [b, x, 1]] >= 0 with a = b = 1/2 gives x >= -1/2
    a, b, rules = pm1_pair()
    relaxation = get_relaxation([a, b], 1, a * b, substitutions=rules, moment_constraints=[a >= 0.5, b >= 0.5])
    return solve(relaxation), -0.5


def odd_equality_row(monkeypatch):
    # |<A>|, |<B>| <= 1, so <A> + <B> = 2 forces A = B = 1 and <AB> = 1; the row goes to the solver
    # as it stands, and A and B, odd on their own, must keep it
    monkeypatch.setattr(_lmi, "FILL_LIMIT", -1.0)
    a, b, rules = pm1_pair()
    relaxation = get_relaxation([a, b], 2, a * b, substitutions=rules, moment_constraints=[a + b == 2])
    return solve(relaxation, solver="qics"), 1.0


def heisenberg_ring(n):
    variables, H, rules = heisenberg_ring_by_rules(n)
    return solve(get_block_relaxation(variables, 2, H, substitutions=rules)), heisenberg_ground_energy(n)


@pytest.mark.solver
@pytest.mark.parametrize("make", [odd_objective, odd_inequality, odd_equality_row, lambda _: heisenberg_ring(4)],
                         ids=["odd-objective", "odd-inequality", "odd-equality-row", "heisenberg-4"])
def test_dropping_flipped_variables_keeps_the_bound(make, search_every_size, monkeypatch):
    result, expected = make(monkeypatch)
    assert result.status == "optimal"
    assert result.value == pytest.approx(expected, abs=1e-6)


@pytest.mark.solver
def test_the_heisenberg_ring_keeps_a_quarter_of_its_variables():
    # X, Y and Z flip in pairs across all sites: three of four Pauli strings are odd
    result, expected = heisenberg_ring(6)
    assert result.value == pytest.approx(expected, abs=1e-6)
    assert result.lmi.n_free == 480
    assert len(result.form.c) == 1909



def test_equalities_found_in_the_last_round_of_propagation_still_bind(search_every_size, monkeypatch):
    # variables a, b, c (columns 1, 2, 3); block 1: a on the diagonal, so s_a = 0 and d_0 = d_1, then
    # a + b off it, so s_b = d_0 xor d_1 = 0; block 2: b + c off the diagonal, so s_c = s_b = 0
    monkeypatch.setattr(_sign_symmetry, "PROPAGATION_ROUNDS", 1)

    def block(entries):
        rows = [r * 2 + c for (r, c), _ in entries] + [c * 2 + r for (r, c), _ in entries if r != c]
        cols = [j for _, j in entries] + [j for (r, c), j in entries if r != c]
        return LmiBlock(2, sparse.csc_matrix((np.ones(len(rows)), (rows, cols)), shape=(4, 4)), False)

    blocks = [block([((0, 0), 1), ((0, 1), 1), ((0, 1), 2)]), block([((0, 1), 2), ((0, 1), 3)])]
    empty = sparse.csc_matrix((0, 4))
    lmi = LmiForm(np.zeros(4), blocks, empty, empty, sparse.identity(4, format="csr"), np.arange(3), False)
    np.testing.assert_array_equal(flipped_by_brute_force(lmi), [False, False, False])
    np.testing.assert_array_equal(flipped_variables(lmi), [False, False, False])
