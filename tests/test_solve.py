"""solve(): the examples' bounds, every solver, real and complex relaxations,
agreement with the hand-written cvxpy route, statuses and errors."""

import re

import pytest

from helpers import run_fresh
from problems import I3322_LEVEL_2, TSIRELSON, by_hand_with_cvxpy, chsh_complex, commutator, example
from zerandol import generate_noncommutative_variables, get_relaxation, solve
from zerandol.sdp import SolverError, available_solvers

pytestmark = pytest.mark.solver

LASSERRE_MINIMUM = -5.508013271595
GPL_SOLVERS = {"dsdp", "sdpa", "cvxopt"}  # optional: tested when installed


def close(value, expected, rtol=1e-6):
    return value is not None and abs(value - expected) <= rtol * abs(expected)


SOLVERS = ["qics", "dsdp", "sdpa", "cvxopt", "clarabel", "scs"]


def installed(solver):
    if solver in GPL_SOLVERS and solver not in available_solvers():
        pytest.skip(f"{solver} is not installed (extra solve-gpl)")
    return solver


CASES = [
    ("chsh-observables", lambda: example("chsh").observable_form(), "max", TSIRELSON, True),
    ("chsh-projectors", lambda: example("chsh").projector_form(), "max", TSIRELSON, True),
    ("chsh-complex", chsh_complex, "max", TSIRELSON, False),
    ("commutator-complex", commutator, "max", 2.0, False),
    ("i3322-level-2", lambda: example("i3322").i3322_relaxation(2), "max", I3322_LEVEL_2, True),
    ("lasserre-level-4", lambda: example("lasserre").relaxation(4), "min", LASSERRE_MINIMUM, True),
]


@pytest.mark.parametrize("build, sense, expected, real", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_default_solver_reaches_the_known_bound(build, sense, expected, real):
    relaxation = build()
    assert relaxation.is_real is real
    result = solve(relaxation, sense=sense)
    assert (result.status, result.solver_status) == ("optimal", "optimal")
    assert result.solver == available_solvers()[0] == "qics"
    assert close(result.value, expected), result.value
    assert result.sense == sense and result.build_time >= 0 and result.solve_time > 0


def test_lasserre_levels_below_four_give_strictly_lower_bounds():
    lasserre = example("lasserre")
    bounds = [solve(lasserre.relaxation(level)).value for level in (2, 3)]
    assert close(bounds[0], -7.0) and close(bounds[1], -20 / 3)


@pytest.mark.parametrize("solver", SOLVERS)
@pytest.mark.parametrize("build", [lambda: example("chsh").projector_form(), chsh_complex], ids=["real", "complex"])
def test_every_solver_finds_tsirelsons_bound(solver, build):
    result = solve(build(), sense="max", solver=installed(solver))
    assert result.solver == solver and result.solver_status
    assert result.status == "optimal"
    assert close(result.value, TSIRELSON, 1e-5 if solver == "scs" else 1e-6)


@pytest.mark.filterwarnings("ignore:Solution may be inaccurate")  # Clarabel's, still within 1e-6
@pytest.mark.parametrize("build, sense", [
    (lambda: example("i3322").i3322_relaxation(2), "max"),
    (chsh_complex, "max"),
    (commutator, "min"),
], ids=["i3322-level-2", "chsh-complex", "commutator-min"])
def test_solve_agrees_with_the_hand_written_route(build, sense):
    cvxpy = pytest.importorskip("cvxpy")
    relaxation = build()
    assert close(solve(relaxation, sense=sense).value, by_hand_with_cvxpy(relaxation, sense, cvxpy.CLARABEL), 1e-6)


def test_moments_of_the_optimum():
    (X, Y), one = generate_noncommutative_variables("X", 2, hermitian=True, return_identity=True)
    result = solve(commutator(), sense="max")
    # At the optimum <XY> = -i (X, Y Pauli matrices), the identity moment is 1, <X> = <Y> = 0.
    moments = result.moments
    assert abs(moments[one] - 1) < 1e-7
    xy = moments[X * Y] if X * Y in moments else moments[Y * X].conjugate()
    assert abs(xy - (-1j)) < 1e-6
    assert abs(moments[X]) < 1e-6 and abs(moments[Y]) < 1e-6
    assert result.y is not None and len(result.y) == len(result.moments) + 1  # <XY> takes two variables


def test_moment_and_operator_constraints_enter_the_bound():
    (X,), one = generate_noncommutative_variables("X", 1, hermitian=True, return_identity=True)
    # max <X> with <X^2> <= 1 written as the operator inequality 1 - X^2 >= 0 and <X> <= 0.5 as a moment one
    relaxation = get_relaxation([X], 2, X, operator_constraints=[1 - X * X >= 0], moment_constraints=[0.5 - X >= 0])
    assert close(solve(relaxation, sense="max").value, 0.5)
    # the operator equality X^2 == 1 gives an equality localising matrix instead of a substitution
    relaxation = get_relaxation([X], 2, X, operator_constraints=[X * X == 1])
    assert close(solve(relaxation, sense="max").value, 1.0)


@pytest.mark.parametrize("solver", SOLVERS)
@pytest.mark.parametrize("kind", ["infeasible", "unbounded"])
def test_infeasible_and_unbounded_problems_report_a_status_not_a_number(kind, solver):
    if kind == "infeasible":  # a projector's expectation is at most 1
        (P,) = generate_noncommutative_variables("P", 1, hermitian=True, projector=True)
        relaxation, sense = get_relaxation([P], 1, P, moment_constraints=[P >= 2]), "min"
    else:  # nothing bounds <X^2> of a free hermitian X from above
        (X,) = generate_noncommutative_variables("X", 1, hermitian=True)
        relaxation, sense = get_relaxation([X], 1, X * X), "max"
    result = solve(relaxation, sense=sense, solver=installed(solver))
    assert (result.status, result.value, result.moments) == (kind, None, None)


def test_dsdp_reads_its_penalty_slack_and_variable_bound():
    installed("dsdp")
    (P,) = generate_noncommutative_variables("P", 1, hermitian=True, projector=True)
    # DSDP calls this one feasible, with a positive slack on its penalised inequalities
    result = solve(get_relaxation([P], 1, P, moment_constraints=[P >= 2]), solver="dsdp")
    assert (result.status, result.value) == ("infeasible", None)
    # it stops at its bound on the variables; the ray <X^2> -> infinity confirms "unbounded"
    (X,) = generate_noncommutative_variables("X", 1, hermitian=True)
    result = solve(get_relaxation([X], 1, X * X), sense="max", solver="dsdp")
    assert (result.status, result.solver_status) == ("unbounded", "DSDP_PDFEASIBLE at its bound 1e+07 on the variables")


def test_an_ill_posed_relaxation_raises_instead_of_returning_a_number():
    # min <X> with only [[1, <X>], [<X>, <X^2>]] PSD: unbounded, but no ray certifies it
    (X,) = generate_noncommutative_variables("X", 1, hermitian=True)
    with pytest.raises(SolverError, match="^QICS stopped with status 'illposed'"):
        solve(get_relaxation([X], 1, X), solver="qics")


def test_inconsistent_equalities_are_infeasible_without_a_solver_run():
    (X,), one = generate_noncommutative_variables("X", 1, hermitian=True, return_identity=True)
    relaxation = get_relaxation([X], 1, X, moment_constraints=[X == 0.25, X == 0.75])
    assert solve(relaxation).status == "infeasible"


@pytest.mark.parametrize("arguments, error, message", [
    ({"sense": "maximise"}, ValueError, "sense must be 'min' or 'max', not 'maximise'"),
    ({"solver": "mosek"}, ValueError, "unknown solver 'mosek'; the solvers are qics, dsdp, sdpa, cvxopt, clarabel, scs"),
])
def test_bad_arguments_are_refused_before_any_work(arguments, error, message):
    with pytest.raises(error, match=f"^{re.escape(message)}$"):
        solve(object(), **arguments)


def test_a_non_relaxation_is_refused():
    with pytest.raises(TypeError, match="^expected a relaxation made by get_relaxation, not list$"):
        solve([1, 2])


def test_solver_options_reach_the_solver():
    with pytest.raises(SolverError, match="^QICS stopped"):
        solve(example("i3322").i3322_relaxation(2), sense="max", solver="qics", max_iter=2)


SCRIPT = """
import sys
for name in {blocked!r}:
    sys.modules[name] = None  # as if not installed
from zerandol import generate_noncommutative_variables, get_relaxation, solve
(x,) = generate_noncommutative_variables("x", 1, hermitian=True)
try:
    solve(get_relaxation([x], 1, x){solver})
except Exception as error:
    print(type(error).__name__, error)
"""


@pytest.mark.parametrize("blocked, solver, message", [
    (["numpy"], "", "solving relaxations needs the package 'numpy', which is not installed; "
                    'install it with: pip install "zerandol[solve]"'),
    (["qics"], ", solver='qics'", "the solver 'qics' is not installed; install it with: pip install qics"),
], ids=["extra", "named-solver"])
def test_missing_packages_name_what_to_install(blocked, solver, message):
    assert message in run_fresh(SCRIPT.format(blocked=blocked, solver=solver))


def test_a_missing_extra_comes_alone_and_names_both_install_commands():
    out = run_fresh("""
        import sys
        sys.modules["numpy"] = None  # as if not installed
        from zerandol import generate_noncommutative_variables, get_relaxation, solve
        (x,) = generate_noncommutative_variables("x", 1, hermitian=True)
        try:
            solve(get_relaxation([x], 1, x))
        except ImportError as error:
            print(type(error).__name__, error.__cause__ is None and error.__suppress_context__)
            print(error)
    """)
    assert out.splitlines()[0] == "MissingExtraError True"
    assert 'pip install "zerandol[solve]"' in out and 'pip install ".[solve]"' in out
