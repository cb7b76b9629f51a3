"""The solve layer under bad input: data no solver can take, distinct moments
that share a hash, non-hermitian operator inequalities, equalities of very
different scales, bad arguments, solvers that end the process, Ctrl-C."""

import dataclasses
import math
import pathlib
import re

import numpy as np
import pytest

from helpers import run_fresh
from test_interrupts import PRELUDE, UNDER_ASAN
from zerandol import generate_noncommutative_variables, get_block_relaxation, get_relaxation, solve
from zerandol.sdp import SolverError, available_solvers, standard_form, to_cvxpy

pytestmark = pytest.mark.solver

INF, NAN = math.inf, math.nan


def two_observables(label="A"):
    """Hermitian A(0), A(1) with squares 1, and the identity."""
    (a0, a1), one = generate_noncommutative_variables(label, 2, hermitian=True, return_identity=True)
    return a0, a1, one


def exact(message):
    return f"^{re.escape(message)}$"


A0, A1, ONE = two_observables()
(B,) = generate_noncommutative_variables("B", 1)  # not hermitian
SQUARES = {A0 * A0: ONE, A1 * A1: ONE}
NOT_FINITE = "has a coefficient or value that is not finite"


@pytest.mark.parametrize("build, message", [
    (lambda: get_relaxation([A0], 1, A0, moment_constraints=[A0 <= INF]),
     f"The moment constraint -A(0) >= -inf {NOT_FINITE}"),
    (lambda: get_relaxation([A0], 1, A0, moment_constraints=[A0 == NAN]), f"The moment constraint A(0) == nan {NOT_FINITE}"),
    (lambda: get_relaxation([A0], 1, A0 + 0j, moment_constraints=[A0 == complex(0, INF)]),
     f"The moment constraint A(0) == infj {NOT_FINITE}"),
    (lambda: get_relaxation([A0], 2, A0, operator_constraints=[NAN * A0 * A0 + 1 >= 0]),
     f"The operator constraint I + NaN * A(0)A(0) >= 0 {NOT_FINITE}"),
    (lambda: get_relaxation([A0, A1], 1, A0 + 1e300 * A1 * A1),
     f"The objective A(0) + {10**300} * A(1)A(1) has a coefficient or value of magnitude 1e+300, "
     "beyond the 1e+15 that solvers can take"),
    (lambda: get_relaxation([A0], 2, A0, operator_constraints=[1e100 * A0 * A0 - 1 == 0]),
     f"The operator constraint -I + {10**100} * A(0)A(0) == 0 has a coefficient or value of magnitude 1e+100, "
     "beyond the 1e+15 that solvers can take"),
    (lambda: get_relaxation([B], 1, B * B.adjoint(), operator_constraints=[B >= 0]),
     "The operator inequality B(0) >= 0 must be hermitian but its difference with its adjoint is B(0) - B(0)^†."),
    (lambda: get_relaxation([B], 1, B * B.adjoint() + 0j, operator_constraints=[1j * B >= 0]),
     "The operator inequality 1i * B(0) >= 0 must be hermitian but its difference with its adjoint is "
     "1i * B(0) + 1i * B(0)^†."),
], ids=["inf-bound", "nan-moment", "complex-inf-moment", "nan-operator", "1e300-objective", "1e100-operator-equality",
        "non-hermitian-real", "non-hermitian-complex"])
def test_data_no_solver_can_take_is_refused_naming_the_constraint(build, message):
    relaxation = build()
    with pytest.raises(ValueError, match=exact(message)):
        standard_form(relaxation)
    with pytest.raises(ValueError, match=exact(message)):
        solve(relaxation, solver="sdpa" if "sdpa" in available_solvers() else None)


def _with_block_entry(form, value, position):
    """The form with one entry of its moment block's affine map replaced by value."""
    block = form.blocks[0]
    F = block.F.tolil(copy=True)
    F[position] = value
    return dataclasses.replace(form, blocks=[block._replace(F=F.tocsr()), *form.blocks[1:]])


# A StandardForm changed by hand after standard_form made it: solve checks it as it checks a relaxation.
@pytest.mark.parametrize("change, message", [
    (lambda f: dataclasses.replace(f, c=np.r_[f.c[:-1], NAN]), f"The objective of the standard form {NOT_FINITE}"),
    (lambda f: dataclasses.replace(f, b_ge=np.array([-INF])), f"The inequality rows of the standard form {NOT_FINITE}"),
    (lambda f: dataclasses.replace(f, A_eq=f.A_eq * 1e300),
     "The equality rows of the standard form has a coefficient or value of magnitude 1e+300, "
     "beyond the 1e+15 that solvers can take"),
    (lambda f: dataclasses.replace(f, b_eq=f.b_eq[:-1]), "The equality rows of the standard form must be a sparse "
                                                         "matrix of {m} x {n}"),
    (lambda f: _with_block_entry(f, 1.0, (1, 0)),  # entry (0, 1) of the matrix gets a term its mirror lacks
     "The PSD block 0 of the standard form (moment, moment matrix 0) is not hermitian, so no solver can take it as a "
     "positive semidefinite block"),
], ids=["nan-objective", "inf-bound", "1e300-equalities", "shapes", "not-hermitian"])
def test_a_standard_form_given_to_solve_is_checked_like_a_relaxation(change, message):
    form = standard_form(get_relaxation([A0, A1], 1, A0 + A1, substitutions=SQUARES,
                                        moment_constraints=[A0 >= -0.5, A0 * A1 == 0.25]))
    changed = change(form)
    message = message.format(m=len(changed.b_eq), n=form.n_variables)
    with pytest.raises(ValueError, match=exact(message)):
        solve(changed)
    with pytest.raises(ValueError, match=exact(message)):
        to_cvxpy(changed)


@pytest.mark.parametrize("build, message", [
    (lambda: get_block_relaxation([A0], 1, A0, moment_constraints=[A0 == NAN]),
     f"The moment constraint A(0) == nan {NOT_FINITE}"),
    (lambda: get_block_relaxation([A0, A1], 1, A0 + 1e300 * A1, substitutions=SQUARES),
     "The objective has a coefficient or value of magnitude 1e+300, beyond the 1e+15 that solvers can take"),
    (lambda: get_block_relaxation([A0], 2, A0, substitutions=SQUARES, operator_constraints=[NAN * A0 + 1 >= 0]),
     f"The localising block 1 of the constraint I + NaN * A(0) {NOT_FINITE}"),
    (lambda: get_block_relaxation([B], 1, B * B.adjoint(), operator_constraints=[B >= 0]),
     "The operator inequality B(0) >= 0 must be hermitian but its difference with its adjoint is B(0) - B(0)^†."),
], ids=["nan-moment", "1e300-objective", "nan-operator", "non-hermitian"])
def test_block_relaxation_data_no_solver_can_take_is_refused(build, message):
    with pytest.raises(ValueError, match=exact(message)):
        standard_form(build())


def test_hermitian_operator_inequalities_and_large_data_within_the_limit_are_kept():
    relaxation = get_relaxation([B], 1, B * B.adjoint() + 0j, operator_constraints=[B + B.adjoint() >= 0,
                                                                                    1j * B - 1j * B.adjoint() >= 0])
    assert len(standard_form(relaxation).blocks) == 3
    assert standard_form(get_relaxation([A0], 1, A0, moment_constraints=[1e15 * A0 >= -1e15])).A_ge.shape[0] == 1


# Labels whose low 8 bits agree hash alike: U+2200 like the identity, 'Ł' (U+0141) like 'A';
# a projector hashes like the hermitian operator of the same label and index.
COLLISIONS = [
    ("identity", lambda: (generate_noncommutative_variables("∀", 1, hermitian=True)[0], "I_0")),
    ("A-and-Ł", lambda: (generate_noncommutative_variables("Ł", 1, hermitian=True)[0], "A(0)")),
]


@pytest.mark.parametrize("make", [c[1] for c in COLLISIONS], ids=[c[0] for c in COLLISIONS])
def test_distinct_moments_that_share_a_hash_stay_apart(make):
    other, partner = make()
    # min <A> + <other> with both at least -1/2 and squares 1: -1 (both -1/2, strictly feasible)
    relaxation = get_relaxation([A0, other], 1, A0 + other, substitutions={A0 * A0: ONE, other * other: ONE},
                                moment_constraints=[A0 >= -0.5, other >= -0.5])
    form = standard_form(relaxation)
    assert form.n_variables == len(relaxation.moment_matrices[0].as_arrays()[0])
    model = to_cvxpy(form)
    problem = model.problem("min")
    problem.solve(solver="CLARABEL")
    assert abs(problem.value - (-1.0)) < 1e-6
    message = f"the distinct monomials {partner} and {other} have the same hash, so a dict would keep only one of them"
    for export in (lambda: relaxation.moment_matrices[0].as_row_col_data_format(), lambda: model.moments(),
                   lambda: (A0 + other + 2).as_dict()):
        with pytest.raises(ValueError, match=r"^the distinct monomials .* have the same hash"):
            export()
    # the solve keeps its result; only the dict of moments by monomial cannot be made
    result = solve(relaxation)
    assert result.status == "optimal" and abs(result.value - (-1.0)) < 1e-6
    assert result.checks.worst() < 1e-6 and len(result.y) == form.n_variables
    with pytest.raises(ValueError, match=exact(message)):
        result.moments


def test_a_projector_and_a_hermitian_operator_of_one_label_stay_apart():
    (P,) = generate_noncommutative_variables("P", 1, projector=True)
    (Q,) = generate_noncommutative_variables("P", 1, hermitian=True)
    assert hash(P) == hash(Q)
    relaxation = get_relaxation([P, Q], 1, P - Q + 0j)
    with pytest.raises(ValueError, match=exact(
            "the distinct monomials P(0) and P(0) have the same hash, so a dict would keep only one of them")):
        relaxation.split_into_real_and_imaginary_parts(P + 2 * Q + 0j)
    # the moment entries are told apart natively: <P> and <Q> are two variables
    ids, entries, _, coefficients = relaxation.moment_entries(P - Q)
    assert len(set(entries)) == 2 and sorted(c.real for c in coefficients) == [-1, 1]


def test_equalities_are_consistent_per_row():
    (b0,) = generate_noncommutative_variables("B", 1, hermitian=True)
    base = [A0 == 0, A0 == 0.5]
    for constraints in (base, base + [1e9 * b0 == 1e9]):
        assert solve(get_relaxation([A0, b0], 1, A0, moment_constraints=constraints)).status == "infeasible"
    relaxation = get_relaxation([A0, b0], 1, A0 + b0, substitutions=SQUARES | {b0 * b0: ONE},
                                moment_constraints=[A0 == 0.3, 1e9 * b0 == 1e9])
    assert abs(solve(relaxation).value - 1.3) < 1e-6


@pytest.mark.parametrize("arguments, error, message", [
    ({"threads": "2"}, TypeError, "threads must be an int, not str"),
    ({"threads": True}, TypeError, "threads must be an int, not bool"),
    ({"threads": 2**64}, ValueError, f"threads must be from 1 to 1024, not {2**64}"),
    ({"threads": 0}, ValueError, "threads must be from 1 to 1024, not 0"),
    ({"solver": 3}, TypeError, "solver must be a str or None, not int"),
    ({"solver": "cvxopt", "maxiter": 5}, ValueError, "unknown option 'maxiter' for the solver 'cvxopt'; its options are "
     "abstol, feastol, kktsolver, maxiters, refinement, reltol, show_progress"),
    ({"solver": "dsdp", "maxiters": 5}, ValueError, "unknown option 'maxiters' for the solver 'dsdp'; its options are "
     "DSDP_GapTolerance, DSDP_MaxIts, DSDP_Monitor"),
    ({"solver": "clarabel", "max_iter": -1}, ValueError,
     "the option 'max_iter' of 'clarabel' must be an int from 0 to 2**32 - 1, not -1"),
    ({"solver": "clarabel", "verbose": 1}, TypeError, "the option 'verbose' of 'clarabel' must be a bool, not int"),
    ({"solver": "clarabel", "max_iter": 2.5}, TypeError, "the option 'max_iter' of 'clarabel' must be an int, not float"),
], ids=["threads-str", "threads-bool", "threads-2**64", "threads-0", "solver-int", "cvxopt-unknown", "dsdp-unknown",
        "clarabel-negative", "clarabel-bool", "clarabel-float"])
def test_bad_arguments_are_refused_before_the_build(arguments, error, message):
    if arguments.get("solver") in ("cvxopt", "dsdp") and arguments["solver"] not in available_solvers():
        pytest.skip("needs the solve-gpl extra")
    with pytest.raises(error, match=exact(message)):
        solve(object(), **arguments)  # not a relaxation: the check comes first


@pytest.mark.parametrize("solver", ["clarabel", "scs", "qics", "sdpa"])
def test_unknown_options_of_the_other_solvers_are_refused(solver):
    if solver not in available_solvers():
        pytest.skip(f"{solver} is not installed")
    with pytest.raises(ValueError, match=f"^unknown option 'bogus' for the solver '{solver}'; its options are "):
        solve(object(), solver=solver, bogus=1)


def test_a_solver_that_ends_its_process_ends_only_a_child():
    if "sdpa" not in available_solvers():
        pytest.skip("needs the solve-gpl extra")
    # Past the checks of standard_form (data scaled after them), SDPA's binding calls exit(0).
    output = run_fresh("""
        import dataclasses
        from zerandol import generate_noncommutative_variables, get_relaxation
        from zerandol.sdp import SolverError, standard_form
        from zerandol.sdp._lmi import reduce
        from zerandol.sdp._solvers import SOLVERS
        (x, y), one = generate_noncommutative_variables("X", 2, hermitian=True, return_identity=True)
        lmi = reduce(standard_form(get_relaxation([x, y], 1, x + y, substitutions={x * x: one, y * y: one})))
        run = SOLVERS["sdpa"].prepare(dataclasses.replace(lmi, objective=lmi.objective * 1e200), {})
        try:
            run()
        except SolverError as error:
            print(error)
        print("alive")
    """)
    assert output == ("SDPA ended its process without an answer (it exited with status 0); "
                      "the problem is likely badly scaled\nalive\n")


@pytest.mark.parametrize("threads", [1, 2])
def test_clarabel_after_clarabel_ran_in_the_interpreter_with_threads(threads):
    if "clarabel" not in available_solvers():
        pytest.skip("clarabel is not installed")
    # Clarabel's thread pool, once started in the interpreter, does not
    # survive a fork: a child that needs it waited forever.
    output = run_fresh(f"""
        import sys
        import cvxpy as cp, numpy as np
        sys.path.insert(0, {str(pathlib.Path(__file__).parent)!r})
        from problems import broyden_banded
        from zerandol import get_block_relaxation, solve
        X, C = cp.Variable((30, 30), PSD=True), np.diag(np.arange(30.0))
        cp.Problem(cp.Minimize(cp.trace(C @ X)), [cp.trace(X) == 1]).solve(solver="CLARABEL", max_threads=2)
        x, level, f, _ = broyden_banded(8)
        r = get_block_relaxation(x, level, f, correlative_sparsity=True, term_sparsity="chordal")
        print(round(solve(r, solver="clarabel", threads={threads}).value, 3))
    """, timeout=300)
    assert output == "0.0\n"


CTRL_C = """
import os, signal, sys, threading, time
sys.path.insert(0, {tests!r})
from problems import example
from zerandol import solve
relaxation = example("i3322").i3322_relaxation(3)
sent = []
def interrupt():
    sent.append(time.perf_counter())
    os.kill(os.getpid(), signal.SIGINT)
threading.Timer(1.0, interrupt).start()
try:
    solve(relaxation, sense="max", solver={solver!r})
    print("finished")
except KeyboardInterrupt:
    print("interrupted", time.perf_counter() - sent[0])
try:
    os.waitpid(-1, os.WNOHANG)
    print("a child is left")
except ChildProcessError:
    pass
"""


@pytest.mark.parametrize("solver", ["dsdp", "sdpa", "scs", "qics", "clarabel", "cvxopt"])
def test_ctrl_c_stops_every_solver_within_a_second(solver):
    if solver not in available_solvers():
        pytest.skip(f"{solver} is not installed")
    output = run_fresh(CTRL_C.format(tests=str(pathlib.Path(__file__).parent), solver=solver), timeout=300).split()
    if output == ["finished"]:
        pytest.skip(f"{solver} finished before the signal")
    assert output[0] == "interrupted" and len(output) == 2, output
    assert float(output[1]) < 1.5  # about a second, with room for a loaded machine


OVERSIZED = [
    ("moment-matrix", 1 << 30, """
ops = generate_noncommutative_variables("A", 200, hermitian=True)
get_relaxation(ops, 2, ops[0])
""", "the moment matrix would have 40201 × 40201 positions", 10 * 40201**2),
    # the moment matrix (1,891 generating monomials) fits; the localising matrix of a 1,891-term constraint does not
    ("localising-matrix", 300 << 20, """
x = generate_commutative_variables("x", 60, real=True)
p = sum(a * b for a in x for b in x) + sum(x) + 1
get_relaxation(x, 2, x[0], operator_constraints=[p >= 0])
""", "the localising matrix would have 61 × 61 positions of 1891 terms each", 61**2 * 1891 * 24),
]


@pytest.mark.skipif(UNDER_ASAN, reason="the sanitizer's allocator aborts instead of failing an allocation")
@pytest.mark.parametrize("limit, build, message, least_bytes", [c[1:] for c in OVERSIZED], ids=[c[0] for c in OVERSIZED])
def test_an_oversized_build_says_how_much_it_asked_for(limit, build, message, least_bytes):
    # rows and columns of 32 bits per position at least; a contribution of 24 bytes per term and position
    out = run_fresh(PRELUDE + f"""
from zerandol import get_relaxation
limit_memory({limit})
try:
""" + "".join(f"    {line}\n" for line in build.strip().splitlines()) + """
except MemoryError as error:
    print(error)
""")
    found = re.fullmatch(re.escape(message) + r" \(about ([0-9.e+]+) GB\)\n", out)
    assert found, out
    assert float(found[1]) >= least_bytes / 1e9 * 0.995
