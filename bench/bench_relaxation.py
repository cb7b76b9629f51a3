"""Relaxation builds against a minimal C++ loop, on the I3322 Bell scenario.

Workload: hermitian projectors A0, A1, A2 and B0, B1, B2 of moment-matrix
index 0, the nine commutation rules B_j A_i -> A_i B_j, the I3322 objective
(degree 2, hermitian once rewritten), ``get_relaxation`` at levels 2 to 6
(generating sets of 28, 88, 244, 628 and 1540 monomials).

Baseline: ``floor_fast`` (shared/perf/floor_fast.cpp), a program that does
only the unavoidable work for this one scenario: a specialised normal form
of packed words, one hash probe per upper-triangle position, no allocation.
It is compiled and run in the same run; its time covers the moment-matrix
loop only, ours the whole call from Python (generating set, moment matrix,
constraints, the returned object), so the ratio is an upper bound of our
per-position overhead.

Also measured:
- peak memory of the level-6 build in a fresh process (growth of the peak
  resident set over the call, which includes the finished record), as bytes
  per upper-triangle position;
- ``as_row_col_data_format()`` of the level-5 and level-6 moment matrices,
  as a ratio to the build time.

Figures are CPU times (``time.process_time``), the minimum over a few runs.

Run:  PYTHONPATH=build/bench/tree python bench/bench_relaxation.py
"""

from __future__ import annotations

import argparse
import gc
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time

from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables
from zerandol.relaxations import get_relaxation

HERE = pathlib.Path(__file__).resolve().parent
FLOOR_SOURCE = HERE.parent.parent / "shared" / "perf" / "floor_fast.cpp"
TARGET_RATIO = 3.0  # ours / floor, per upper-triangle position, levels 4 to 6
TARGET_BYTES = 64.0  # peak bytes per upper-triangle position at level 6


def i3322_problem():
    """Variables, substitutions and the objective of the projector form."""
    a = generate_noncommutative_variables("A", 3, projector=True)
    b = generate_noncommutative_variables("B", 3, projector=True)
    substitutions = {bj * ai: ai * bj for ai in a for bj in b}
    objective = (
        -a[0] - 2 * b[0] - b[1]
        + a[0] * b[0] + a[0] * b[1] + a[0] * b[2]
        + a[1] * b[0] + a[1] * b[1] - a[1] * b[2]
        + a[2] * b[0] - a[2] * b[1]
    )
    return a + b, substitutions, objective


def build(level: int):
    variables, substitutions, objective = i3322_problem()
    return get_relaxation(variables, level, objective, substitutions=substitutions, assume_real=True)


def timed(fn, repeat: int) -> tuple[float, object]:
    best, result = float("inf"), None
    for _ in range(repeat):
        result = None
        gc.collect()
        start = time.process_time()
        result = fn()
        best = min(best, time.process_time() - start)
    return best, result


def floor_times(levels: list[int]) -> dict[int, dict[str, float]]:
    exe = pathlib.Path(tempfile.gettempdir()) / "zerandol_floor_fast"
    subprocess.run(["g++", "-O2", "-std=c++20", "-o", str(exe), str(FLOOR_SOURCE)], check=True)
    out = {}
    for level in levels:
        best = None
        for _ in range(3):
            text = subprocess.run([str(exe), "3", "3", str(level)], check=True, capture_output=True, text=True).stdout
            fields = dict(re.findall(r"(\w+)=([\d.]+)", text))
            if best is None or float(fields["matrix_ms"]) < float(best["matrix_ms"]):
                best = fields
        out[level] = {k: float(v) for k, v in best.items()}
    return out


def peak_memory(level: int) -> dict[str, float]:
    """Peak RSS growth of one build, measured in a fresh interpreter."""
    code = f"""
import json, resource, sys
sys.path[:0] = {sys.path!r}
import bench_relaxation as b
problem = b.i3322_problem()
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
r = b.build({level})
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({{"before_kib": before, "after_kib": after}}))
"""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(HERE), os.environ.get("PYTHONPATH", "")]))
    text = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True, env=env).stdout
    return json.loads(text)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--levels", type=int, nargs="+", default=[2, 3, 4, 5, 6])
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    # First: a child inherits the peak resident set of its parent at exec.
    if 6 in args.levels:
        mem = peak_memory(6)
        grown = (mem["after_kib"] - mem["before_kib"]) * 1024
        positions = 1540 * 1541 // 2
        print(f"peak memory of the level-6 build: {grown / 2**20:.1f} MiB = {grown / positions:.1f} bytes per "
              f"upper-triangle position (target at most {TARGET_BYTES:.0f})")

    floor = floor_times(args.levels)
    print(f"{'level':>5} {'n':>5} {'positions':>10} {'moments':>8} {'ours ms':>9} {'floor ms':>9} "
          f"{'ns/pos':>7} {'floor ns/pos':>12} {'ratio':>6} {'export/build':>12}")
    for level in args.levels:
        repeat = args.repeat if level < 6 else max(1, args.repeat - 1)
        seconds, relaxation = timed(lambda: build(level), repeat)
        matrix = relaxation.moment_matrices[0]
        export, triplets = timed(matrix.as_row_col_data_format, 2)
        n = matrix.size
        positions = n * (n + 1) // 2
        f = floor[level]
        if len(triplets) != f["moments"]:
            print(f"level {level}: {len(triplets)} moments, but the floor finds {f['moments']:.0f}")
        ns = seconds * 1e9 / positions
        ratio = ns / f["ns_per_position"]
        mark = "" if level < 4 or ratio <= TARGET_RATIO else "  (above target)"
        print(f"{level:>5} {n:>5} {positions:>10} {len(triplets):>8} {seconds * 1e3:>9.1f} {f['matrix_ms']:>9.1f} "
              f"{ns:>7.1f} {f['ns_per_position']:>12.1f} {ratio:>6.2f} {export / seconds:>12.2f}{mark}")
        relaxation = triplets = None

    print(f"\ntarget: at most {TARGET_RATIO:.0f}x the floor per position at levels 4 to 6; "
          "export/build is as_row_col_data_format() of the moment matrix over the build")



if __name__ == "__main__":
    main()
