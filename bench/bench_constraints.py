"""Cost of building constraints with ==, >= and <=, seen from Python.

Every figure is also given as a ratio to ``p + q`` on the same operands,
measured in the same run: a constraint holds copies of its two sides, so
building one should cost about what a small sum costs. Statements are
measured in interleaved rounds and each keeps its minimum, as in
bench_terms.py.

Run:  PYTHONPATH=build/bench/tree python bench/bench_constraints.py [--rounds N] [--seconds S]
"""

from __future__ import annotations

import argparse
import platform
import sys
import timeit

from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables


def namespace():
    a, b, c = generate_noncommutative_variables("A", 3)
    x, y, z = generate_commutative_variables("x", 3)
    return {
        "op": a,
        "a": a,
        "b": b,
        "p": 2 * a * b + c - 1,
        "q": a + 3 * b * c,
        "pz": 2j * a * b + c - 1,
        "x": x,
        "y": y,
        "r": 2 * x * y + z - 1,
        "s": x + 3 * y * z,
    }


# (label, statement, group); every group but the baseline is compared with p + q.
CASES = [
    ("op.moment_matrix_id (trivial call)", "op.moment_matrix_id", "baseline"),
    ("p + q (3 + 2 terms)", "p + q", "reference"),
    ("p == q", "p == q", "noncommutative"),
    ("p >= q", "p >= q", "noncommutative"),
    ("p != q", "p != q", "noncommutative"),
    ("operator == operator", "a == b", "noncommutative"),
    ("operator == 0", "a == 0", "noncommutative"),
    ("p == 1.5", "p == 1.5", "noncommutative"),
    ("p == 1j", "p == 1j", "noncommutative"),
    ("complex p == real q", "pz == q", "noncommutative"),
    ("real q == complex p", "q == pz", "noncommutative"),
    ("r == s", "r == s", "commutative"),
    ("x <= y", "x <= y", "commutative"),
    ("x >= 0.5", "x >= 0.5", "commutative"),
]


def measure(rounds, seconds):
    ns = namespace()
    timers = [timeit.Timer(stmt, globals=ns) for _, stmt, _ in CASES]
    numbers = []
    for timer in timers:
        n, t = timer.autorange()
        numbers.append(max(1, int(n * seconds / t)))
    best = [float("inf")] * len(CASES)
    for _ in range(rounds):
        for i, timer in enumerate(timers):
            best[i] = min(best[i], timer.timeit(numbers[i]) / numbers[i])
    return best


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=9, help="samples per statement (minimum is kept)")
    parser.add_argument("--seconds", type=float, default=0.1, help="duration of one sample")
    args = parser.parse_args(argv)

    print(f"python {platform.python_version()} on {platform.machine()}, {args.rounds} rounds of ~{args.seconds}s")
    best = measure(args.rounds, args.seconds)
    trivial, sum_time = best[0], best[1]
    print()
    print(f"{'operation':36s} {'ns/call':>9s} {'x trivial':>10s} {'x (p + q)':>10s}")
    group = None
    for (label, _, g), t in zip(CASES, best):
        if g != group:
            print(f"-- {g}")
            group = g
        print(f"{label:36s} {t * 1e9:9.1f} {t / trivial:10.2f} {t / sum_time:10.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
