"""The default solver follows the problem's structure: Clarabel for many small
PSD blocks, QICS otherwise, memory permitting."""

import pytest

from problems import broyden_tridiagonal
from zerandol import generate_noncommutative_variables, get_block_relaxation
from zerandol.sdp import _solvers, available_solvers, solve
from zerandol.sdp._solvers import MANY_BLOCKS, SMALL_BLOCK, ProblemSize, estimate, ranked


def size(blocks, n=1000):
    return ProblemSize(n, tuple(blocks), 0, 10 * n)


@pytest.mark.parametrize(
    "blocks, first",
    [
        ([(15, False)] * 521, "clarabel"),  # sparse Broyden banded, n = 10
        ([(SMALL_BLOCK, False)] * MANY_BLOCKS, "clarabel"),
        ([(SMALL_BLOCK // 2, True)] * MANY_BLOCKS, "clarabel"),  # Hermitian: real size twice
        ([(SMALL_BLOCK // 2 + 1, True)] * MANY_BLOCKS, "qics"),
        ([(15, False)] * 520 + [(SMALL_BLOCK + 1, False)], "qics"),  # one large block is enough
        ([(15, False)] * (MANY_BLOCKS - 1), "qics"),
        ([(154, True)], "qics"),  # dense Heisenberg ring
        ([], "qics"),
    ],
)
def test_the_preferred_solver_follows_the_blocks(blocks, first):
    order = ranked(size(blocks))
    assert order[0] == first
    assert sorted(order) == sorted(_solvers.SOLVERS)
    assert [s for s in order if s != first] == [s for s in _solvers.SOLVERS if s != first]


def test_without_a_size_the_order_is_the_fixed_one():
    assert ranked() == list(_solvers.SOLVERS)


@pytest.mark.solver
def test_many_small_blocks_fall_back_to_qics_when_clarabel_does_not_fit(monkeypatch):
    # Clarabel's dense triangle blocks make it the hungrier one
    many_small = size([(15, False)] * 521)
    assert _solvers.choose(many_small) == "clarabel"
    monkeypatch.setattr(_solvers, "memory_available", lambda: estimate("clarabel", many_small) - 1)
    assert estimate("qics", many_small) < estimate("clarabel", many_small)
    assert _solvers.choose(many_small) == "qics"
    assert "clarabel" not in _solvers.available_solvers(many_small)


def sparse_broyden_tridiagonal(n):
    x, level, objective, _ = broyden_tridiagonal(n)
    return get_block_relaxation(x, level, objective, correlative_sparsity=True, term_sparsity="chordal")


@pytest.mark.solver
def test_a_sparse_relaxation_of_many_small_blocks_goes_to_clarabel_and_a_dense_one_to_qics():
    sparse = sparse_broyden_tridiagonal(60)
    assert available_solvers(sparse)[0] == "clarabel"
    result = solve(sparse)
    assert result.solver == "clarabel"
    assert result.status == "optimal" and result.value == pytest.approx(0, abs=1e-6)

    (a, b), one = generate_noncommutative_variables("A", 2, hermitian=True, return_identity=True)
    dense = get_block_relaxation([a, b], 2, a * b + b * a, substitutions={a * a: one, b * b: one})
    assert solve(dense).solver == "qics"


class Prepared(Exception):
    """Raised by a stand-in for a solver's prepare, once it has seen its options."""


@pytest.mark.solver
@pytest.mark.parametrize("threads, options, expected", [(1, {}, 1), (2, {}, 2), (2, {"max_threads": 1}, 1)])
def test_clarabel_starts_the_threads_asked_for(monkeypatch, threads, options, expected):
    seen = {}

    def prepare(lmi, given):
        seen.update(given)
        raise Prepared

    monkeypatch.setitem(_solvers.SOLVERS, "clarabel", _solvers.SOLVERS["clarabel"]._replace(prepare=prepare))
    with pytest.raises(Prepared):
        solve(sparse_broyden_tridiagonal(4), solver="clarabel", threads=threads, **options)
    assert seen["max_threads"] == expected
