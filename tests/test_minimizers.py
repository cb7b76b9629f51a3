"""Minimisers: atoms of a flat commutative moment matrix, a GNS model of a flat
noncommutative one, and an answer that says so when the matrix is not flat."""

import numpy as np
import pytest

from problems import TSIRELSON, example
from zerandol import (
    generate_commutative_variables,
    generate_noncommutative_variables,
    get_block_relaxation,
    get_relaxation,
    solve,
)

pytestmark = pytest.mark.solver


def floudas_pardalos_minimiser():
    """Where the two quartic constraints of examples/lasserre.py meet in 0 <= x <= 3: the roots of their difference."""
    difference = np.polysub([2, -8, 8, 0, 2], [4, -32, 88, -96, 36])
    x = min(r.real for r in np.roots(difference) if abs(r.imag) < 1e-12 and 2 < r.real < 3)
    return x, np.polyval([2, -8, 8, 0, 2], x)


def test_floudas_pardalos_minimiser_at_level_4():
    x, y = floudas_pardalos_minimiser()
    found = solve(example("lasserre").relaxation(4), tol_gap=1e-10, tol_feas=1e-10).minimizers()
    assert found.flat and found.rank == 1 and found.reason is None
    (atom,) = found.atoms
    assert np.allclose(list(atom.point.values()), [x, y], atol=1e-5)
    assert abs(atom.weight - 1) < 1e-6 and abs(atom.objective - (-x - y)) < 1e-9
    assert atom.residuals["objective"] < 1e-6 and atom.residuals["inequalities"] < 1e-6
    assert found.residuals["weights"] < 1e-6 and found.residuals["moments"] < 1e-6


BUILDERS = pytest.mark.parametrize("build", [get_relaxation, get_block_relaxation])


@BUILDERS
def test_two_atoms_with_their_weights(build):
    # min -(x^2) on [-1, 1] is reached at x = -1 and x = 1: the solver's central optimum weighs both by 1/2.
    x, = generate_commutative_variables("x", 1, real=True)
    relaxation = build([x], 2, -(x * x), operator_constraints=[1 - x * x >= 0])
    found = solve(relaxation).minimizers()
    assert found.flat and found.rank == 2
    points = sorted((next(iter(atom.point.values())), atom.weight) for atom in found.atoms)
    assert np.allclose(points, [(-1, 0.5), (1, 0.5)], atol=1e-5)
    assert all(atom.residuals["objective"] < 1e-6 for atom in found.atoms)


@pytest.mark.parametrize("level, rank", [(2, 4), (3, 6)])
def test_lasserre_levels_below_four_are_not_flat(level, rank):
    found = solve(example("lasserre").relaxation(level)).minimizers()
    assert not found.flat and found.atoms == [] and found.operators is None
    assert found.reason.startswith("the moment matrix is not flat: ranks ")


def chsh(level):
    chsh = example("chsh")
    A, one = generate_noncommutative_variables("A", 2, hermitian=True, return_identity=True)
    B = generate_noncommutative_variables("B", 2, hermitian=True)
    rules = {x * x: one for x in A + B} | chsh.commuting(A, B)
    return A, B, get_relaxation(A + B, level, chsh.chsh(*A, *B), substitutions=rules)


def test_chsh_gns_model_reproduces_tsirelsons_bound():
    A, B, relaxation = chsh(3)
    found = solve(relaxation, sense="max").minimizers()
    assert found.flat and found.reason is None
    by_name = {str(k): X for k, X in found.operators.items()}
    A0, A1, B0, B1 = (by_name[str(v)] for v in A + B)
    xi = found.state
    identity = np.eye(len(xi))
    assert abs(np.vdot(xi, xi) - 1) < 1e-6
    value = np.vdot(xi, (A0 @ B0 + A0 @ B1 + A1 @ B0 - A1 @ B1) @ xi).real
    assert abs(value - TSIRELSON) < 1e-6
    for X in (A0, A1, B0, B1):
        assert np.abs(X @ X - identity).max() < 1e-6 and np.abs(X - X.conj().T).max() < 1e-6
    for a in (A0, A1):
        for b in (B0, B1):
            assert np.abs(a @ b - b @ a).max() < 1e-6
    assert found.residuals["objective"] < 1e-6 and found.residuals["rules"] < 1e-6


@BUILDERS
def test_complex_gns_model_of_the_commutator(build):
    # max <i(XY - YX)> = 2 over X^2 = Y^2 = 1, reached by anticommuting qubit observables.
    (X, Y), one = generate_noncommutative_variables("X", 2, hermitian=True, return_identity=True)
    relaxation = build([X, Y], 2, 1j * (X * Y - Y * X), substitutions={X * X: one, Y * Y: one})
    found = solve(relaxation, sense="max").minimizers()
    assert found.flat and found.rank == 2
    A, B = (found.operators[k] for k in found.operators)
    xi = found.state
    assert abs(np.vdot(xi, 1j * (A @ B - B @ A) @ xi) - 2) < 1e-6
    assert np.abs(A @ B + B @ A).max() < 1e-6 and np.abs(A @ A - np.eye(2)).max() < 1e-6


@pytest.mark.parametrize("level, rank, lower_rank", [(1, 3, 1), (2, 4, 3)])
def test_chsh_below_level_3_is_not_flat(level, rank, lower_rank):
    # The optimal moment matrices: rank 3 at level 1 (1, A0, A1 independent, B_y = (A0 +- A1) / sqrt 2),
    # rank 4 at level 2 and above (two qubits).
    found = solve(chsh(level)[2], sense="max").minimizers()
    assert not found.flat and found.operators is None and found.state is None
    assert found.reason == f"the moment matrix is not flat: rank {rank}, {lower_rank} on the words of degree below {level}"


def test_gns_checks_operator_constraints():
    # max <X> over hermitian X with X^2 = X (an operator equality) and 1/2 - X >= 0: the eigenvalues
    # are 0 or 1 and at most 1/2, so X = 0 and the maximum is 0.
    (X,), one = generate_noncommutative_variables("X", 1, hermitian=True, return_identity=True)
    relaxation = get_relaxation([X], 2, X * 1, operator_constraints=[X * X - X == 0, 0.5 * one - X >= 0])
    result = solve(relaxation, sense="max")
    assert abs(result.value) < 1e-6
    found = result.minimizers()
    assert found.flat, found.reason
    assert found.residuals["equalities"] < 1e-6 and found.residuals["inequalities"] < 1e-6


@pytest.mark.parametrize("tolerance", [0, 1.5, "small"])
def test_bad_tolerance_is_refused(tolerance):
    result = solve(chsh(1)[2], sense="max")
    with pytest.raises(ValueError, match="^tolerance must be a number between 0 and 1, not "):
        result.minimizers(tolerance)


def test_a_result_without_moments_has_no_minimisers():
    x, = generate_commutative_variables("x", 1, real=True)
    result = solve(get_relaxation([x], 1, x, operator_constraints=[-1 - x * x >= 0]))
    with pytest.raises(ValueError, match="^a result with status 'infeasible' has no moments to extract minimisers from$"):
        result.minimizers()
