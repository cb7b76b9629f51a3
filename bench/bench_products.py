"""Commutative products and powers at scale, against the fastest peers present.

Every workload runs on the same inputs in zerandol and, when installed, in
python-flint's fmpz_mpoly, symengine (expand) and sympy's sparse ring over
ZZ, in one run, and prints each peer's time over zerandol's:

- 300 x 300 products with all term products distinct (200 variables, the
  monomials x_i x_j) and with 4 variables (random exponents <= 9, so term
  products collide);
- p * p for p = (1 + x0 + ... + x9) ** 3: 81,796 term products -> 8,008;
- (1 + x + y + z) ** 40 (a power: square-and-multiply in every library);
- the 4-variable product at n = 100, 300, 1000, 3000 terms per factor, the
  last one 9 M term products, with the cost per term product (flat is the
  ideal: n^2 work);
- the 200-variable distinct product at n = 100, 300, 1000, 2000, 3000
  likewise (symengine and the ring skipped past 1000, as they are slow);
- many-variable sums (10,000 + 10,000 terms, half shared) and a loop build
  ``p = p + c*x_i*x_j`` of 1,000 terms, where the per-call cost matters.

Coefficients are small integers: doubles for zerandol, machine-size
integers for the others (their cheapest numbers). Term counts are checked to
agree between libraries. Times are minima over several samples.

Run:  PYTHONPATH=build/prod/tree python bench/bench_products.py [--quick]
"""

from __future__ import annotations

import argparse
import platform
import random
import sys
import time

import zerandol
from zerandol.polynomials.commutative_polynomials import generate_commutative_variables

from timing import best_time

try:
    import flint
except ImportError:
    flint = None
try:
    import symengine
except ImportError:
    symengine = None
try:
    import sympy
    from sympy import ZZ
    from sympy.polys.rings import ring
except ImportError:
    sympy = None

PEERS = ("flint", "symengine", "ring")


def coefficients(rng, n):
    return [rng.choice((-3, -2, -1, 1, 2, 3)) for _ in range(n)]


class Libraries:
    """The same polynomial, given as {exponent tuple: int}, in each library."""

    def __init__(self, nvars):
        self.nvars = nvars
        self.zr, self.one = generate_commutative_variables("x", nvars, return_identity=True)
        self.flint = flint.fmpz_mpoly_ctx.get(("x", nvars), "lex") if flint else None
        self.se = symengine.symbols(" ".join(f"x{i}" for i in range(nvars))) if symengine else None
        if sympy:
            self.ring, *_ = ring(" ".join(f"x{i}" for i in range(nvars)), ZZ)
        else:
            self.ring = None

    def zerandol(self, terms):
        parts = []
        for exps, c in terms.items():
            t = float(c) * self.one
            for v, e in zip(self.zr, exps):
                if e:
                    t = t * v**e
            parts.append(t)
        while len(parts) > 1:
            parts = [parts[i] + parts[i + 1] if i + 1 < len(parts) else parts[i] for i in range(0, len(parts), 2)]
        return parts[0]

    def peers(self, terms):
        out = {}
        if self.flint:
            out["flint"] = self.flint.from_dict(terms)
        if self.se:
            parts = []
            for exps, c in terms.items():
                t = symengine.Integer(c)
                for v, e in zip(self.se, exps):
                    if e:
                        t = t * v**e
                parts.append(t)
            out["symengine"] = symengine.Add(*parts)
        if self.ring:
            out["ring"] = self.ring.from_dict({k: ZZ(c) for k, c in terms.items()})
        return out


def term_count(name, p):
    if name == "zerandol":
        return len(p.as_dict())
    if name == "flint":
        return len(p)
    if name == "symengine":
        return len(p.args) if p.is_Add else 1
    return len(p)


def product(name, a, b):
    if name == "symengine":
        return lambda: symengine.expand(a * b)
    return lambda: a * b


def power(name, a, k):
    if name == "symengine":
        return lambda: symengine.expand(a**k)
    return lambda: a**k


class Report:
    def __init__(self):
        print(f"{'workload':44s} {'zerandol ms':>12s} {'ns/tp':>7s}" + "".join(f" {p + ' ms':>13s} {p + '/zr':>9s}"
                                                                         for p in PEERS))
        self.rows = []

    def row(self, label, times, term_products=None):
        zr = times["zerandol"]
        per = f"{zr / term_products * 1e9:7.1f}" if term_products else f"{'':7s}"
        line = f"{label:44s} {zr * 1e3:12.3f} {per}"
        for p in PEERS:
            if p in times:
                line += f" {times[p] * 1e3:13.3f} {times[p] / zr:9.2f}"
            else:
                line += f" {'-':>13s} {'-':>9s}"
        print(line, flush=True)
        self.rows.append((label, times))


def run_case(report, label, libs, make_zr, make_peer, samples, term_products=None, skip=()):
    """Times one workload in every library, checking the term counts agree."""
    times, counts = {}, {}
    fn = make_zr()
    counts["zerandol"] = term_count("zerandol", fn())
    times["zerandol"] = best_time(fn, samples)
    for name in PEERS:
        if name in skip:
            continue
        fn = make_peer(name)
        if fn is None:
            continue
        counts[name] = term_count(name, fn())
        times[name] = best_time(fn, max(1, samples // 2))
    assert len(set(counts.values())) == 1, (label, counts)
    report.row(label, times, term_products)


def product_case(report, label, nvars, p_terms, q_terms, samples, skip=()):
    libs = Libraries(nvars)
    za, zb = libs.zerandol(p_terms), libs.zerandol(q_terms)
    pa, pb = libs.peers(p_terms), libs.peers(q_terms)
    run_case(report, label, libs, lambda: (lambda: za * zb), lambda n: product(n, pa[n], pb[n]) if n in pa else None,
             samples, len(p_terms) * len(q_terms), skip)


def random_terms(rng, nvars, n, max_exponent):
    terms = {}
    while len(terms) < n:
        terms[tuple(rng.randint(0, max_exponent) for _ in range(nvars))] = rng.choice((-3, -2, -1, 1, 2, 3))
    return terms


def pair_terms(rng, nvars, keys):
    terms = {}
    for i, j in keys:
        e = [0] * nvars
        e[i] += 1
        e[j] += 1
        terms[tuple(e)] = rng.choice((-3, -2, -1, 1, 2, 3))
    return terms


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--samples", type=int, default=5)
    parser.add_argument("--seed", type=int, default=2024)
    parser.add_argument("--quick", action="store_true", help="skip the 3000-term and scaling rows")
    args = parser.parse_args(argv)
    started = time.perf_counter()
    versions = [f"zerandol {zerandol.__version__}", f"python {platform.python_version()}"]
    versions += [f"python-flint {flint.__version__}"] if flint else ["python-flint: not installed"]
    versions += [f"symengine {symengine.__version__}"] if symengine else ["symengine: not installed"]
    versions += [f"sympy {sympy.__version__}"] if sympy else ["sympy: not installed"]
    print(", ".join(versions))
    print("ns/tp: zerandol nanoseconds per term product; peer/zr > 1: zerandol is faster\n")
    report = Report()
    s = args.samples

    rng = random.Random(args.seed)
    pairs = [(i, j) for i in range(200) for j in range(i, 200)]
    rng.shuffle(pairs)
    product_case(report, "300 x 300, 200 variables (x_i x_j)", 200, pair_terms(rng, 200, pairs[:300]),
                 pair_terms(rng, 200, pairs[300:600]), s)
    product_case(report, "300 x 300, 4 variables", 4, random_terms(rng, 4, 300, 9), random_terms(rng, 4, 300, 9), s)

    libs10 = Libraries(10)
    one10 = {(0,) * 10: 1, **{tuple(int(i == j) for i in range(10)): 1 for j in range(10)}}
    zp = libs10.zerandol(one10) ** 3
    pp = {k: v**3 if k != "symengine" else symengine.expand(v**3) for k, v in libs10.peers(one10).items()}
    run_case(report, "p * p, p = (1+x0+...+x9)^3 (81,796 -> 8,008)", libs10, lambda: (lambda: zp * zp),
             lambda n: product(n, pp[n], pp[n]) if n in pp else None, s, 286 * 286)

    libs3 = Libraries(3)
    one3 = {(0, 0, 0): 1, (1, 0, 0): 1, (0, 1, 0): 1, (0, 0, 1): 1}
    z1, p1 = libs3.zerandol(one3), libs3.peers(one3)
    run_case(report, "(1+x+y+z)^40", libs3, lambda: (lambda: z1**40), lambda n: power(n, p1[n], 40) if n in p1 else None,
             s)

    if not args.quick:
        print("\ncost per term product, 4 variables, exponents <= 30 (mostly distinct term products)")
        for n in (100, 300, 1000, 3000):
            product_case(report, f"{n} x {n}, 4 variables", 4, random_terms(rng, 4, n, 30), random_terms(rng, 4, n, 30),
                         s if n < 3000 else 2, skip=("symengine", "ring") if n == 3000 else ())
        print("\ncost per term product, 200 variables, all term products distinct")
        for n in (100, 300, 1000, 2000, 3000):
            product_case(report, f"{n} x {n}, 200 variables (x_i x_j)", 200, pair_terms(rng, 200, pairs[:n]),
                         pair_terms(rng, 200, pairs[n:2 * n]), s if n < 1000 else 2,
                         skip=("symengine",) if n == 1000 else ("symengine", "ring") if n > 1000 else ())

    print("\nmany-variable sums and loop builds")
    libs = Libraries(200)
    keys = pairs[:15000]
    p_terms, q_terms = pair_terms(rng, 200, keys[:10000]), pair_terms(rng, 200, keys[5000:15000])
    zp, zq = libs.zerandol(p_terms), libs.zerandol(q_terms)
    pp, pq = libs.peers(p_terms), libs.peers(q_terms)
    run_case(report, "p + q, 10,000 + 10,000 terms, 200 variables", libs, lambda: (lambda: zp + zq),
             lambda n: (lambda: pp[n] + pq[n]) if n in pp else None, s)

    loop_keys = pairs[:1000]
    coeffs = coefficients(random.Random(1), 1000)

    def zr_loop():
        x = libs.zr
        fc = [float(c) for c in coeffs]

        def build():
            p = 0
            for c, (i, j) in zip(fc, loop_keys):
                p = p + c * x[i] * x[j]
            return p

        return build

    def peer_loop(name):
        if name == "flint" and libs.flint:
            x, zero = libs.flint.gens(), libs.flint.from_dict({})
        elif name == "symengine" and libs.se:
            x, zero = libs.se, symengine.Integer(0)
        elif name == "ring" and libs.ring:
            x, zero = libs.ring.gens, libs.ring.zero
        else:
            return None

        def build():
            p = zero
            for c, (i, j) in zip(coeffs, loop_keys):
                p = p + c * x[i] * x[j]
            return p

        return build

    run_case(report, "loop p = p + c*x_i*x_j, 1,000 terms", libs, zr_loop, peer_loop, s)
    print(f"\ntotal runtime {time.perf_counter() - started:.0f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
