"""Our own layers around the solver on the Broyden banded sparse relaxation
(order 3, correlative + chordal term sparsity, thousands of small blocks),
and on the Heisenberg ring at level 2 by Pauli rules (few large blocks, most
variables flipped by a sign symmetry): CPU time of the standard form and of
the sign-symmetry search, best of --repeat runs each.

Run:  PYTHONPATH=build/bench/tree python bench/bench_sparse_prep.py [n ...] [--rings N ...]
      (Broyden n = 50 100, ring N = 6 by default)
"""

import argparse
import gc
import pathlib
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests"))
sys.path.insert(0, str(HERE.parent / "examples"))

from problems import heisenberg_ring_by_rules  # noqa: E402

from sparse_broyden import broyden_banded  # noqa: E402

from zerandol import get_block_relaxation  # noqa: E402
from zerandol.sdp._block_form import block_standard_form  # noqa: E402
from zerandol.sdp._lmi import reduce  # noqa: E402
from zerandol.sdp._sign_symmetry import flipped_variables  # noqa: E402


def best(repeat, function, *args):
    times = []
    for _ in range(repeat):
        gc.collect()
        start = time.process_time()
        out = function(*args)
        times.append(time.process_time() - start)
    return min(times), out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("sizes", type=int, nargs="*", default=[50, 100])
    parser.add_argument("--rings", type=int, nargs="*", default=[6])
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    for n in args.sizes:
        x, objective = broyden_banded(n)
        r = get_block_relaxation(x, 3, objective, correlative_sparsity=True, term_sparsity="chordal")
        report(f"Broyden n = {n:>3}", r, args.repeat)
    for n in args.rings:
        variables, hamiltonian, rules = heisenberg_ring_by_rules(n)
        report(f"Heisenberg N = {n:>2}", get_block_relaxation(variables, 2, hamiltonian, substitutions=rules), args.repeat)


def report(name, r, repeat):
    form_time, form = best(repeat, block_standard_form, r)
    lmi = reduce(form)
    sign_time, flipped = best(repeat, flipped_variables, lmi)
    print(f"{name}: {len(r.blocks)} blocks; standard form {form_time:.3f} s, "
          f"sign symmetry {sign_time:.3f} s ({int(flipped.sum())} of {lmi.n_free} flipped)", flush=True)


if __name__ == "__main__":
    main()
