"""Our own layers around the solver on the Broyden banded sparse relaxation
(order 3, correlative + chordal term sparsity): CPU time of the standard form
and of the sign-symmetry search, best of --repeat runs each.

Run:  PYTHONPATH=build/bench/tree python bench/bench_sparse_prep.py [n ...]   (n = 50 100 by default)
"""

import argparse
import gc
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "examples"))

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
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    for n in args.sizes:
        x, objective = broyden_banded(n)
        r = get_block_relaxation(x, 3, objective, correlative_sparsity=True, term_sparsity="chordal")
        form_time, form = best(args.repeat, block_standard_form, r)
        lmi = reduce(form)
        sign_time, flipped = best(args.repeat, flipped_variables, lmi)
        print(f"n = {n:>3}: {len(r.blocks)} blocks; standard form {form_time:.3f} s, "
              f"sign symmetry {sign_time:.3f} s ({int(flipped.sum())} of {lmi.n_free} flipped)", flush=True)


if __name__ == "__main__":
    main()
