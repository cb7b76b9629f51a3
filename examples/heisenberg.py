"""Heisenberg antiferromagnet on a ring: a lower bound on the ground energy.

H = sum over k of X_k X_{k+1} + Y_k Y_{k+1} + Z_k Z_{k+1}, sites k mod N.
The Pauli algebra is given as substitution rules (zerandol.algebras.pauli:
squares to 1, X Y = i Z and the cyclic products, sites commute), so every
word is rewritten to one Pauli string with a phase and the moment matrix
is indexed by Pauli strings. The level-2 bound is compared with exact
diagonalisation for small rings.

Run:  python examples/heisenberg.py [N ...]     (default 4 5 6)
"""

import sys
import time

import numpy as np

from zerandol import get_block_relaxation, solve
from zerandol.algebras import pauli

SIGMA = [np.array([[0, 1], [1, 0]]), np.array([[0, -1j], [1j, 0]]), np.array([[1, 0], [0, -1]])]


def hamiltonian(x, y, z):
    n = len(x)
    return sum(x[k] * x[(k + 1) % n] + y[k] * y[(k + 1) % n] + z[k] * z[(k + 1) % n] for k in range(n))


def relaxation(n, level=2):
    x, y, z, rules = pauli(n)
    return get_block_relaxation(x + y + z, level, hamiltonian(x, y, z), substitutions=rules)


def exact_ground_energy(n):
    def on_site(single, site):
        return np.kron(np.kron(np.eye(2**site), single), np.eye(2 ** (n - site - 1)))

    h = sum(on_site(s, k) @ on_site(s, (k + 1) % n) for k in range(n) for s in SIGMA)
    return float(np.linalg.eigvalsh(h)[0])


if __name__ == "__main__":
    for n in [int(a) for a in sys.argv[1:]] or [4, 5, 6]:
        start = time.perf_counter()
        r = relaxation(n)
        built = time.perf_counter() - start
        result = solve(r, sense="min")
        sizes = [block.size for block in r.blocks]
        print(f"ring of {n}: level-2 bound {result.value:.6f}   exact {exact_ground_energy(n):.6f}   "
              f"blocks {sizes}, {len(r.moments)} moments, built in {built * 1e3:.1f} ms, "
              f"{time.perf_counter() - start:.2f} s in all   [{result.status}, {result.solver}]")
