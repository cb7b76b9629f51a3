"""Per-call CPU cost of the binding's hot paths, for comparing two builds.

Small-polynomial arithmetic from Python (``x*y + 1`` and the like), the
moment-matrix and block exports, ``linear_forms`` and ``moment_expression``
of both relaxation classes, on I3322 (projector form, bench_relaxation.py's
workload) at level 3. Each statement keeps the minimum over interleaved
rounds of its CPU time per call.

With ``--trees A B`` the script runs itself once per tree, alternating
A B A B ... (``--runs`` pairs), and prints each statement's B/A ratio of the
per-tree minima: the way to tell whether a change to the build moved a hot
path on a noisy machine.

Run:  PYTHONPATH=build/bench/tree python bench/bench_binding_calls.py
      python bench/bench_binding_calls.py --trees build/a/tree build/b/tree
"""

from __future__ import annotations

import argparse
import json
import os
import pathlib
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent


def namespace():
    sys.path.insert(0, str(HERE))
    from bench_relaxation import i3322_problem

    from zerandol import get_block_relaxation, get_relaxation
    from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
    from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables

    x, y, z = generate_commutative_variables("x", 3)
    a, b, c = generate_noncommutative_variables("a", 3)
    variables, rules, objective = i3322_problem("projector")
    relaxation = get_relaxation(variables, 3, objective, substitutions=rules, assume_real=True)
    block = get_block_relaxation(variables, 3, objective, substitutions=rules, assume_real=True)
    polynomials = [objective, *(v * w + 0.5 * v for v in variables for w in variables)]
    return {
        "x": x, "y": y, "z": z, "a": a, "b": b, "c": c,
        "p": x * y + z + 1, "q": a * b + 0.5 * c,
        "relaxation": relaxation, "matrix": relaxation.moment_matrices[0], "block": block,
        "polynomials": polynomials, "objective": objective,
    }


CASES = [
    ("x*y + 1 (commutative)", "x*y + 1"),
    ("a*b + 1 (noncommutative)", "a*b + 1"),
    ("p*p + p (3 variables, 4 terms)", "p*p + p"),
    ("q*q - 2*q (noncommutative)", "q*q - 2*q"),
    ("p == 1 (constraint)", "p == 1"),
    ("str(q)", "str(q)"),
    ("matrix.as_arrays()", "matrix.as_arrays()"),
    ("matrix.as_row_col_data_format()", "matrix.as_row_col_data_format()"),
    ("relaxation.linear_forms(37 polys)", "relaxation.linear_forms(polynomials)"),
    ("block.linear_forms(37 polys)", "block.linear_forms(polynomials)"),
    ("block.as_arrays()", "block.as_arrays()"),
    ("block.moment_expression(objective)", "block.moment_expression(objective)"),
]


def measure(rounds: int, seconds: float) -> list[float]:
    ns = namespace()
    compiled = [compile(stmt, label, "eval") for label, stmt in CASES]
    numbers = []
    for code in compiled:
        n, start = 1, time.process_time()
        while time.process_time() - start < seconds / 4:
            for _ in range(n):
                eval(code, ns)
            n *= 2
        numbers.append(n)
    best = [float("inf")] * len(CASES)
    for _ in range(rounds):
        for i, code in enumerate(compiled):
            start = time.process_time()
            for _ in range(numbers[i]):
                eval(code, ns)
            best[i] = min(best[i], (time.process_time() - start) / numbers[i])
    return best


def compare(trees: list[str], runs: int, rounds: int, seconds: float) -> None:
    results: dict[str, list[list[float]]] = {t: [] for t in trees}
    for _ in range(runs):
        for tree in trees:
            env = dict(os.environ, PYTHONPATH=tree)
            out = subprocess.run([sys.executable, __file__, "--json", "--rounds", str(rounds), "--seconds",
                                  str(seconds)], env=env, check=True, capture_output=True, text=True).stdout
            results[tree].append(json.loads(out))
    best = {t: [min(run[i] for run in results[t]) for i in range(len(CASES))] for t in trees}
    a, b = trees
    print(f"A = {a}\nB = {b}\n{runs} runs each, alternating; minimum per statement")
    print(f"{'statement':40s} {'A us':>9s} {'B us':>9s} {'B/A':>6s}")
    for i, (label, _) in enumerate(CASES):
        print(f"{label:40s} {best[a][i] * 1e6:9.3f} {best[b][i] * 1e6:9.3f} {best[b][i] / best[a][i]:6.3f}")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=7, help="samples per statement (minimum is kept)")
    parser.add_argument("--seconds", type=float, default=0.05, help="duration of one sample")
    parser.add_argument("--trees", nargs=2, metavar=("A", "B"), help="two importable trees to compare")
    parser.add_argument("--runs", type=int, default=3, help="processes per tree with --trees")
    parser.add_argument("--json", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args(argv)
    if args.trees:
        compare([str(pathlib.Path(t).resolve()) for t in args.trees], args.runs, args.rounds, args.seconds)
        return
    best = measure(args.rounds, args.seconds)
    if args.json:
        print(json.dumps(best))
        return
    for (label, _), t in zip(CASES, best):
        print(f"{label:40s} {t * 1e6:9.3f} us")


if __name__ == "__main__":
    main()
