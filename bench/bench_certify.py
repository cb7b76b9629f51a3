"""Certified bounds: the cost of certify() against the solve it certifies.

Workload: the projector form of I3322 (examples/i3322.py), maximised with
the default solver at the levels given (default 2 and 3), and CGLMP for three
outcomes at level 2 (tests/problems.py; its equalities are eliminated, so the
moment bounds go through longer rows). Per round, one solve (CPU time of
the whole call: standard form, reduction and solver, one BLAS thread) and one certify of its result (CPU time),
interleaved; the minimum of each over --repeat rounds, and their ratio
(target at most 0.5x at I3322 level 3). Also printed: the certified bound's
distance to the numerical bound and the certificate's terms. Baseline: the
solver's own time on the same problem in the same run.

Run:  PYTHONPATH=src python bench/bench_certify.py [--levels 2 3] [--repeat 3]
"""

import argparse
import pathlib
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "examples"))
sys.path.insert(0, str(HERE.parent / "tests"))

from i3322 import i3322_relaxation  # noqa: E402
from problems import cglmp  # noqa: E402

from zerandol.sdp import certify, solve  # noqa: E402


def cpu(action):
    start = time.process_time()
    result = action()
    return time.process_time() - start, result


def measure(name, relaxation, repeat):
    solves, certifies = [], []
    for _ in range(repeat):
        solved, result = cpu(lambda: solve(relaxation, sense="max"))
        checked, certified = cpu(lambda: certify(result))
        solves.append(solved)
        certifies.append(checked)
    solve_time, certify_time = min(solves), min(certifies)
    c = certified.certificate
    print(f"{name:>14} {solve_time:9.3f} {certify_time:9.3f} {certify_time / solve_time:7.3f}x "
          f"{certified.certified_bound - certified.value:+10.2e}  {c.psd_term:+.1e} {c.residual_term:+.1e}  {c.dual_point}",
          flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--levels", type=int, nargs="+", default=[2, 3])
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    print(f"{'problem':>14} {'solve':>9} {'certify':>9} {'ratio':>8} {'bound-value':>10}  {'psd term':>8} {'residual':>8}  dual point")
    for level in args.levels:
        measure(f"I3322 level {level}", i3322_relaxation(level), args.repeat)
    measure("CGLMP level 2", cglmp(2), args.repeat)


if __name__ == "__main__":
    main()
