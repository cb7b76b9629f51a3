"""CHSH: the maximal quantum violation 2*sqrt(2) (Tsirelson's bound) at level 1.

Two parties, two binary measurements each. In the observable form the
measurements are +-1-valued hermitian operators (X*X = 1); in the projector
form they are the projectors onto outcome 0, and A = 2P - 1. Operators of
different parties commute.
"""

import math

from zerandol import generate_noncommutative_variables, get_relaxation, solve

TSIRELSON = 2 * math.sqrt(2)


def commuting(alice, bob):
    return {b * a: a * b for a in alice for b in bob}


def chsh(a0, a1, b0, b1):
    return a0 * b0 + a0 * b1 + a1 * b0 - a1 * b1


def observable_form():
    A, one = generate_noncommutative_variables("A", 2, hermitian=True, return_identity=True)
    B = generate_noncommutative_variables("B", 2, hermitian=True)
    substitutions = {x * x: one for x in A + B} | commuting(A, B)
    return get_relaxation(A + B, 1, chsh(*A, *B), substitutions=substitutions)


def projector_form():
    P = generate_noncommutative_variables("P", 2, hermitian=True, projector=True)
    Q = generate_noncommutative_variables("Q", 2, hermitian=True, projector=True)
    a0, a1, b0, b1 = (2 * x - 1 for x in P + Q)
    return get_relaxation(P + Q, 1, chsh(a0, a1, b0, b1), substitutions=commuting(P, Q))


if __name__ == "__main__":
    for name, relaxation in [("observables", observable_form()), ("projectors", projector_form())]:
        result = solve(relaxation, sense="max")
        print(f"CHSH ({name}, level 1): bound {result.value:.9f}   Tsirelson 2*sqrt(2) = {TSIRELSON:.9f}"
              f"   [{result.status}, {result.solver}]")
