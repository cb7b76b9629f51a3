"""The I3322 Bell inequality: its maximal quantum value bounded by NPA levels.

Alice and Bob each choose one of three binary measurements; A[x] and B[y]
are the projectors onto outcome 0, and Alice's commute with Bob's. In the
usual normalisation the inequality reads

    I3322 = -2 A0 - A1 - B0 + A0B0 + A0B1 + A0B2 + A1B0 + A1B1 - A1B2 + A2B0 - A2B1 <= 0

for local models. The published upper bounds on its quantum maximum are
0.2509397976 at level 2 and 0.2508757550 at level 3; a high-precision solve
of the same SDPs gives 0.250939721637 and 0.250875562023.

    python examples/i3322.py [LEVEL ...]      (default: 2)
"""

import sys

from zerandol import generate_noncommutative_variables, get_relaxation, solve

PUBLISHED = {2: 0.2509397976, 3: 0.2508757550}
HIGH_PRECISION = {2: 0.250939721637, 3: 0.250875562023}
# Correlation coefficients c[x][y] of A[x]B[y]; the marginals are -2 A0 - A1 - B0.
CORRELATIONS = [[1, 1, 1], [1, 1, -1], [1, -1, 0]]


def i3322_relaxation(level):
    A = generate_noncommutative_variables("A", 3, hermitian=True, projector=True)
    B = generate_noncommutative_variables("B", 3, hermitian=True, projector=True)
    objective = -2 * A[0] - A[1] - B[0]
    for x in range(3):
        for y in range(3):
            if CORRELATIONS[x][y]:
                objective += CORRELATIONS[x][y] * A[x] * B[y]
    commuting = {b * a: a * b for a in A for b in B}
    return get_relaxation(A + B, level, objective, substitutions=commuting)


if __name__ == "__main__":
    for level in [int(arg) for arg in sys.argv[1:]] or [2]:
        result = solve(i3322_relaxation(level), sense="max")
        print(f"I3322 level {level}: bound {result.value:.10f}", end="")
        if level in PUBLISHED:
            print(f"   published {PUBLISHED[level]:.10f}   bound minus high-precision value"
                  f" {result.value - HIGH_PRECISION[level]:+.1e}", end="")
        print(f"   [{result.status}, {result.solver}, {result.build_time + result.solve_time:.2f} s]")
