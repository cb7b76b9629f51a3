"""Every installed solver against the default and against independently known
values, on small problems that each take one path of the solver input:
constants off the diagonal after the equalities are eliminated, moment
equalities with nonzero values, moment inequalities, the sphere as an
operator equality, complex operator equalities and several blocks."""

import math

import pytest

from problems import (
    chsh_with_fixed_correlator,
    chsh_with_moment_constraint,
    cubic_on_the_sphere,
    example,
    heisenberg_ground_energy,
    heisenberg_ring,
)
from zerandol.sdp import SolverError, available_solvers, solve

pytestmark = pytest.mark.solver

SOLVERS = ["qics", "dsdp", "sdpa", "cvxopt", "clarabel", "scs"]

# (id, build, sense, known value, relative tolerance)
CASES = [
    # <A0 B0> is an off-diagonal entry of the level-1 moment matrix: a constant off the diagonal once fixed
    ("moment-equality-half", lambda: chsh_with_moment_constraint(0.5), "max", chsh_with_fixed_correlator(0.5), 1e-6),
    # <A0 B0> = 1 leaves no interior (A0 = B0 on the state): errors go as the square root of the solver's tolerance
    ("moment-equality-one", lambda: chsh_with_moment_constraint(1.0), "max", 2.5, 2e-4),
    # the unconstrained optimum has <A0 B0> = 1/sqrt(2), so the inequality is active
    ("moment-inequality", lambda: chsh_with_moment_constraint(0.5, "<="), "max", chsh_with_fixed_correlator(0.5), 1e-6),
    ("sphere-equality", cubic_on_the_sphere, "min", -1.0, 1e-6),
    # At level 1, each of the X, Y and Z parts of the triangle is a sum of three inner products of unit
    # vectors, at least -3/2 (|u0 + u1 + u2|^2 >= 0): -4.5, a lower bound of the exact ground energy -3.
    ("complex-equalities", lambda: heisenberg_ring(3, 1), "min", -4.5, 1e-6),
    # moment matrix and six localising matrices
    ("several-blocks", lambda: example("lasserre").relaxation(2), "min", -7.0, 1e-6),
]

# Runs where a solver may stop short of "optimal", and why. Any other run must reach it.
NOT_OPTIMAL = {
    ("moment-equality-one", "qics"): "stops near the optimum of a problem without interior",
    ("moment-equality-one", "scs"): "reaches its iteration limit on a problem without interior",
    ("sphere-equality", "dsdp"): "stalls in its last steps (DSDP_UNKNOWN)",
}
# Runs where the solver's answer fails our check, so solve refuses it.
REFUSED = {
    ("moment-equality-one", "dsdp"): "its dual objective is nowhere near its primal one",
}


def solver_tolerance(solver, rtol):
    return max(rtol, 1e-5) if solver in ("scs", "dsdp") else rtol


@pytest.mark.parametrize("solver", SOLVERS)
@pytest.mark.parametrize("case, build, sense, known, rtol", CASES, ids=[c[0] for c in CASES])
def test_every_solver_agrees_with_the_default_and_the_known_value(case, build, sense, known, rtol, solver):
    if solver not in available_solvers():
        pytest.skip(f"{solver} is not installed")
    relaxation = build()
    if (case, solver) in REFUSED:
        with pytest.raises(SolverError, match="fails our check, so its value .* is not a bound"):
            solve(relaxation, sense=sense, solver=solver)
        return
    result = solve(relaxation, sense=sense, solver=solver)
    tolerance = solver_tolerance(solver, rtol)
    if (case, solver) in NOT_OPTIMAL:
        # Whether such a solver stalls depends on its build and the BLAS under it; a stalled run is
        # "inaccurate", and its value is as close as the gap it reports.
        assert result.status in ("optimal", "inaccurate"), (result.solver_status, result.checks)
        if result.status == "inaccurate":
            tolerance = max(tolerance, result.checks.duality_gap or 0.0, result.checks.solver_gap or 0.0)
    else:
        assert result.status == "optimal", (result.solver_status, result.checks)
    assert math.isclose(result.value, known, rel_tol=tolerance), result.value
    assert math.isclose(result.value, solve(relaxation, sense=sense).value, rel_tol=tolerance + rtol)

@pytest.mark.parametrize("solver", ["qics", "cvxopt", "clarabel", "scs"])
@pytest.mark.parametrize("case, build, sense, known, rtol", [c for c in CASES if c[0] in ("sphere-equality",
                                                                                       "complex-equalities")],
                         ids=["sphere-equality", "complex-equalities"])
def test_equality_rows_passed_as_rows_give_the_same_bound_and_a_dual_that_proves_it(
        monkeypatch, case, build, sense, known, rtol, solver):
    if solver not in available_solvers():
        pytest.skip(f"{solver} is not installed")
    import zerandol.sdp._lmi

    monkeypatch.setattr(zerandol.sdp._lmi, "FILL_LIMIT", 0.0)  # rows whatever the elimination fills in
    result = solve(build(), sense=sense, solver=solver)
    assert result.lmi.equalities.shape[0] > 0
    assert result.status in ("optimal", "inaccurate"), (result.solver_status, result.checks)
    assert math.isclose(result.value, known, rel_tol=solver_tolerance(solver, rtol)), result.value
    # the multipliers of the rows enter the dual with the sign our Lagrangian needs: no gap
    assert result.checks.duality_gap < 1e-5, result.checks


def test_the_level_one_heisenberg_bound_is_below_the_exact_ground_energy():
    assert heisenberg_ground_energy(3) == pytest.approx(-3.0)
    assert solve(heisenberg_ring(3, 1)).value < heisenberg_ground_energy(3)
