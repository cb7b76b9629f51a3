"""Workloads for callgrind, and per-call instruction counts from two profiles.

A profile of a Python process is dominated by start-up and input building,
so each figure is the difference of two runs: the same script with the
operation repeated N times and with a baseline (the trivial call for
per-call statements, zero repetitions for large operations), divided by N.

    run CASE N      run CASE N times. CASE is a large operation named in
                    LARGE below, or a statement over the names of
                    bench_terms.py (a, b, w1, w4, x, y, c4, ...), executed
                    in a function so that names are fast locals
    diff A B N      instructions per call by function: (B - A) / N, from
                    the callgrind output files A and B

Run:  see bench/README.md, section Profiles.
"""

from __future__ import annotations

import re
import subprocess
import sys
from collections import Counter
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))


def _large_inputs(case):
    """(x, y, operation) with the inputs bench_polynomials.py times."""
    import random

    import bench_polynomials as bp

    if case.endswith("collide"):
        if case == "c-collide":
            from zerandol.polynomials.commutative_polynomials import generate_commutative_variables

            x = bp.balanced_sum([1, *generate_commutative_variables("x", 10)]) ** 3
        else:
            from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables

            x = bp.balanced_sum([1, *generate_noncommutative_variables("P", 3, projector=True)]) ** 6
        return x, x, "*"
    make = bp.noncommutative_flavour if case.startswith("nc-") else bp.commutative_flavour
    rng = random.Random(2024)  # the seed and draw order of bench_polynomials.py
    f = make(rng)
    n, m = bp.LARGE, bp.FACTOR
    cp, cq = bp.coefficients(rng, n), bp.coefficients(rng, n)
    if case.endswith("-sum"):
        return f.zr_poly(cp, f.keys_large[:n]), f.zr_poly(cq, f.keys_large[n // 2:n // 2 + n]), "+"
    ca, cb = bp.coefficients(rng, m), bp.coefficients(rng, m)
    return f.zr_poly(ca, f.keys_factor[:m]), f.zr_poly(cb, f.keys_factor[m:2 * m]), "*"


LARGE = {
    "nc-sum": "10,000 + 10,000 noncommutative terms",
    "c-sum": "10,000 + 10,000 commutative terms",
    "nc-product": "300 x 300 noncommutative terms",
    "c-product": "300 x 300 commutative terms",
    "c-collide": "p * p, p = (1 + x0 + ... + x9) ** 3",
    "nc-collide": "p * p, p = (1 + P0 + P1 + P2) ** 6, projectors",
}


def run(case, n):
    if case in LARGE:
        x, y, op = _large_inputs(case)
        names = {"x": x, "y": y}
        statement = f"x {op} y"
    else:
        import bench_terms

        names = bench_terms.namespace()
        statement = case
    arguments = ", ".join(names)
    scope = {}
    exec(f"def loop({arguments}):\n    for _ in range({n}):\n        {statement}\n", scope)
    scope["loop"](**names)


def _self_cost(path):
    out = subprocess.run(["callgrind_annotate", "--threshold=100", path], capture_output=True, text=True, check=True)
    cost = Counter()
    for line in out.stdout.splitlines():
        match = re.match(r"\s*([\d,]+) \([ \d.]+%\)\s+(.*)", line)
        if not match or "PROGRAM TOTALS" in line:
            continue
        name = re.sub(r"\s*\[[^\]]*\]$", "", match.group(2))
        name = name.split(":", 1)[1] if name.startswith(("/", ".", "???")) else name
        cost[name] += int(match.group(1).replace(",", ""))
    return cost


def diff(base, case, n, top=25):
    a, b = _self_cost(base), _self_cost(case)
    per_call = {name: (b[name] - a[name]) / n for name in a.keys() | b.keys()}
    print(f"{sum(per_call.values()):12.0f}  total instructions per call")
    for name, value in sorted(per_call.items(), key=lambda kv: -abs(kv[1]))[:top]:
        if abs(value) >= 1:
            print(f"{value:12.0f}  {name[:140]}")


def main(argv):
    if len(argv) == 3 and argv[0] == "run":
        run(argv[1], int(argv[2]))
    elif len(argv) in (4, 5) and argv[0] == "diff":
        diff(argv[1], argv[2], int(argv[3]), *(int(a) for a in argv[4:]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
