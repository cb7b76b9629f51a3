"""Which solver to take by default, by the problem's structure: a table of
problems x solvers with CPU time (ours and the solver's child process) and
status, and the solver `solve` picks for each problem.

Problems: sparse relaxations of many small blocks (Broyden banded, order 3,
correlative + chordal term sparsity; Broyden tridiagonal, order 2, the
same), Heisenberg rings at level 2 with chordal term sparsity (tens to
hundreds of Hermitian blocks of 15 to 28) and with "block" term sparsity (4
large blocks), and I3322 at level 2 (one block).

Run:  PYTHONPATH=build/bench/tree python bench/bench_solver_choice.py [--solvers qics clarabel ...] [--problems ...]
"""

from __future__ import annotations

import argparse
import pathlib
import resource
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests"))
sys.path.insert(0, str(HERE.parent / "examples"))

from i3322 import i3322_relaxation  # noqa: E402
from problems import heisenberg_ring_by_rules  # noqa: E402
from sparse_broyden import broyden_banded  # noqa: E402

from zerandol import generate_noncommutative_variables, get_block_relaxation  # noqa: E402
from zerandol.sdp import SolverError, available_solvers, solve  # noqa: E402
from zerandol.sdp._solvers import ProblemSize  # noqa: E402
from zerandol.sdp._solve import reduce_for  # noqa: E402
from zerandol.sdp._forms import as_standard_form  # noqa: E402


def banded(n):
    x, objective = broyden_banded(n)
    return get_block_relaxation(x, 3, objective, correlative_sparsity=True, term_sparsity="chordal")


def broyden_tridiagonal(n):
    x = generate_noncommutative_variables("x", n, hermitian=True)
    f = [3 * x[i] - 2 * x[i] * x[i] + 1 - (x[i - 1] if i else 0) - (2 * x[i + 1] if i < n - 1 else 0) for i in range(n)]
    return get_block_relaxation(x, 2, sum(g * g for g in f), correlative_sparsity=True, term_sparsity="chordal")


def ring(n, sparsity):
    variables, hamiltonian, rules = heisenberg_ring_by_rules(n)
    return get_block_relaxation(variables, 2, hamiltonian, substitutions=rules, term_sparsity=sparsity)


PROBLEMS = {
    "broyden-banded-6": lambda: banded(6),
    "broyden-banded-10": lambda: banded(10),
    "broyden-tridiagonal-60": lambda: broyden_tridiagonal(60),
    "ring-6-chordal": lambda: ring(6, "chordal"),
    "ring-10-chordal": lambda: ring(10, "chordal"),
    "ring-6-block": lambda: ring(6, "block"),
    "i3322-2": lambda: i3322_relaxation(2),
}


def cpu():
    """CPU seconds of this process and its finished children (the solvers that run in a child)."""
    own, children = resource.getrusage(resource.RUSAGE_SELF), resource.getrusage(resource.RUSAGE_CHILDREN)
    return own.ru_utime + own.ru_stime + children.ru_utime + children.ru_stime


def structure(relaxation):
    size = ProblemSize.of(reduce_for(as_standard_form(relaxation), "qics"))
    real = size.real_sizes()
    return f"{size.n} free moments, {len(real)} PSD blocks, largest real size {max(real, default=0)}, {size.linear} rows"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--problems", nargs="*", default=list(PROBLEMS), choices=list(PROBLEMS))
    parser.add_argument("--solvers", nargs="*", default=["qics", "clarabel"])
    args = parser.parse_args()
    solve(i3322_relaxation(2), sense="max", solver="qics")  # QICS's one-off compilation, outside the table
    print("| problem | structure | default | solver | CPU s | status | bound |")
    print("|---|---|---|---|---:|---|---:|")
    for name in args.problems:
        relaxation = PROBLEMS[name]()
        sense = "max" if name.startswith("i3322") else "min"
        default = available_solvers(relaxation)[0]
        for solver in args.solvers:
            start = cpu()
            try:
                result = solve(relaxation, sense=sense, solver=solver)
                outcome = f"{result.status} | {result.value:.8f}"
            except SolverError as error:
                outcome = f"error: {str(error)[:80]} |"
            print(f"| {name} | {structure(relaxation)} | {default} | {solver} | {cpu() - start:.1f} | {outcome} |",
                  flush=True)


if __name__ == "__main__":
    main()
