"""The noncommutative Broyden banded function, minimised with a sparse relaxation.

    f = sum_i f_i^2,  f_i = 2 x_i + 5 x_i^3 + 1 - sum_{j in J_i} (x_j + x_j^2),
    J_i = {max(0, i - 5), ..., min(n - 1, i + 1)} without i,

over n hermitian operators, with minimum 0. Its degree is 6, so the
relaxation has order 3: densely a generating set of 1 + n + n^2 + n^3
words. Correlative sparsity keeps one moment block per clique of seven
neighbouring operators and chordal term sparsity splits each of those.

Run:  python examples/sparse_broyden.py [n]     (n = 6 by default)
"""

import sys
import time

from zerandol import generate_noncommutative_variables, get_block_relaxation
from zerandol.sdp import solve


def broyden_banded(n):
    x = generate_noncommutative_variables("x", n, hermitian=True)
    objective = 0
    for i in range(n):
        f = 2 * x[i] + 5 * x[i] ** 3 + 1
        for j in range(max(0, i - 5), min(n - 1, i + 1) + 1):
            if j != i:
                f = f - x[j] - x[j] ** 2
        objective = objective + f * f
    return x, objective


def main(n):
    x, objective = broyden_banded(n)
    print(f"Broyden banded, n = {n}, order 3")
    print(f"dense: one moment block of {1 + n + n**2 + n**3} words")
    start = time.process_time()
    r = get_block_relaxation(x, 3, objective, correlative_sparsity=True, term_sparsity="chordal")
    built = time.process_time() - start
    sizes = sorted((b.size for b in r.blocks), reverse=True)
    cliques = f"{len(r.cliques)} clique" + ("s" if len(r.cliques) != 1 else "")
    print(f"sparse: {cliques}, {len(r.blocks)} blocks, largest {sizes[:5]}, built in {built:.2f} s")
    start = time.time()
    result = solve(r)
    print(f"bound: {result.value:.6f} ({result.status}, solved in {time.time() - start:.1f} s; the minimum is 0)")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 6)
