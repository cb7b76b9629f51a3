"""Relaxation builds against a minimal C++ loop, on the I3322 Bell scenario.

Workload, in two forms (``--forms``):
- ``projector``: hermitian projectors A0, A1, A2 and B0, B1, B2 of
  moment-matrix index 0 and the nine commutation rules B_j A_i -> A_i B_j;
- ``pm1``: hermitian +-1 observables, the same nine commutation rules and
  x x -> 1 for each of the six operators;
with the I3322 objective (degree 2, hermitian once rewritten),
``get_relaxation`` at levels 2 to 6 (generating sets of 28, 88, 244, 628 and
1540 monomials in both forms).

Baseline: ``floor_fast`` (shared/perf/floor_fast.cpp; ``pm1`` as its fourth
argument for the second form), a program that does only the unavoidable
work for this one scenario: a specialised normal form of packed words, one
hash probe per upper-triangle position, no allocation. Its time covers the
moment-matrix loop only, ours the whole call from Python (generating set,
moment matrix, constraints, the returned object), so the ratio is an upper
bound of our per-position overhead. Both are CPU times (the floor's
``matrix_cpu_ms``, our ``time.process_time``), measured interleaved: every
round runs the floor and then our build for each form and level, and each
side keeps its minimum over the rounds.

Also measured (projector form):
- peak memory of the level-6 build in a fresh process (growth of the peak
  resident set over the call, which includes the finished record), as bytes
  per upper-triangle position;
- ``as_row_col_data_format()`` of the level-5 and level-6 moment matrices,
  as a ratio to the build time.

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


def i3322_problem(form: str = "projector"):
    """Variables, substitutions and the objective of one form."""
    projector = form == "projector"
    a = generate_noncommutative_variables("A", 3, hermitian=True, projector=projector)
    b = generate_noncommutative_variables("B", 3, hermitian=True, projector=projector)
    substitutions = {bj * ai: ai * bj for ai in a for bj in b}
    if not projector:
        substitutions.update({x * x: 1 for x in a + b})
    objective = (
        -a[0] - 2 * b[0] - b[1]
        + a[0] * b[0] + a[0] * b[1] + a[0] * b[2]
        + a[1] * b[0] + a[1] * b[1] - a[1] * b[2]
        + a[2] * b[0] - a[2] * b[1]
    )
    return a + b, substitutions, objective


def build(level: int, form: str = "projector"):
    variables, substitutions, objective = i3322_problem(form)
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


def floor_program() -> pathlib.Path:
    exe = pathlib.Path(tempfile.gettempdir()) / "zerandol_floor_fast"
    subprocess.run(["g++", "-O2", "-std=c++20", "-o", str(exe), str(FLOOR_SOURCE)], check=True)
    return exe


def floor_run(exe: pathlib.Path, level: int, form: str) -> dict[str, float]:
    args = [str(exe), "3", "3", str(level)] + (["pm1"] if form == "pm1" else [])
    text = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    return {k: float(v) for k, v in re.findall(r"(\w+)=([\d.]+)", text)}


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
    parser.add_argument("--forms", nargs="+", choices=["projector", "pm1"], default=["projector", "pm1"])
    parser.add_argument("--repeat", type=int, default=3, help="interleaved rounds")
    parser.add_argument("--no-extras", action="store_true", help="skip peak memory and export")
    args = parser.parse_args()
    extras = not args.no_extras and "projector" in args.forms

    # First: a child inherits the peak resident set of its parent at exec.
    if extras and 6 in args.levels:
        mem = peak_memory(6)
        grown = (mem["after_kib"] - mem["before_kib"]) * 1024
        positions = 1540 * 1541 // 2
        print(f"peak memory of the level-6 build: {grown / 2**20:.1f} MiB = {grown / positions:.1f} bytes per "
              f"upper-triangle position (target at most {TARGET_BYTES:.0f})")

    exe = floor_program()
    cases = [(form, level) for form in args.forms for level in args.levels]
    ours = {case: float("inf") for case in cases}
    floor: dict[tuple[str, int], dict[str, float]] = {}
    shape: dict[tuple[str, int], tuple[int, int]] = {}
    for _ in range(args.repeat):
        for form, level in cases:
            f = floor_run(exe, level, form)
            if (form, level) not in floor or f["matrix_cpu_ms"] < floor[form, level]["matrix_cpu_ms"]:
                floor[form, level] = f
            seconds, relaxation = timed(lambda: build(level, form), 1)
            ours[form, level] = min(ours[form, level], seconds)
            matrix = relaxation.moment_matrices[0]
            shape[form, level] = (matrix.size, len(matrix.as_row_col_data_format()))
            relaxation = matrix = None

    print(f"{'form':>9} {'level':>5} {'n':>5} {'positions':>10} {'moments':>8} {'ours ms':>9} {'floor ms':>9} "
          f"{'ns/pos':>7} {'floor ns/pos':>12} {'ratio':>6}")
    for form, level in cases:
        n, moments = shape[form, level]
        f = floor[form, level]
        if moments != f["moments"]:
            print(f"{form} level {level}: {moments} moments, but the floor finds {f['moments']:.0f}")
        positions = n * (n + 1) // 2
        seconds, floor_ms = ours[form, level], f["matrix_cpu_ms"]
        ratio = seconds * 1e3 / floor_ms
        mark = "" if level < 4 or ratio <= TARGET_RATIO else "  (above target)"
        print(f"{form:>9} {level:>5} {n:>5} {positions:>10} {moments:>8} {seconds * 1e3:>9.1f} {floor_ms:>9.1f} "
              f"{seconds * 1e9 / positions:>7.1f} {floor_ms * 1e6 / positions:>12.1f} {ratio:>6.2f}{mark}")

    if extras:
        print(f"\n{'level':>5} {'export/build':>12}")
        for level in [lv for lv in args.levels if lv >= 5]:
            seconds, relaxation = timed(lambda: build(level), 2)
            export, _ = timed(relaxation.moment_matrices[0].as_row_col_data_format, 2)
            print(f"{level:>5} {export / seconds:>12.2f}")
            relaxation = None

    print(f"\ntarget: at most {TARGET_RATIO:.0f}x the floor's CPU time at levels 4 to 6, both forms; "
          "export/build is as_row_col_data_format() of the moment matrix over the build")


if __name__ == "__main__":
    main()
