"""Our own check of every solver answer: the figures on the result, "optimal"
only within tolerance, refusals of points that are not bounds, and
unboundedness only with a verified primal ray."""

import math
import re

import numpy as np
import pytest

import zerandol.sdp
from problems import TSIRELSON, example, motzkin
from zerandol import generate_noncommutative_variables, get_relaxation
from zerandol.sdp import SolverError, available_solvers, solve
from zerandol.sdp._check import NOT_A_BOUND, OPTIMAL_TOLERANCE
from zerandol.sdp._solvers import SOLVERS, Outcome

pytestmark = pytest.mark.solver

TITLES = {name: s.title for name, s in SOLVERS.items()}


def installed(solver):
    if solver not in available_solvers():
        pytest.skip(f"{solver} is not installed")
    return solver


def the_solver_said(solver):
    """The start of a SolverError message that names the solver's own status."""
    return f"^{TITLES[solver]} stopped with (status|phase) "


def tampered(monkeypatch, change):
    """Let QICS run as usual, then pass its outcome through change before solve sees it."""
    qics = SOLVERS["qics"]

    def prepare(lmi, options):
        run = qics.prepare(lmi, options)
        return lambda: change(run())

    monkeypatch.setitem(SOLVERS, "qics", qics._replace(prepare=prepare))


def test_a_correct_answer_is_optimal_and_carries_its_figures():
    result = solve(example("chsh").projector_form(), sense="max")
    checks = result.checks
    assert isinstance(checks, zerandol.sdp.Checks)
    assert result.status == "optimal" and math.isclose(result.value, TSIRELSON, rel_tol=1e-7)
    assert -OPTIMAL_TOLERANCE <= checks.min_eigenvalue and checks.block == 0
    assert checks.equality_residual <= 1e-12 and checks.inequality_residual == 0
    assert checks.objective_mismatch <= 1e-12 and 0 <= checks.solver_gap <= 1e-7
    assert 0 <= checks.duality_gap <= OPTIMAL_TOLERANCE and checks.worst() <= OPTIMAL_TOLERANCE
    assert re.fullmatch(r"smallest eigenvalue .* \(block 0\), equality residual .*, solver's gap .*", str(checks))


@pytest.mark.parametrize("change, figure", [
    # moments pushed out of the PSD cone by 1e-5 (CHSH's optimum lies on its boundary)
    (lambda o: o._replace(z=o.z * (1 + 1e-5), objectives=tuple(v * (1 + 1e-5) for v in o.objectives)), "min_eigenvalue"),
    # a solver whose reported objective disagrees with its own moments
    (lambda o: o._replace(objectives=(o.objectives[0] + 1e-4, o.objectives[1] + 1e-4)), "objective_mismatch"),
    # primal and dual apart by 1e-4
    (lambda o: o._replace(objectives=(o.objectives[0], o.objectives[0] + 1e-4)), "solver_gap"),
], ids=["not-psd", "objective", "gap"])
def test_an_optimal_claim_that_fails_our_check_is_inaccurate(monkeypatch, change, figure):
    tampered(monkeypatch, change)
    result = solve(example("chsh").projector_form(), sense="max")
    assert (result.status, result.solver_status) == ("inaccurate", "optimal")
    assert OPTIMAL_TOLERANCE < result.checks.worst() <= NOT_A_BOUND
    assert abs(getattr(result.checks, figure)) == result.checks.worst()


def test_an_inaccurate_claim_within_tolerance_stays_inaccurate(monkeypatch):
    # without a dual of our own, the solver's "optimal" is needed: its gap misses its dual's infeasibility
    tampered(monkeypatch, lambda o: o._replace(status="inaccurate", message="near_optimal"))
    result = solve(example("chsh").projector_form(), sense="max")
    assert result.status == "inaccurate" and result.checks.worst() <= OPTIMAL_TOLERANCE


def test_an_early_stop_far_from_the_optimum_is_refused_with_its_figures():
    # after 10 iterations SCS stands at a feasible point of value 2.569 < 2 sqrt(2): not an upper bound
    with pytest.raises(SolverError) as error:
        solve(example("chsh").observable_form(), sense="max", solver="scs", max_iters=10)
    message = str(error.value)
    assert message.startswith("SCS stopped with status 'solved (inaccurate - reached max_iters)' at a point that fails")
    value = float(re.search(r"its value (\S+) is not a bound", message).group(1))
    assert value < TSIRELSON - 0.1
    assert re.search(r"solver's gap 0\.\d", message) and "smallest eigenvalue" in message


def test_moments_far_outside_the_cone_are_refused(monkeypatch):
    tampered(monkeypatch, lambda o: o._replace(z=o.z * 1.5))
    with pytest.raises(SolverError, match=r"^QICS stopped with status 'optimal' at a point that fails our check.*"
                                          r"smallest eigenvalue -0\.\d+ \(block 0\)"):
        solve(example("chsh").projector_form(), sense="max")


@pytest.mark.parametrize("solver", list(SOLVERS))
@pytest.mark.parametrize("coefficient", [1.0, 1 + 0j], ids=["real", "complex"])
def test_a_confirmed_ray_makes_unbounded(solver, coefficient):
    # nothing bounds <X^2> of a free hermitian X from above: the ray <X^2> -> infinity
    (X,) = generate_noncommutative_variables("X", 1, hermitian=True)
    relaxation = get_relaxation([X], 1, coefficient * X * X)
    assert relaxation.is_real is isinstance(coefficient, float)
    result = solve(relaxation, sense="max", solver=installed(solver))
    assert (result.status, result.value, result.checks) == ("unbounded", None, None)


def test_an_unbounded_claim_without_a_ray_names_the_solvers_status(monkeypatch):
    # CHSH is bounded: a solver claiming otherwise is not believed
    tampered(monkeypatch, lambda o: Outcome("unbounded", None, "dinfeas"))
    message = "QICS stopped with status 'dinfeas', and no primal ray shows the relaxation unbounded"
    with pytest.raises(SolverError, match=f"^{re.escape(message)}$"):
        solve(example("chsh").projector_form(), sense="max")


@pytest.mark.parametrize("solver", list(SOLVERS))
def test_the_motzkin_relaxation_never_yields_a_number(solver):
    # Unbounded without a ray, so only "unbounded" would be right, and nothing shows it;
    # the duality gap refuses the points that pass the primal check (SCS at its iteration limit).
    installed(solver)
    with pytest.raises(SolverError, match=the_solver_said(solver)):
        solve(motzkin(3), solver=solver)


@pytest.mark.parametrize("solver", list(SOLVERS))
def test_min_of_a_free_observable_at_level_one_is_refused(solver):
    # [[1, <X>], [<X>, <X^2>]] PSD: unbounded below along <X> = -t, <X^2> = t^2, but no ray shows it
    installed(solver)
    (X,) = generate_noncommutative_variables("X", 1, hermitian=True)
    with pytest.raises(SolverError, match=the_solver_said(solver)):
        solve(get_relaxation([X], 1, X), solver=solver)


@pytest.mark.parametrize("solver", list(SOLVERS))
def test_a_degenerate_bounded_relaxation_is_never_called_unbounded(solver):
    # <I> = 0 makes the first row of the moment matrix 0, so <X> = 0: bounded, with value 0
    installed(solver)
    (X,), one = generate_noncommutative_variables("X", 1, hermitian=True, return_identity=True)
    relaxation = get_relaxation([X], 1, X, normalization_constraints=[one == 0])
    try:
        result = solve(relaxation, solver=solver)
    except SolverError as error:
        assert re.match(the_solver_said(solver), str(error)), str(error)
        return
    assert result.status in ("optimal", "inaccurate") and abs(result.value) < 1e-6


def test_a_solver_answer_within_tolerance_but_diverging_is_refused(monkeypatch):
    # an objective beyond 1e8 with no ray: "unbounded without one, or badly scaled"
    def diverge(outcome):
        z = np.array(outcome.z, dtype=float)
        z[0] = 1e9
        return outcome._replace(z=z)

    tampered(monkeypatch, diverge)
    with pytest.raises(SolverError, match=r"^QICS stopped with status 'optimal' at an objective of -4e\+09, and no primal ray"):
        solve(example("chsh").projector_form(), sense="max")
