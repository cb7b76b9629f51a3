"""Per-call cost of operator and monomial operations, seen from Python.

Every figure is a ratio to a trivial call into the extension measured in the
same run (reading ``op.moment_matrix_id``): absolute times on a shared
machine drift by tens of percent between runs, ratios much less. The
statements are measured in interleaved rounds (every statement once per
round) and each keeps the minimum over the rounds, so a burst of noise hits
all of them alike instead of one row.

Run:  PYTHONPATH=build/bench/tree python bench/bench_terms.py [--rounds N] [--seconds S]
"""

from __future__ import annotations

import argparse
import platform
import sys
import timeit

from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables

TRIVIAL = "op.moment_matrix_id"

# Adding a number, a product of two short words and the text of a word
# should cost at most this many trivial calls.
TARGET_RATIO = 2.0


def word(ops, length):
    """The monomial ops[0] * ops[1] * ... of `length` distinct factors."""
    m = ops[0] ** 1
    for op in ops[1:length]:
        m = m * op
    assert len(m) == length
    return m


def namespace():
    A = generate_noncommutative_variables("A", 16)
    x = generate_commutative_variables("x", 16)
    ns = {
        "op": A[0],
        "a": A[0],
        "b": A[1],
        "w1": word(A, 1),
        "w4": word(A, 4),
        "w16": word(A, 16),
        "x": x[0],
        "y": x[1],
        "c1": word(x, 1),
        "c4": word(x, 4),
        "c4b": word(x[4:], 4),
        "p": A[0] + A[1],
        "f": 1.5,
        "g": 2.5,
        "s": "A(0)",
    }
    return ns


# (label, statement, group). The group names the section of the table;
# "target" rows are checked against TARGET_RATIO.
CASES = [
    ("op.moment_matrix_id (trivial call)", TRIVIAL, "baseline"),
    ("float * float (interpreter floor)", "f * g", "reference"),
    ("str(str) (floor of a str() call)", "str(s)", "reference"),
    ("operator + 1", "a + 1", "target"),
    ("operator + 1.5", "a + f", "target"),
    ("word4 + 1", "w4 + 1", "target"),
    ("polynomial (2 terms) + 1", "p + 1", "target"),
    ("1 + operator", "1 + a", "target"),
    ("operator * operator", "a * b", "target"),
    ("word1 * word1 (-> 2 factors)", "w1 * w1", "target"),
    ("word4 * word4 (-> 8 factors)", "w4 * w4", "target"),
    ("str(word1)", "str(w1)", "target"),
    ("str(word4)", "str(w4)", "target"),
    ("str(word16)", "str(w16)", "target"),
    ("word16 * word16 (-> 32 factors)", "w16 * w16", "noncommutative"),
    ("operator * word4", "a * w4", "noncommutative"),
    ("word4 * operator", "w4 * a", "noncommutative"),
    ("word1 ** 8", "w1 ** 8", "noncommutative"),
    ("word4 ** 8 (-> 32 factors)", "w4 ** 8", "noncommutative"),
    ("hash(word4)", "hash(w4)", "noncommutative"),
    ("hash(word16)", "hash(w16)", "noncommutative"),
    ("word4.adjoint()", "w4.adjoint()", "noncommutative"),
    ("commutative x + 1", "x + 1", "commutative"),
    ("commutative x * y", "x * y", "commutative"),
    ("commutative mono1 * mono1", "c1 * c1", "commutative"),
    ("commutative mono4 * mono4 (disjoint)", "c4 * c4b", "commutative"),
    ("commutative mono4 ** 8", "c4 ** 8", "commutative"),
    ("hash(commutative mono4)", "hash(c4)", "commutative"),
    ("str(commutative mono4)", "str(c4)", "commutative"),
]


def measure(rounds, seconds):
    ns = namespace()
    timers = [timeit.Timer(stmt, globals=ns) for _, stmt, _ in CASES]
    # One loop count per statement, sized so that one sample lasts `seconds`.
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
    trivial = best[0]
    print()
    print(f"{'operation':40s} {'ns/call':>9s} {'x trivial':>10s}")
    group = None
    misses = []
    for (label, _, g), t in zip(CASES, best):
        if g != group:
            print(f"-- {g}")
            group = g
        ratio = t / trivial
        mark = ""
        if g == "target":
            ok = ratio <= TARGET_RATIO
            mark = "  ok" if ok else f"  MISS (target {TARGET_RATIO:g}x)"
            if not ok:
                misses.append(label)
        print(f"{label:40s} {t * 1e9:9.1f} {ratio:10.2f}{mark}")
    print()
    if misses:
        print(f"Above {TARGET_RATIO:g}x the trivial call: {', '.join(misses)}")
    else:
        print(f"All target rows within {TARGET_RATIO:g}x the trivial call.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
