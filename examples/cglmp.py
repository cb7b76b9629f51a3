"""CGLMP for d = 3: the maximal quantum value 1 + sqrt(11/3) = 2.914854.

Two parties, two measurements of three outcomes each, in the Collins-Gisin
form: the projectors of outcomes 0 and 1 of each measurement, outcome 2
being 1 minus the others. Orthogonality of the outcomes of one measurement
(P0 P1 = 0) is a substitution rule, so words that contain such a pair
vanish instead of becoming moments (zerandol.algebras). Bounds at level 2
and at the intermediate level "1+AB" (level 1 plus every product A B).

Run:  python examples/cglmp.py
"""

import math

from zerandol import get_block_relaxation, solve
from zerandol.algebras import parties_commute, projective_measurements

CGLMP3 = 1 + math.sqrt(11 / 3)


def problem():
    A, rules_a = projective_measurements("A", [3, 3], collins_gisin=True)
    B, rules_b = projective_measurements("B", [3, 3], collins_gisin=True)

    def outcome(P, o):
        return P[o] if o < 2 else 1 - P[0] - P[1]

    def probability(x, y, shift):  # P(A_x - B_y = shift mod 3)
        return sum(outcome(A[x], a) * outcome(B[y], b) for a in range(3) for b in range(3) if (a - b - shift) % 3 == 0)

    # P(A1 = B1) + P(B1 = A2 + 1) + P(A2 = B2) + P(B2 = A1)
    #   - P(A1 = B1 - 1) - P(B1 = A2) - P(A2 = B2 - 1) - P(B2 = A1 - 1)
    cglmp = (
        probability(0, 0, 0) + probability(1, 0, -1) + probability(1, 1, 0) + probability(0, 1, 0)
        - probability(0, 0, -1) - probability(1, 0, 0) - probability(1, 1, -1) - probability(0, 1, 1)
    )
    flat_a = [p for setting in A for p in setting]
    flat_b = [p for setting in B for p in setting]
    rules = rules_a | rules_b | parties_commute(A, B)
    return flat_a, flat_b, cglmp, rules


if __name__ == "__main__":
    a, b, cglmp, rules = problem()
    for name, level, extra in [("level 2", 2, None), ("1+AB", 1, [x * y for x in a for y in b])]:
        r = get_block_relaxation(a + b, level, -cglmp, substitutions=rules, extra_monomials=extra)
        result = solve(r, sense="min")
        sizes = [block.size for block in r.blocks]
        print(f"CGLMP d=3 ({name}): bound {-result.value:.6f}   1 + sqrt(11/3) = {CGLMP3:.6f}   "
              f"blocks {sizes}, {len(r.moments)} moments   [{result.status}, {result.solver}]")
