"""Bytes per term of stored polynomials, from the C allocator's own count.

Each workload builds one polynomial, then keeps several copies of it
(``p * 1.0`` makes a fresh copy) and divides the growth of the bytes in use
by ``malloc`` (glibc's ``mallinfo2``, which counts each block with its
header) by the number of terms kept. That counts everything a term really
costs: the term record, heap blocks of long monomials and the allocator's
overhead. python-flint's fmpz_mpoly is measured the same way when it is
installed, as a reference for packed exponent words.

- commutative, 4 variables, small exponents: (1 + x0 + ... + x3) ** 24;
- commutative, 200 variables, x_i x_j: every pair product;
- commutative, 6 variables (longer than the inline form): (x0 ... x5)
  times (1 + x0 + ... + x5) ** 8;
- noncommutative words of 4 and of 8 factors.

Run:  PYTHONPATH=build/bench/tree python bench/bench_memory.py
"""

from __future__ import annotations

import ctypes
import gc
import itertools

from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables

try:
    import flint
except ImportError:
    flint = None

COPIES = 4


class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                 "keepcost")]


_libc = ctypes.CDLL(None)
_libc.mallinfo2.restype = MallInfo2


def allocated_bytes():
    info = _libc.mallinfo2()
    return info.uordblks + info.hblkhd  # arena blocks in use + mmapped blocks


def bytes_per_term(make_copy, terms):
    gc.collect()
    before = allocated_bytes()
    kept = [make_copy() for _ in range(COPIES)]
    gc.collect()
    after = allocated_bytes()
    del kept
    return (after - before) / (COPIES * terms)


def commutative_sum(variables, one):
    s = one
    for v in variables:
        s = s + v
    return s


def workloads():
    xs, one = generate_commutative_variables("x", 4, return_identity=True)
    p = commutative_sum(xs, one) ** 24
    yield "commutative, 4 variables, (1+x0+..+x3)^24", p, ("x", 4, lambda g: (sum(g) + 1) ** 24)

    xs, one = generate_commutative_variables("y", 200, return_identity=True)
    p = 0 * one
    for i, j in itertools.combinations_with_replacement(range(200), 2):
        p = p + xs[i] * xs[j]
    yield "commutative, 200 variables, x_i x_j", p, None

    xs, one = generate_commutative_variables("z", 6, return_identity=True)
    m = one
    for v in xs:
        m = m * v
    yield "commutative, 6 variables, degree 6-14", m * commutative_sum(xs, one) ** 8, None

    ops = generate_noncommutative_variables("A", 6)
    for length in (4, 8):
        p = 0 * (ops[0] * ops[0])
        for word in itertools.islice(itertools.product(ops, repeat=length), 20000):
            t = word[0]
            for o in word[1:]:
                t = t * o
            p = p + t
        yield f"noncommutative words of {length} factors", p, None


def main():
    print(f"{'workload':44s} {'terms':>9s} {'zerandol B/term':>16s} {'flint B/term':>13s}")
    for label, p, peer in workloads():
        terms = len(p.as_dict())
        ours = bytes_per_term(lambda: p * 1.0, terms)
        theirs = "-"
        if flint and peer:
            name, n, build = peer
            ctx = flint.fmpz_mpoly_ctx.get((name, n), "lex")
            q = build(ctx.gens())
            theirs = f"{bytes_per_term(lambda: q * 1, len(q)):13.1f}"
        print(f"{label:44s} {terms:9d} {ours:16.1f} {theirs:>13s}")


if __name__ == "__main__":
    main()
