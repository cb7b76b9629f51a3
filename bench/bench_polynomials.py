"""Polynomial arithmetic at scale, against sympy on the same inputs.

Both libraries get identical problems, built from one seeded generator:
sums of two 10,000-term polynomials (half of the monomials shared), the
product of two 300-term polynomials, chop and adjoint of a 10,000-term
polynomial, a 10,000-term polynomial built term by term in a Python loop
(``p = p + c * x * y`` with all monomials distinct), and squares whose term
products collide: p * p for p = (1 + x0 + ... + x9) ** 3 (286 terms; 81,796
term products fold into 8,008 monomials) and for p = (1 + P0 + P1 + P2) ** 6
in three noncommutative projectors (190 terms, words without a repeated
neighbour; 36,100 term products fold into 12,286 words, a projector pair
collapsing where two words meet). Noncommutative problems
use sympy's noncommutative symbols; commutative ones use ordinary sympy
symbols and, for sums and products, also sympy's sparse polynomial ring over
the integers, its fastest representation for this work.

Fairness notes, also printed with the results:
- coefficients are small integers (and, for chop, a few 1e-12 floats), so
  sympy works with exact machine-size integers, its cheapest numbers, while
  zerandol uses doubles;
- sympy's expression cache is cleared before every sympy sample, otherwise
  a repeated sum or product would be served from it;
- each figure is the minimum over several samples (zerandol: more samples,
  since its runs are short; sympy: fewer, a single one for the slowest);
- the loop build is quadratic for both libraries (each step creates a new
  immutable polynomial), and sympy takes minutes at 10,000 terms, so the
  ratio for it is measured at 1,000 terms; zerandol is also timed at 10,000;
- sympy's noncommutative symbols know nothing of projectors, so its square
  of the projector polynomial is expand followed by replacing P**2 with P
  (the only power a junction of two such words can create), which also
  recollects the terms.

Run:  PYTHONPATH=build/bench/tree python bench/bench_polynomials.py
"""

from __future__ import annotations

import argparse
import gc
import itertools
import platform
import random
import sys
import time

import sympy
from sympy import ZZ
from sympy.core.cache import clear_cache
from sympy.polys.rings import ring

import zerandol
from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables

from timing import best_time

LARGE = 10_000  # terms of the polynomials that are summed, chopped, adjointed
FACTOR = 300  # terms of each factor of the product
LOOP_SYMPY = 1_000  # terms built in a loop when sympy takes part
SUM_PRODUCT_TARGET = 50.0  # sympy / zerandol, sums and products


# ---- timing --------------------------------------------------------------


def time_sympy(fn, samples):
    """Minimum seconds of one call, with a cold sympy cache for every sample."""
    best = float("inf")
    for _ in range(samples):
        clear_cache()
        gc.collect()
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best


def balanced_sum(terms):
    """Sum of zerandol terms by pairwise halving: O(n log n), for test data."""
    terms = list(terms)
    while len(terms) > 1:
        terms = [terms[i] + terms[i + 1] if i + 1 < len(terms) else terms[i] for i in range(0, len(terms), 2)]
    return terms[0]


# ---- problems ------------------------------------------------------------


def coefficients(rng, n):
    return [rng.choice((-3, -2, -1, 1, 2, 3)) for _ in range(n)]


def chop_coefficients(rng, n):
    """Mostly small integers; every tenth a float below the chop threshold."""
    return [rng.choice((-1e-12, 1e-12)) if i % 10 == 0 else float(rng.choice((1, 2, 3))) for i in range(n)]


class Flavour:
    """One flavour's variables in both libraries, and term constructors."""

    def __init__(self, name, zr_vars, sy_vars, keys_large, keys_factor, keys_loop):
        self.name = name
        self.zr = zr_vars
        self.sy = sy_vars
        self.keys_large = keys_large  # index tuples for 10,000-term polynomials
        self.keys_factor = keys_factor  # index tuples for the product factors
        self.keys_loop = keys_loop  # distinct index pairs for the loop build

    def zr_poly(self, coeffs, keys):
        return balanced_sum(c * _product(self.zr, key) for c, key in zip(coeffs, keys))

    def sy_poly(self, coeffs, keys):
        return sympy.Add(*[c * _product(self.sy, key) for c, key in zip(coeffs, keys)])


def _product(variables, key):
    out = variables[key[0]]
    for i in key[1:]:
        out = out * variables[i]
    return out


def noncommutative_flavour(rng):
    zr = generate_noncommutative_variables("A", 100)
    sy = sympy.symbols("A0:100", commutative=False)
    words3 = list(itertools.product(range(30), repeat=3))  # 27,000 words
    rng.shuffle(words3)
    words2 = list(itertools.product(range(30), repeat=2))  # 900 words
    rng.shuffle(words2)
    loop = list(itertools.product(range(100), repeat=2))  # 10,000 words
    rng.shuffle(loop)
    return Flavour("noncommutative", zr, sy, words3, words2, loop)


def commutative_flavour(rng):
    zr = generate_commutative_variables("x", 200)
    sy = sympy.symbols("x0:200")
    pairs = [(i, j) for i in range(200) for j in range(i, 200)]  # 20,100 monomials
    rng.shuffle(pairs)
    factor = pairs[:2 * FACTOR]
    return Flavour("commutative", zr, sy, pairs, factor, pairs)


def ring_of(f):
    R, *variables = ring(f.sy, ZZ)
    return R, variables


def ring_poly(R, coeffs, keys):
    """A sparse-ring polynomial from (coefficient, variable indices) pairs."""
    terms = {}
    for c, key in zip(coeffs, keys):
        exponents = [0] * R.ngens
        for i in key:
            exponents[i] += 1
        terms[tuple(exponents)] = ZZ(c)
    return R.from_dict(terms)


# ---- benchmark -----------------------------------------------------------


class Table:
    def __init__(self):
        self.rows = []

    def add(self, flavour, operation, size, zr, sy, note="", target=None):
        self.rows.append((flavour, operation, size, zr, sy, note, target))
        ratio = f"{sy / zr:9.0f}x" if sy is not None else ""
        sy_text = f"{sy * 1e3:11.2f}" if sy is not None else f"{'-':>11s}"
        verdict = ""
        if target is not None and sy is not None:
            verdict = "  ok" if sy / zr >= target else f"  MISS (target {target:g}x)"
        print(f"{flavour:15s} {operation:32s} {size:>17s} {zr * 1e3:11.3f} {sy_text} {ratio:>10s}{verdict}"
              + (f"  [{note}]" if note else ""), flush=True)


def run_flavour(flavour, table, rng, zr_samples, sy_samples):
    f = flavour
    n = LARGE

    # Sum: two 10,000-term polynomials sharing 5,000 monomials.
    keys_p, keys_q = f.keys_large[:n], f.keys_large[n // 2:n // 2 + n]
    cp, cq = coefficients(rng, n), coefficients(rng, n)
    zp, zq = f.zr_poly(cp, keys_p), f.zr_poly(cq, keys_q)
    sp, sq = f.sy_poly(cp, keys_p), f.sy_poly(cq, keys_q)
    assert len(zp.as_dict()) == n and len(sp.args) == n
    assert len((zp + zq).as_dict()) == len((sp + sq).args)
    zr = best_time(lambda: zp + zq, zr_samples)
    sy = time_sympy(lambda: sp + sq, sy_samples)
    table.add(f.name, "p + q", f"{n:,} + {n:,}", zr, sy, "sympy: expressions", target=SUM_PRODUCT_TARGET)
    if f.name == "commutative":
        R, _ = ring_of(f)
        rp, rq = ring_poly(R, cp, keys_p), ring_poly(R, cq, keys_q)
        assert len(rp + rq) == len((zp + zq).as_dict())
        sy_ring = time_sympy(lambda: rp + rq, sy_samples)
        table.add(f.name, "p + q", f"{n:,} + {n:,}", zr, sy_ring, "sympy: sparse ring over ZZ")

    # Product of two 300-term polynomials.
    m = FACTOR
    keys_a, keys_b = f.keys_factor[:m], f.keys_factor[m:2 * m]
    ca, cb = coefficients(rng, m), coefficients(rng, m)
    za, zb = f.zr_poly(ca, keys_a), f.zr_poly(cb, keys_b)
    sa, sb = f.sy_poly(ca, keys_a), f.sy_poly(cb, keys_b)
    product_terms = len((za * zb).as_dict())
    zr = best_time(lambda: za * zb, zr_samples)
    clear_cache()
    start = time.perf_counter()
    expanded = sympy.expand(sa * sb)
    sy = time.perf_counter() - start  # one sample: the slowest sympy run
    assert len(expanded.args) == product_terms
    table.add(f.name, f"p * q (-> {product_terms:,} terms)", f"{m} x {m}", zr, sy, "sympy: expand, 1 sample",
              target=SUM_PRODUCT_TARGET)
    if f.name == "commutative":
        R, _ = ring_of(f)
        ra, rb = ring_poly(R, ca, keys_a), ring_poly(R, cb, keys_b)
        assert len(ra * rb) == product_terms
        sy_ring = time_sympy(lambda: ra * rb, sy_samples)
        table.add(f.name, f"p * q (-> {product_terms:,} terms)", f"{m} x {m}", zr, sy_ring, "sympy: sparse ring over ZZ")

    # Chop: one term in ten has a coefficient of 1e-12.
    cc = chop_coefficients(rng, n)
    zc, sc = f.zr_poly(cc, keys_p), f.sy_poly(cc, keys_p)
    delta = 1e-10
    assert len(zc.chop(delta).as_dict()) == n - n // 10
    zr = best_time(lambda: zc.chop(delta), zr_samples)
    sy = time_sympy(lambda: sympy.Add(*[t for t in sc.args if abs(t.as_coeff_Mul()[0]) >= delta]), sy_samples)
    table.add(f.name, "p.chop(1e-10)", f"{n:,}", zr, sy, "sympy: filter of Add.args")

    # Adjoint (complex conjugate for commutative variables).
    zr = best_time(lambda: zp.adjoint(), zr_samples)
    if f.name == "noncommutative":
        sy = time_sympy(lambda: sympy.adjoint(sp), sy_samples)
        note = "sympy: adjoint()"
    else:
        sy = time_sympy(lambda: sympy.conjugate(sp), sy_samples)
        note = "sympy: conjugate()"
    table.add(f.name, "p.adjoint()", f"{n:,}", zr, sy, note)

    # Building term by term in a Python loop.
    def zr_loop(count):
        x, keys = f.zr, f.keys_loop[:count]
        coeffs = [float(c) for c in coefficients(random.Random(count), count)]

        def build():
            p = 0
            for c, (i, j) in zip(coeffs, keys):
                p = p + c * x[i] * x[j]
            return p

        return build

    def sy_loop(count):
        x, keys = f.sy, f.keys_loop[:count]
        coeffs = coefficients(random.Random(count), count)

        def build():
            p = sympy.Integer(0)
            for c, (i, j) in zip(coeffs, keys):
                p = p + c * x[i] * x[j]
            return p

        return build

    assert len(zr_loop(LOOP_SYMPY)().as_dict()) == LOOP_SYMPY
    zr = best_time(zr_loop(LOOP_SYMPY), zr_samples)
    sy = time_sympy(sy_loop(LOOP_SYMPY), 1)
    table.add(f.name, "loop p = p + c*x*y", f"{LOOP_SYMPY:,} terms", zr, sy, "sympy: 1 sample")
    zr = best_time(zr_loop(n), max(1, zr_samples // 2), min_sample=0)
    table.add(f.name, "loop p = p + c*x*y", f"{n:,} terms", zr, None, "zerandol only")


def _expanded(expression):
    """sympy.expand of `expression` with a cold cache, and the seconds it took."""
    clear_cache()
    start = time.perf_counter()
    out = sympy.expand(expression)
    return out, time.perf_counter() - start


def run_collisions(table, zr_samples, sy_samples):
    """Squares whose term products fold into far fewer monomials."""
    # Commutative: (1 + x0 + ... + x9) ** 3 has all 286 monomials of degree
    # <= 3; its square has the 8,008 of degree <= 6, each hit ~10 times.
    x = generate_commutative_variables("x", 10)
    sx = sympy.symbols("x0:10")
    zp = balanced_sum([1, *x]) ** 3
    sp, _ = _expanded((1 + sympy.Add(*sx)) ** 3)
    products = len(zp.as_dict()) ** 2
    distinct = len((zp * zp).as_dict())
    assert len(sp.args) == len(zp.as_dict()) == 286 and distinct == 8_008
    zr = best_time(lambda: zp * zp, zr_samples)
    square, sy = _expanded(sp * sp)  # one sample, as for the other products
    assert len(square.args) == distinct
    size = f"{len(zp.as_dict())} x {len(zp.as_dict())}"
    operation = f"p * p ({products:,} -> {distinct:,})"
    table.add("commutative", operation, size, zr, sy, "p = (1+x0+...+x9)**3; sympy: expand, 1 sample",
              target=SUM_PRODUCT_TARGET)
    _, *rx = ring(sx, ZZ)
    rp = (1 + sum(rx)) ** 3
    assert len(rp * rp) == distinct
    sy_ring = time_sympy(lambda: rp * rp, sy_samples)
    table.add("commutative", operation, size, zr, sy_ring, "same p; sympy: sparse ring over ZZ")

    # Noncommutative: three projectors, (1 + P0 + P1 + P2) ** 6 is every word
    # of up to 6 factors without a repeated neighbour (190); in its square a
    # word arises from several splits, and from more where a projector pair
    # collapses at the junction.
    P = generate_noncommutative_variables("P", 3, projector=True)
    sP = sympy.symbols("P0:3", commutative=False)
    zp = balanced_sum([1, *P]) ** 6
    sp, _ = _expanded((1 + sympy.Add(*sP)) ** 6)
    sp = sp.replace(lambda t: t.is_Pow and t.base in sP, lambda t: t.base)
    squares = {s ** 2: s for s in sP}
    products = len(zp.as_dict()) ** 2
    distinct = len((zp * zp).as_dict())
    assert len(sp.args) == len(zp.as_dict()) == 190 and distinct == 12_286
    zr = best_time(lambda: zp * zp, zr_samples)
    clear_cache()
    start = time.perf_counter()
    square = sympy.expand(sp * sp).xreplace(squares)
    sy = time.perf_counter() - start
    assert len(square.args) == distinct
    table.add("noncommutative", f"p * p ({products:,} -> {distinct:,})", f"{len(zp.as_dict())} x {len(zp.as_dict())}",
              zr, sy, "p = (1+P0+P1+P2)**6, projectors; sympy: expand + P**2 -> P, 1 sample",
              target=SUM_PRODUCT_TARGET)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zerandol-samples", type=int, default=7)
    parser.add_argument("--sympy-samples", type=int, default=3)
    parser.add_argument("--seed", type=int, default=2024)
    args = parser.parse_args(argv)

    started = time.perf_counter()
    print(f"zerandol {zerandol.__version__}, sympy {sympy.__version__}, python {platform.python_version()}")
    print(f"samples: zerandol min of {args.zerandol_samples}, sympy min of {args.sympy_samples} "
          "(cache cleared before each) unless noted")
    print()
    print(f"{'flavour':15s} {'operation':32s} {'size':>17s} {'zerandol ms':>11s} {'sympy ms':>11s} {'sympy/zr':>10s}")
    table = Table()
    for make in (noncommutative_flavour, commutative_flavour):
        rng = random.Random(args.seed)
        run_flavour(make(rng), table, rng, args.zerandol_samples, args.sympy_samples)
    run_collisions(table, args.zerandol_samples, args.sympy_samples)
    print()
    print("Both libraries get the same inputs; coefficients are small integers (sympy: exact Integers).")
    print(f"The loop build is quadratic in both; its ratio is measured at {LOOP_SYMPY:,} terms because sympy")
    print(f"needs minutes at {LARGE:,}. Products: sympy's expand is timed once (it takes seconds).")
    print("The target (at least %gx) is checked against sympy expressions; the sparse ring rows are an" % SUM_PRODUCT_TARGET)
    print("extra, stronger baseline that exists for commutative polynomials only.")
    misses = [r for r in table.rows if r[6] is not None and r[4] is not None and r[4] / r[3] < r[6]]
    if misses:
        print("Below the target of %gx on: %s" % (SUM_PRODUCT_TARGET, ", ".join(f"{r[0]} {r[1]}" for r in misses)))
    else:
        print(f"Sums and products: all at least {SUM_PRODUCT_TARGET:g}x faster than sympy.")
    print(f"total runtime {time.perf_counter() - started:.0f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
