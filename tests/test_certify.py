"""Certified bounds: on the safe side of independently known optima, close to
the numerical bound, robust to corrupted duals, and refused when the moments
have no bound."""

import dataclasses
import math

import numpy as np
import pytest

from problems import CGLMP_3, I3322_LEVEL_2, TSIRELSON, cglmp, chsh_complex, commutator, example
from zerandol import generate_commutative_variables, generate_noncommutative_variables, get_relaxation, solve
from zerandol.sdp import available_solvers, certify
from zerandol.sdp._certify import verified_min_eigenvalue
from zerandol.sdp._dual import LmiDual, dual_value, lagrangian

I3322_LEVEL_3 = 0.250875562023
LASSERRE = {2: -7.0, 3: -20 / 3, 4: -5.508013271595}
# Moments of measures on the box [0, 3] x [0, 4] of degree at most 2k are at most 4^(2k).
TIGHT = {"tol_gap": 1e-10, "tol_feas": 1e-10}


def safe(bound, exact, sense):
    return bound <= exact if sense == "min" else bound >= exact


CASES = [
    ("chsh-observables", lambda: example("chsh").observable_form(), "max", TSIRELSON, {}),
    ("chsh-projectors", lambda: example("chsh").projector_form(), "max", TSIRELSON, {}),
    ("chsh-complex", chsh_complex, "max", TSIRELSON, {}),
    ("commutator-complex", commutator, "max", 2.0, {}),
    ("i3322-level-2", lambda: example("i3322").i3322_relaxation(2), "max", I3322_LEVEL_2, {}),
    ("i3322-level-3", lambda: example("i3322").i3322_relaxation(3), "max", I3322_LEVEL_3, {}),
    ("cglmp-level-2", lambda: cglmp(2), "max", CGLMP_3, {}),
    *[(f"lasserre-level-{k}", lambda k=k: example("lasserre").relaxation(k), "min", LASSERRE[k],
       {"moment_bound": 4.0 ** (2 * k), **TIGHT}) for k in (2, 3, 4)],
]


@pytest.mark.solver
@pytest.mark.parametrize("build, sense, exact, options", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_certified_bound_is_safe_and_close_to_the_numerical_one(build, sense, exact, options):
    result = solve(build(), sense=sense, certify=True, **options)
    bound = result.certified_bound
    assert bound is not None, str(result.certificate)
    assert safe(bound, exact, sense), (bound, exact)
    assert abs(bound - result.value) <= 1e-6, (bound, result.value)
    assert result.certificate.bound == bound and f"{bound!r}" in str(result.certificate)


@pytest.mark.solver
@pytest.mark.parametrize("solver", ["qics", "dsdp", "sdpa", "cvxopt", "clarabel", "scs"])
@pytest.mark.parametrize("build", [lambda: example("chsh").projector_form(), chsh_complex], ids=["real", "complex"])
def test_every_solvers_dual_certifies_tsirelsons_bound(solver, build):
    if solver not in available_solvers():
        pytest.skip(f"{solver} is not installed")
    result = solve(build(), sense="max", solver=solver, certify=True)
    # SDPA stops at a relative accuracy of 1e-6, short of which double precision stalls it.
    closeness = 1e-5 if solver == "sdpa" else 1e-6
    assert TSIRELSON <= result.certified_bound <= TSIRELSON + closeness, result.certificate


@pytest.mark.solver
@pytest.mark.parametrize("solver", ["qics", "dsdp", "sdpa", "cvxopt", "clarabel", "scs"])
def test_the_certified_bound_holds_whatever_the_solvers_value(solver):
    # CHSH with <A0 B0> = 1/2 at level 1: 1/2 + 3 cos(2 pi / 9). DSDP's adapter has
    # reported 3.098 "optimal" here; the bound from its dual must still be valid.
    if solver not in available_solvers():
        pytest.skip(f"{solver} is not installed")
    chsh = example("chsh")
    A, one = generate_noncommutative_variables("A", 2, hermitian=True, return_identity=True)
    B = generate_noncommutative_variables("B", 2, hermitian=True)
    relaxation = get_relaxation(A + B, 1, chsh.chsh(*A, *B), substitutions={x * x: one for x in A + B} | chsh.commuting(A, B),
                                moment_constraints=[A[0] * B[0] == 0.5])
    exact = 0.5 + 3 * math.cos(2 * math.pi / 9)
    bound = solve(relaxation, sense="max", solver=solver, certify=True).certified_bound
    assert bound >= exact
    if solver != "dsdp":
        assert bound - exact < 1e-6


@pytest.mark.solver
def test_certify_after_the_fact_matches_certify_on_solve():
    relaxation = example("i3322").i3322_relaxation(2)
    plain = solve(relaxation, sense="max")
    assert plain.certified_bound is None and plain.certificate is None
    later = certify(plain)
    assert later.certified_bound == solve(relaxation, sense="max", certify=True).certified_bound
    assert later.value == plain.value and later.moments == plain.moments


def _perturbed(dual, rng, size):
    blocks = [Z + size * np.abs(Z).max() * rng.standard_normal(Z.shape) for Z in dual.blocks]
    return LmiDual(blocks, dual.linear + size * rng.standard_normal(dual.linear.shape))


CORRUPTIONS = [
    ("noise-1e-9", lambda d, rng: _perturbed(d, rng, 1e-9)),
    ("noise-1e-6", lambda d, rng: _perturbed(d, rng, 1e-6)),
    ("noise-1e-2", lambda d, rng: _perturbed(d, rng, 1e-2)),
    ("halved", lambda d, rng: LmiDual([Z / 2 for Z in d.blocks], d.linear / 2)),
    ("negated", lambda d, rng: LmiDual([-Z for Z in d.blocks], -d.linear)),
    ("zero", lambda d, rng: LmiDual([0 * Z for Z in d.blocks], 0 * d.linear)),
    ("one-entry-huge", lambda d, rng: LmiDual([Z + np.diag(np.r_[1e6, np.zeros(len(Z) - 1)]) for Z in d.blocks], d.linear)),
]


@pytest.mark.solver
@pytest.mark.parametrize("corrupt", [c[1] for c in CORRUPTIONS], ids=[c[0] for c in CORRUPTIONS])
@pytest.mark.parametrize("build, sense, exact, options", [
    (lambda: example("i3322").i3322_relaxation(2), "max", I3322_LEVEL_2, {}),
    (chsh_complex, "max", TSIRELSON, {}),
    (lambda: example("lasserre").relaxation(3), "min", LASSERRE[3], {"moment_bound": 4.0**6}),
], ids=["i3322-level-2", "chsh-complex", "lasserre-level-3"])
def test_a_corrupted_dual_gives_a_weaker_valid_bound_or_none(build, sense, exact, options, corrupt):
    result = solve(build(), sense=sense, certify=True, **options)
    clean = result.certified_bound
    broken = certify(dataclasses.replace(result, dual=corrupt(result.dual, np.random.default_rng(7))), **options)
    bound = broken.certified_bound
    if bound is None:
        assert broken.certificate.reason
        return
    assert safe(bound, exact, sense), (bound, exact)
    assert safe(bound, clean, sense) or abs(bound - clean) < 1e-9


@pytest.mark.solver
def test_without_moment_bounds_the_certificate_says_why():
    result = solve(example("lasserre").relaxation(2), certify=True)
    assert result.value is not None and result.certified_bound is None
    assert "have no bound that the relaxation implies; pass moment_bound=" in result.certificate.reason
    assert str(result.certificate).startswith("no certified bound: ")


@pytest.mark.solver
def test_a_ball_constraint_bounds_the_moments():
    # min x + y on the disc x^2 + y^2 <= 2: -2 at (-1, -1), reached at level 1
    x, y = generate_commutative_variables("x", 2, real=True)
    relaxation = get_relaxation([x, y], 1, x + y, operator_constraints=[2 - x * x - y * y >= 0])
    result = solve(relaxation, certify=True)
    assert -2 - 1e-6 <= result.certified_bound <= -2.0, result.certificate


@pytest.mark.solver
def test_a_moment_bound_below_the_normalisation_is_refused():
    result = solve(example("lasserre").relaxation(2), certify=True, moment_bound=0.5)
    assert result.certified_bound is None
    assert result.certificate.reason == "moment_bound 0.5 contradicts the relaxation (<I> = 1 alone needs at least 1)"


@pytest.mark.solver
def test_every_moment_fixed_certifies_the_constant():
    (X,), one = generate_noncommutative_variables("X", 1, hermitian=True, return_identity=True)
    result = solve(get_relaxation([X], 0, 2 * one - 0.25 * one), sense="max", certify=True)
    assert result.certified_bound == 1.75 and "constant term" in str(result.certificate)


@pytest.mark.parametrize("moment_bound, certify_too, error, message", [
    (-1.0, True, ValueError, "moment_bound must be positive and finite, not -1.0"),
    (math.inf, True, ValueError, "moment_bound must be positive and finite, not inf"),
    ("1", True, TypeError, "moment_bound must be a number, not str"),
    (True, True, TypeError, "moment_bound must be a number, not bool"),
    (2.0, False, ValueError, "moment_bound is used only with certify=True"),
], ids=["negative", "infinite", "string", "bool", "without-certify"])
def test_bad_moment_bounds_are_refused_before_any_work(moment_bound, certify_too, error, message):
    with pytest.raises(error, match=f"^{message}$"):
        solve(example("chsh").observable_form(), sense="max", certify=certify_too, moment_bound=moment_bound)


@pytest.mark.solver
def test_a_result_without_a_bound_cannot_be_certified():
    x, = generate_commutative_variables("x", 1, real=True)
    infeasible = get_relaxation([x], 1, x, operator_constraints=[-1 - x * x >= 0])
    result = solve(infeasible, certify=True)
    assert result.status == "infeasible" and result.certified_bound is None
    with pytest.raises(ValueError, match="^a result with status 'infeasible' has no bound to certify$"):
        certify(result)


@pytest.mark.parametrize("matrix, smallest", [
    (np.ones((2, 2)), 0.0),
    (np.ones((150, 150)), 0.0),
    (np.array([[1.0, 2.0], [2.0, 1.0]]), -1.0),
    (np.array([[1, 1j], [-1j, 1]]), 0.0),
    (np.diag([3.0, 0.5, 7.0]), 0.5),
    (np.array([[2.0, -1.0, 0.0], [-1.0, 2.0, -1.0], [0.0, -1.0, 2.0]]), 2 - math.sqrt(2)),
], ids=["ones-2", "ones-150", "indefinite", "hermitian-singular", "diagonal", "tridiagonal"])
def test_verified_smallest_eigenvalue_is_a_close_lower_bound(matrix, smallest):
    bound = verified_min_eigenvalue(matrix)
    assert bound <= smallest and bound >= smallest - 1e-5 * max(1.0, abs(smallest)) - 1e-9 * len(matrix)


@pytest.mark.solver
def test_lagrangian_of_the_solvers_dual_matches_the_value():
    result = solve(example("i3322").i3322_relaxation(2), sense="max")
    objective, residual = lagrangian(result.lmi, result.dual)
    assert abs(-objective - I3322_LEVEL_2) < 1e-7 and np.abs(residual).max() < 1e-7
    assert dual_value(result.lmi, result.dual, "max") == -objective


@pytest.mark.solver
def test_the_rounding_bounds_enclose_the_exact_lagrangian():
    # Exact rational arithmetic on the float data and dual: every entry lies within the stated error.
    from fractions import Fraction

    from zerandol.sdp._certify import _enclosure, standard_dual, standard_problem
    from zerandol.sdp._dual import projected

    result = solve(example("i3322").i3322_relaxation(2), sense="max")
    problem = standard_problem(result.form, -1.0)
    dual = standard_dual(problem, result.form, result.dual)
    blocks = [projected(Z) for Z in dual.blocks]
    values, errors = _enclosure(problem, blocks, dual.linear)
    exact = [Fraction(float(v)) for v in problem.objective]
    for block, Z in zip(problem.blocks, blocks):
        coo, vec = block.affine.tocoo(), Z.ravel()
        for r, c, a in zip(coo.row, coo.col, coo.data):
            exact[c] -= Fraction(float(a)) * Fraction(float(vec[r]))
    coo = problem.linear.tocoo()
    for r, c, a in zip(coo.row, coo.col, coo.data):
        exact[c] -= Fraction(float(a)) * Fraction(float(dual.linear[r]))
    gaps = [abs(e - Fraction(float(v))) for e, v in zip(exact, values)]
    assert all(gap <= Fraction(float(err)) for gap, err in zip(gaps, errors))
    assert max(gaps) > 0  # the rounding was real, and covered


@pytest.mark.parametrize("kind", ["rank-deficient", "slightly-indefinite", "hermitian-rank-deficient"])
def test_verified_smallest_eigenvalue_against_ball_arithmetic(kind):
    flint = pytest.importorskip("flint")
    rng = np.random.default_rng(3)
    V = rng.standard_normal((16, 11)) + (1j * rng.standard_normal((16, 11)) if kind.startswith("hermitian") else 0)
    Z = V @ V.conj().T
    if kind == "slightly-indefinite":
        Z = Z - 1e-9 * np.eye(16)
    Z = (Z + Z.conj().T) / 2
    enclosures = flint.acb_mat([[complex(x) for x in row] for row in Z]).eig(multiple=True)
    # The smallest eigenvalue lies in the enclosure of smallest midpoint: at most its upper end.
    smallest = min(enclosures, key=lambda e: float(e.real.mid()))
    upper = float(smallest.real.mid()) + float(smallest.real.rad())
    bound = verified_min_eigenvalue(Z)
    assert upper - 1e-9 <= bound <= upper
