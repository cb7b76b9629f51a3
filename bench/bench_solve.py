"""Solving relaxations: export, solver input and solver times on I3322.

Workload: the projector form of the I3322 Bell inequality (examples/i3322.py),
maximised at NPA levels 2 to 6. Figures are wall times (perf_counter), the
minimum over --repeat runs, with solvers limited to one BLAS/numba thread
(solve's default); the table also gives the solvers' CPU time
(process_time), which a busy machine inflates less. Sections, each with its
baseline measured in the same run:

- export: standard_form (bulk export plus sparse assembly) of the level-5
  and level-6 relaxations against get_relaxation's build of the same
  relaxation (target: at most 0.5x).
- input: at level 4, the reduction plus solver input of the default solver,
  and the cvxpy model and its compilation, against that solver's own time.
- table: per level and solver: build, export, solver input, solver time,
  bound and its error against the high-precision values of levels 2 and 3.
- route: time to a bound at level 3 (build + export + solve) against
  building the relaxation and handing it to Clarabel through
  change_variables and cvxpy (target: at least 10x faster).
- check: the CPU time of our own check of the answer (eigenvalues of the
  blocks, residuals, objectives) against the default solver's CPU time on
  the same problem, interleaved, levels up to 3 (target: at most 5 %).

Run:  PYTHONPATH=build/bench/tree python bench/bench_solve.py [--sections ...] [--solvers ...]
"""

from __future__ import annotations

import argparse
import pathlib
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "examples"))
sys.path.insert(0, str(HERE.parent / "tests"))

from i3322 import HIGH_PRECISION, i3322_relaxation  # noqa: E402

from zerandol.sdp import SolverError, standard_form  # noqa: E402
from zerandol.sdp._solve import prepare_run  # noqa: E402
from zerandol.sdp._solvers import SOLVERS, available_solvers  # noqa: E402
from zerandol.sdp._threads import limited_threads  # noqa: E402


def best(repeat, action):
    """(minimum wall time, last result) over `repeat` runs."""
    times, result = [], None
    for _ in range(repeat):
        start = time.perf_counter()
        result = action()
        times.append(time.perf_counter() - start)
    return min(times), result


def export_section(args):
    print("== export: standard_form against get_relaxation (target <= 0.5x)")
    for level in (5, 6):
        build, relaxation = best(args.repeat, lambda: i3322_relaxation(level))
        export, form = best(args.repeat, lambda: standard_form(relaxation))
        arrays, _ = best(args.repeat, lambda: [m.as_arrays() for m in relaxation.moment_matrices.values()])
        print(f"level {level}: {form.n_variables} moments, block {form.blocks[0].size}; build {build:.3f} s, "
              f"export {export:.3f} s (as_arrays alone {arrays:.3f} s): {export / build:.2f}x")


def solver_run(name, form, sense="max"):
    """(input time, solver time, solver CPU time, value, status) of one solver on a standard form."""
    sign = -1.0 if sense == "max" else 1.0
    start = time.perf_counter()
    lmi, run = prepare_run(form, name, {}, sign)
    ready, ready_cpu = time.perf_counter(), time.process_time()
    with limited_threads(1):
        outcome = run()
    finished, finished_cpu = time.perf_counter(), time.process_time()
    value = None if outcome.z is None else sign * float(lmi.objective[0] + lmi.objective[1:] @ outcome.z)
    return ready - start, finished - ready, finished_cpu - ready_cpu, value, outcome.status


def input_section(args):
    import cvxpy as cp

    from zerandol.sdp import to_cvxpy

    print("== input: solver input and cvxpy model against the solver's time, level 4")
    relaxation = i3322_relaxation(4)
    form = standard_form(relaxation)
    name = args.solvers[0]
    prepared, solved, _, value, status = solver_run(name, form)
    model_time, model = best(args.repeat, lambda: to_cvxpy(form))
    problem = model.problem("max")
    compile_time, _ = best(1, lambda: problem.get_problem_data(cp.SCS))
    print(f"{name}: solver input {prepared:.3f} s, solver {solved:.2f} s ({status}, {value:.10f}): "
          f"input/solver {prepared / solved:.3f}")
    print(f"cvxpy model {model_time:.3f} s ({model_time / solved:.3f}x the solver), "
          f"cvxpy compilation for SCS {compile_time:.2f} s ({compile_time / solved:.3f}x)")


def table_section(args):
    print("== table: I3322 per level and solver (wall times in s; error against the high-precision value)")
    print(f"{'level':>5} {'solver':>9} {'build':>7} {'export':>7} {'input':>7} {'solver':>8} {'cpu':>8}  {'bound':>14} {'error':>9}  status")
    for level in args.levels:
        build, relaxation = best(args.repeat, lambda: i3322_relaxation(level))
        export, form = best(args.repeat, lambda: standard_form(relaxation))
        for name in args.solvers:
            if (level, name) in SKIP and not args.all:
                print(f"{level:>5} {name:>9}  skipped: {SKIP[level, name]}")
                continue
            try:
                runs = [solver_run(name, form) for _ in range(1 if level >= 4 else args.repeat)]
            except SolverError as error:
                print(f"{level:>5} {name:>9}  failed: {error}")
                continue
            prepared, solved, cpu, value, status = min(runs, key=lambda r: r[1])
            error = "" if value is None or level not in HIGH_PRECISION else f"{value - HIGH_PRECISION[level]:+.1e}"
            bound = "" if value is None else f"{value:.10f}"
            print(f"{level:>5} {name:>9} {build:7.3f} {export:7.3f} {prepared:7.3f} {solved:8.2f} {cpu:8.2f}  {bound:>14} {error:>9}  {status}",
                  flush=True)


# Runs that take minutes or do not fit in memory on a 2-core, 24 GB machine (--all runs them).
SKIP = {
    (4, "cvxopt"): "about 6 minutes (it was measured at 347 s)",
    (4, "clarabel"): "needs a dense factor of 29,890^2 doubles",
    (4, "scs"): "minutes at 1e-9 tolerances",
}


def route_section(args):
    import cvxpy as cp
    from problems import by_hand_with_cvxpy

    from zerandol import solve

    print("== route: time to a bound at level 3, solve() against change_variables + cvxpy + Clarabel (target >= 10x)")

    def ours():
        return solve(i3322_relaxation(3), sense="max").value

    def by_hand():
        return by_hand_with_cvxpy(i3322_relaxation(3), "max", cp.CLARABEL)

    ours_time, ours_value = best(args.repeat, ours)
    hand_time, hand_value = best(1, by_hand)
    print(f"solve: {ours_time:.2f} s ({ours_value:.10f}); by hand: {hand_time:.2f} s ({hand_value:.10f}): "
          f"{hand_time / ours_time:.1f}x faster")


def check_section(args):
    from zerandol.sdp._solve import _verdict

    print("== check: our own check of a solver's answer against the solver's own time (target <= 5 %)")
    name = args.solvers[0]
    for level in args.levels:
        if level > 3 and not args.all:
            continue
        form = standard_form(i3322_relaxation(level))
        lmi, run = prepare_run(form, name, {}, -1.0)
        rounds = []
        for _ in range(args.repeat):  # solver and check interleaved, CPU time
            start = time.process_time()
            with limited_threads(1):
                outcome = run()
            solved = time.process_time()
            status, _, checks = _verdict(SOLVERS[name], lmi, form, outcome, -1.0)
            rounds.append((solved - start, time.process_time() - solved))
        solver_cpu = min(r[0] for r in rounds)
        check_cpu = min(r[1] for r in rounds)
        print(f"level {level}: {name} {solver_cpu:.3f} s CPU, check {check_cpu * 1e3:.1f} ms CPU "
              f"({100 * check_cpu / solver_cpu:.2f} % of the solver alone), {status}; {checks}")


SECTIONS = {"export": export_section, "input": input_section, "table": table_section, "route": route_section,
            "check": check_section}

if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sections", nargs="+", default=list(SECTIONS), choices=list(SECTIONS))
    parser.add_argument("--solvers", nargs="+", default=available_solvers(), choices=list(SOLVERS))
    parser.add_argument("--levels", nargs="+", type=int, default=[2, 3, 4])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--all", action="store_true", help="also run the runs listed in SKIP")
    arguments = parser.parse_args()
    for section in arguments.sections:
        SECTIONS[section](arguments)
