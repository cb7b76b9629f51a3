"""Block relaxations: the second builder against the first, and rule sets
with scalar factors against the operator-equality formulation.

1. Plain rules. I3322 in projector form (bench_relaxation.py's workload)
   through get_block_relaxation and get_relaxation, interleaved, at levels 4
   to 6: CPU time per upper-triangle position and their ratio (goal: at most
   1.2). The block builder's flat export (as_arrays, read by numpy) as a
   ratio to its build (goal: at most 0.5).
2. Scaled rules. ns per upper-triangle position of the build for CGLMP
   d = 3 at level 4 (orthogonal projectors P_a P_b -> 0, Collins-Gisin) and
   the Heisenberg ring at level 2 (Pauli rules) for N = 6, 10, 20, with the
   export ratio.
3. Time to a bound. The Heisenberg ring N = 6 at level 2, by Pauli rules
   and by the operator-equality formulation of get_relaxation (X^2 = 1 and
   site commutations as rules, X Y = i Z and the other five products of a
   site as operator equalities): SDP sizes,
   build, standard form and solver times with the default solver. With
   --sizes-only the solves are skipped.

Figures are CPU times (time.process_time) except the end-to-end ones (wall
clock, as a user waits, and CPU time beside it), the minimum over --repeat
runs.

Run:  PYTHONPATH=build/bench/tree python bench/bench_block_relaxation.py
"""

from __future__ import annotations

import argparse
import gc
import pathlib
import sys
import time

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "tests"))

from bench_relaxation import i3322_problem  # noqa: E402
from problems import cglmp3, heisenberg_ground_energy, heisenberg_ring_by_rules, pauli_chain  # noqa: E402

from zerandol import get_block_relaxation, get_relaxation  # noqa: E402

PLAIN_TARGET = 1.2
EXPORT_TARGET = 0.5


def cpu(fn):
    gc.collect()
    start = time.process_time()
    result = fn()
    return time.process_time() - start, result


def export(relaxation):
    return [np.asarray(a) for a in relaxation.as_arrays()]


def plain(levels, repeat):
    variables, rules, objective = i3322_problem()
    print("1. I3322, projectors, plain rules: block builder vs get_relaxation, CPU ns per upper-triangle position")
    print(f"{'level':>5} {'n':>5} {'first':>8} {'block':>8} {'ratio':>6} {'export/build':>12}")
    for level in levels:
        best = {"first": float("inf"), "block": float("inf"), "export": float("inf")}
        for _ in range(repeat):  # interleaved
            seconds, r = cpu(lambda: get_relaxation(variables, level, objective, substitutions=rules, assume_real=True))
            n = r.moment_matrices[0].size
            best["first"] = min(best["first"], seconds)
            r = None
            seconds, r = cpu(lambda: get_block_relaxation(variables, level, objective, substitutions=rules,
                                                          assume_real=True))
            best["block"] = min(best["block"], seconds)
            best["export"] = min(best["export"], cpu(lambda: export(r))[0])
            r = None
        positions = n * (n + 1) // 2
        first, block = (best[k] * 1e9 / positions for k in ("first", "block"))
        print(f"{level:>5} {n:>5} {first:>8.1f} {block:>8.1f} {block / first:>6.2f} "
              f"{best['export'] / best['block']:>12.2f}")
    print(f"goal: ratio at most {PLAIN_TARGET}, export/build at most {EXPORT_TARGET}\n")


def scaled(repeat, rings):
    print("2. Scaled rules: CPU ns per upper-triangle position of the build")
    print(f"{'problem':>22} {'n':>5} {'moments':>8} {'build ms':>9} {'ns/pos':>7} {'export/build':>12}")
    cases = [("CGLMP d=3 level 4", lambda: _cglmp(4))]
    cases += [(f"Heisenberg N={n} level 2", lambda n=n: _heisenberg(n)) for n in rings]
    for name, make in cases:
        build = exported = float("inf")
        for _ in range(repeat):
            seconds, r = cpu(make)
            build = min(build, seconds)
            exported = min(exported, cpu(lambda: export(r))[0])
        n = r.blocks[0].size
        positions = n * (n + 1) // 2
        print(f"{name:>22} {n:>5} {len(r.moments):>8} {build * 1e3:>9.1f} {build * 1e9 / positions:>7.0f} "
              f"{exported / build:>12.2f}")
        r = None
    print()


def _cglmp(level):
    A, B, I, rules = cglmp3()
    return get_block_relaxation(A + B, level, I, substitutions=rules)


def _heisenberg(n):
    variables, H, rules = heisenberg_ring_by_rules(n)
    return get_block_relaxation(variables, 2, H, substitutions=rules)


def heisenberg_by_equalities(n):
    """The same ring as get_relaxation states it: squares and site
    commutations as rules, the six products X Y = i Z, ... per site as
    operator equalities."""
    X, Y, Z, _ = pauli_chain(n)
    rules = {p * p: 1 for p in X + Y + Z}
    rules |= {
        b[t] * a[s]: a[s] * b[t] for s in range(n) for t in range(s + 1, n) for a in (X, Y, Z) for b in (X, Y, Z)
    }
    constraints = []
    for x, y, z in zip(X, Y, Z):
        constraints += [x * y - 1j * z == 0, y * x + 1j * z == 0, y * z - 1j * x == 0]
        constraints += [z * y + 1j * x == 0, z * x - 1j * y == 0, x * z + 1j * y == 0]
    H = sum(P[s] * P[(s + 1) % n] for s in range(n) for P in (X, Y, Z))
    return get_relaxation(X + Y + Z, 2, H * (1 + 0j), substitutions=rules, operator_constraints=constraints)


def end_to_end(sizes_only):
    from zerandol.sdp import solve, standard_form

    print("3. Heisenberg ring N=6, level 2: rules vs operator equalities (default solver); "
          f"exact ground energy {heisenberg_ground_energy(6):.6f}")
    for name, make in (("rules", lambda: _heisenberg(6)), ("operator equalities", lambda: heisenberg_by_equalities(6))):
        start, start_cpu = time.perf_counter(), time.process_time()
        r = make()
        built = time.perf_counter() - start
        if hasattr(r, "blocks"):
            sizes = [b.size for b in r.blocks if b.kind != "equality"]
            equalities = sum(b.kind == "equality" for b in r.blocks)
        else:
            sizes = [m.size for m in r.moment_matrices.values()]
            equalities = sum(len(v) for v in r.localising_moment_matrices_equalities.values())
        line = f"{name:>20}: PSD blocks {sizes}, equality blocks {equalities}, build {built:.2f} s"
        if not sizes_only:
            start = time.perf_counter()
            form = standard_form(r)
            formed = time.perf_counter() - start
            try:
                result = solve(form)
            except ValueError as refused:
                print(f"{line}, standard form {formed:.2f} s, not solved: {refused}", flush=True)
                continue
            total, total_cpu = time.perf_counter() - start, time.process_time() - start_cpu
            line += (f", standard form {formed:.2f} s, reduction {result.build_time:.2f} s, "
                     f"solver {result.solve_time:.2f} s ({result.solver}, {result.status}, {result.lmi.n_free} free "
                     f"variables), bound {result.value:.6f}, end to end {total:.1f} s wall, {total_cpu:.1f} s CPU")
        print(line, flush=True)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--levels", type=int, nargs="+", default=[4, 5, 6])
    parser.add_argument("--rings", type=int, nargs="+", default=[6, 10, 20])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--sizes-only", action="store_true")
    parser.add_argument("--parts", type=int, nargs="+", default=[1, 2, 3])
    args = parser.parse_args()
    if 1 in args.parts:
        plain(args.levels, args.repeat)
    if 2 in args.parts:
        scaled(args.repeat, args.rings)
    if 3 in args.parts:
        end_to_end(args.sizes_only)


if __name__ == "__main__":
    main()
