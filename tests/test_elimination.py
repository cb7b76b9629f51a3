"""The sparse elimination of equality rows: a basis of the rows, the moments
through the free columns, and disagreeing rows, against numpy's dense rank
and direct substitution."""

import numpy as np
import pytest
import scipy.sparse as sparse

from zerandol.sdp._elimination import eliminate
from zerandol.sdp._threads import limited_threads


def planted(seed, rows, columns, rank, per_row=3):
    """A sparse system of the given rank: `rank` sparse rows, then combinations of two of them."""
    rng = np.random.default_rng(seed)
    base = sparse.random(rank, columns, density=per_row / columns, random_state=rng, format="csr")
    base = base + sparse.csr_matrix((rng.choice([-1.0, 1.0], rank), (np.arange(rank), rng.integers(0, columns, rank))),
                                    shape=(rank, columns))
    pairs = rng.integers(0, rank, (rows - rank, 2))
    weights = rng.choice([-1.0, 0.5, 2.0], (rows - rank, 2))
    mixing = sparse.csr_matrix((weights.ravel(), (np.repeat(np.arange(rows - rank), 2), pairs.ravel())),
                               shape=(rows - rank, rank))
    A = sparse.vstack([base, mixing @ base], format="csr")
    order = rng.permutation(rows)
    solution = rng.standard_normal(columns)
    return A[order], A[order] @ solution


SYSTEMS = [
    # (id, A, b, inconsistent)
    ("duplicate-rows", sparse.csr_matrix([[1.0, -1, 0], [2, -2, 0], [0, 1, 1]]), np.array([0.0, 0, 1]), False),
    ("sum-of-two", sparse.csr_matrix([[1.0, 1, 0, 0], [0, 0, 1, 1], [1, 1, 1, 1]]), np.array([1.0, 2, 3]), False),
    ("sum-disagrees", sparse.csr_matrix([[1.0, 1, 0, 0], [0, 0, 1, 1], [1, 1, 1, 1]]), np.array([1.0, 2, 3.5]), True),
    # a row of large numbers does not hide the disagreement of the small ones
    ("large-row-beside", sparse.csr_matrix([[1.0, 1, 0], [2, 2, 0], [0, 1e9, 1e9]]), np.array([0.5, 0, 1e9]), True),
    ("tiny-pivots-avoided", sparse.csr_matrix([[1e-6, 1, 0], [1, 1, 1], [0, 1, 2]]), np.array([1.0, 2, 3]), False),
    ("planted", *planted(1, 400, 300, 220), False),
    ("planted-wide", *planted(2, 300, 900, 280, per_row=6), False),
]


@pytest.mark.parametrize("A, b, inconsistent", [s[1:] for s in SYSTEMS], ids=[s[0] for s in SYSTEMS])
def test_elimination_finds_a_basis_and_solves_the_rest(A, b, inconsistent):
    m, n = A.shape
    result = eliminate(A, b, np.abs(b))
    assert result.inconsistent == inconsistent
    dense = A.toarray()
    with limited_threads(1):  # BLAS threads only fight over a busy machine's cores here
        rank = np.linalg.matrix_rank(dense)
        assert len(result.basis) == rank == np.linalg.matrix_rank(dense[result.basis])
    assert len(result.free) == n - rank
    if inconsistent:
        return
    # every choice of the free columns gives a solution, and they are the free moments themselves
    y_map = result.y_map(n)
    z = np.random.default_rng(0).standard_normal(len(result.free))
    y = y_map @ np.r_[1.0, z]
    assert np.allclose(dense @ y, b, atol=1e-9 * max(1.0, np.abs(b).max()))
    assert np.allclose(y[result.free], z)


def test_no_rows():
    result = eliminate(sparse.csr_matrix((0, 3)), np.zeros(0), np.zeros(0))
    assert (len(result.basis), list(result.free), result.inconsistent) == (0, [0, 1, 2], False)
    assert np.allclose(result.y_map(3).toarray(), np.c_[np.zeros(3), np.eye(3)])
