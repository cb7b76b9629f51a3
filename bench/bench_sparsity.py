"""Sparse block relaxations at scale.

1. Broyden banded (noncommutative, degree 6, so order 3) for n = 20, 50,
   100 with correlative and chordal term sparsity: number of blocks, the
   largest blocks, build CPU time, the default solver, our own work before
   it and its run (wall), the whole solve's CPU time (the solver's child
   process included), and the bound (the minimum is 0). Densely the generating set would have
   1 + n + n^2 + n^3 words.
2. Heisenberg rings (Pauli rules) for N = 10, 20, 50 at level 2 with term
   sparsity: largest block, number of blocks, build time, solve time, bound
   (exact ground energy by diagonalisation where N <= 12).
3. Structure against blocks: the Heisenberg ring N = 100 at level 2 with
   chordal term sparsity (a dense generating set of 44,851 words). CPU time
   of computing the structure (cliques, support, term graphs) against
   filling the blocks it yields, read from the builder's log records.
   Goal: structure <= filling.

--sizes-only skips the solves; --broyden and --rings choose the sizes, --structure 0 skips part 3.

Run:  PYTHONPATH=build/bench/tree python bench/bench_sparsity.py
"""

from __future__ import annotations

import argparse
import gc
import logging
import pathlib
import resource
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests"))
sys.path.insert(0, str(HERE.parent / "examples"))

from problems import heisenberg_ground_energy, heisenberg_ring_by_rules  # noqa: E402
from sparse_broyden import broyden_banded  # noqa: E402

from zerandol import get_block_relaxation  # noqa: E402
from zerandol.sdp import SolverError, solve  # noqa: E402


class Marks(logging.Handler):
    """CPU time at each record of the relaxation builder."""

    def __init__(self):
        super().__init__()
        self.marks = []

    def emit(self, record):
        self.marks.append((time.process_time(), record.getMessage()))


MARKS = Marks()
LOGGER = logging.getLogger("zerandol.relaxations.sdp_relaxation")


def build(*args, **kwargs):
    gc.collect()
    MARKS.marks.clear()
    start = time.process_time()
    r = get_block_relaxation(*args, **kwargs)
    return r, time.process_time() - start


def describe(r):
    sizes = sorted((b.size for b in r.blocks), reverse=True)
    return f"{len(r.blocks):>6} blocks, largest {sizes[:3]}, {len(r.moments)} moments"


def cpu():
    """CPU seconds of this process and its finished children (Clarabel, SCS, SDPA and DSDP run in a child)."""
    own, children = resource.getrusage(resource.RUSAGE_SELF), resource.getrusage(resource.RUSAGE_CHILDREN)
    return own.ru_utime + own.ru_stime + children.ru_utime + children.ru_stime


def solved(r, sizes_only):
    """Solve with the default solver: its name, our own work before it (standard form, reduction,
    solver input), its run, the whole call's CPU time, the bound and its status."""
    if sizes_only:
        return ""
    start, wall = cpu(), time.time()
    try:
        result = solve(r)
    except SolverError as error:
        return f", no bound after {time.time() - wall:.1f} s wall, {cpu() - start:.1f} s CPU: {error}"
    return (f", {result.solver}: ours {result.build_time:.1f} s, solver {result.solve_time:.1f} s wall, "
            f"{cpu() - start:.1f} s CPU in all, bound {result.value:.6f} ({result.status})")


def broyden(ns, sizes_only):
    print("== Broyden banded, order 3, correlative + chordal term sparsity")
    for n in ns:
        x, objective = broyden_banded(n)
        r, seconds = build(x, 3, objective, correlative_sparsity=True, term_sparsity="chordal")
        print(f"n = {n:>3}: dense {1 + n + n**2 + n**3} words; {describe(r)}; build {seconds:.3f} s"
              + solved(r, sizes_only), flush=True)


def rings(ns, sparsity, sizes_only):
    print(f"== Heisenberg rings, level 2, term sparsity {sparsity!r}")
    for n in ns:
        variables, hamiltonian, rules = heisenberg_ring_by_rules(n)
        r, seconds = build(variables, 2, hamiltonian, substitutions=rules, term_sparsity=sparsity)
        exact = f", exact {heisenberg_ground_energy(n):.6f}" if n <= 12 and not sizes_only else ""
        print(f"N = {n:>3}: {describe(r)}; build {seconds:.3f} s" + solved(r, sizes_only) + exact, flush=True)


def structure(n):
    print(f"== Structure against blocks: Heisenberg ring N = {n}, level 2, chordal term sparsity")
    variables, hamiltonian, rules = heisenberg_ring_by_rules(n)
    r, seconds = build(variables, 2, hamiltonian, substitutions=rules, term_sparsity="chordal")
    at = {message.split(" ")[0]: t for t, message in MARKS.marks}
    planned, filled = at["Filling"] - at["Computing"], at["Finished"] - at["Filling"]
    print(f"{describe(r)}; structure {planned:.2f} s, filling {filled:.2f} s, "
          f"ratio {planned / filled:.2f} (goal <= 1); total {seconds:.2f} s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--broyden", type=int, nargs="*", default=[20, 50, 100])
    parser.add_argument("--rings", type=int, nargs="*", default=[10, 20, 50])
    parser.add_argument("--structure", type=int, default=100, help="ring size, 0 to skip")
    parser.add_argument("--sizes-only", action="store_true")
    args = parser.parse_args()
    LOGGER.setLevel(logging.INFO)
    LOGGER.addHandler(MARKS)
    broyden(args.broyden, args.sizes_only)
    rings(args.rings, "chordal", args.sizes_only)
    rings([n for n in args.rings if n <= 20], "block", args.sizes_only)
    if args.structure:
        structure(args.structure)


if __name__ == "__main__":
    main()
