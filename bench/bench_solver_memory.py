"""Solver memory: measured peaks against the estimates that choose solvers.

Each run starts a fresh interpreter that builds one relaxation, reduces it,
imports the solver and then records the growth of its maximum resident set
size (ru_maxrss) over one solver call, with one BLAS and numba thread. The
estimate of zerandol/sdp/_solvers/_memory.py is printed beside it; the
ratio should stay near 1 for the solvers and sizes where memory matters
(Clarabel everywhere, the others from thousands of free moments on).

Workloads: I3322 (projectors) at levels 2 and 3; a random-looking quartic
(sum of x_i^4 and cyclic cubic products) in 6, 8, 10 and 12 real variables
at level 2; the Heisenberg ring (complex operator equalities) of 2 and 3
sites at level 2.

Run:  PYTHONPATH=src python bench/bench_solver_memory.py [--solvers ...] [--problems i3322:2 comm:8 ...]
"""

from __future__ import annotations

import argparse
import json
import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent

CHILD = """
import dataclasses, json, resource, sys
sys.path[:0] = [{tests!r}, {examples!r}]
from zerandol.sdp import standard_form
from zerandol.sdp._lmi import reduce
from zerandol.sdp._solvers import SOLVERS
from zerandol.sdp._solvers._memory import ProblemSize, estimate
from zerandol.sdp._threads import limited_threads
family, argument, solver = {family!r}, {argument!r}, {solver!r}
if family == "i3322":
    from i3322 import i3322_relaxation
    relaxation, sign = i3322_relaxation(argument), -1.0
elif family == "heisenberg":
    from problems import heisenberg_ring
    relaxation, sign = heisenberg_ring(argument, 2), 1.0
else:
    from zerandol import generate_commutative_variables, get_relaxation
    xs = generate_commutative_variables("x", argument, real=True)
    objective = sum(x**4 for x in xs) + sum(xs[i] * xs[(i + 1) % argument] * xs[(i + 2) % argument] for i in range(argument))
    relaxation, sign = get_relaxation(xs, 2, objective), 1.0
lmi = reduce(standard_form(relaxation))
lmi = dataclasses.replace(lmi, objective=sign * lmi.objective)
__import__(SOLVERS[solver].module)
run = SOLVERS[solver].prepare(lmi, {{}})
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
with limited_threads(1):
    outcome = run()
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
size = ProblemSize.of(lmi)
print(json.dumps({{"n": size.n, "blocks": size.blocks, "measured": after - before, "estimate": estimate(solver, size),
                  "status": outcome.status}}))
"""

FAMILIES = {"i3322": "i3322", "comm": "quartic", "heisenberg": "heisenberg"}


def measure(family, argument, solver, timeout):
    code = CHILD.format(tests=str(HERE.parent / "tests"), examples=str(HERE.parent / "examples"),
                        family=family, argument=argument, solver=solver)
    try:
        run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    lines = run.stdout.strip().splitlines()
    return json.loads(lines[-1]) if run.returncode == 0 and lines else None


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--solvers", nargs="+", default=["qics", "dsdp", "sdpa", "cvxopt", "clarabel", "scs"])
    parser.add_argument("--problems", nargs="+",
                        default=["i3322:2", "i3322:3", "comm:6", "comm:8", "comm:10", "comm:12", "heisenberg:2", "heisenberg:3"])
    parser.add_argument("--timeout", type=float, default=300)
    arguments = parser.parse_args()
    print(f"{'problem':>13} {'n':>6} {'blocks':>12} {'solver':>9} {'measured MB':>12} {'estimate MB':>12} {'ratio':>6}")
    for problem in arguments.problems:
        family, argument = problem.split(":")
        for solver in arguments.solvers:
            row = measure(family, int(argument), solver, arguments.timeout)
            if row is None:
                print(f"{problem:>13} {'':>6} {'':>12} {solver:>9}  failed or over {arguments.timeout:g} s", flush=True)
                continue
            blocks = ",".join(f"{d}{'c' if h else ''}" for d, h in row["blocks"])
            print(f"{problem:>13} {row['n']:>6} {blocks:>12} {solver:>9} {row['measured'] / 2**20:12.1f} "
                  f"{row['estimate'] / 2**20:12.1f} {row['estimate'] / max(row['measured'], 1):6.2f}", flush=True)
