"""A commutative polynomial problem solved by Lasserre's hierarchy.

Test problem 4.10 of Floudas and Pardalos, a classic of the moment method:

    minimise    -x - y
    subject to  y <= 2x^4 - 8x^3 + 8x^2 + 2
                y <= 4x^4 - 32x^3 + 88x^2 - 96x + 36
                0 <= x <= 3,  0 <= y <= 4

The feasible set is compact and not convex, with two disconnected parts.
Its global minimum -5.508013 is attained at (2.329520, 3.178493), where the
two quartic constraints meet; the hierarchy reaches it at level 4, while
levels 2 and 3 give lower bounds below it.
"""

from zerandol import generate_commutative_variables, get_relaxation, solve

GLOBAL_MINIMUM = -5.508013271595  # -x - (2x^4 - 8x^3 + 8x^2 + 2) where both quartics meet


def relaxation(level):
    x, y = generate_commutative_variables("x", 2, real=True)
    constraints = [
        2 * x**4 - 8 * x**3 + 8 * x**2 + 2 - y >= 0,
        4 * x**4 - 32 * x**3 + 88 * x**2 - 96 * x + 36 - y >= 0,
        x >= 0,
        3 - x >= 0,
        y >= 0,
        4 - y >= 0,
    ]
    return get_relaxation([x, y], level, -x - y, operator_constraints=constraints)


if __name__ == "__main__":
    print("Floudas-Pardalos problem 4.10: minimise -x - y subject to y <= 2x^4 - 8x^3 + 8x^2 + 2,")
    print("y <= 4x^4 - 32x^3 + 88x^2 - 96x + 36, 0 <= x <= 3 and 0 <= y <= 4, by Lasserre's hierarchy")
    for level in (2, 3, 4):
        result = solve(relaxation(level), sense="min")
        print(f"level {level}: bound {result.value:.6f}   global minimum {GLOBAL_MINIMUM:.6f}   [{result.status}, {result.solver}]")
