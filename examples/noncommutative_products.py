"""Generate noncommutative operators and print products, powers and adjoints."""

from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables

A = generate_noncommutative_variables("A", 3)
(P0, P1), identity = generate_noncommutative_variables("P", 2, projector=True, return_identity=True)

print("operators:", A, "projectors:", [P0, P1], "identity:", identity)
print("A(0) * A(1)        =", A[0] * A[1])
print("(A(0) * A(1)) ** 3 =", (A[0] * A[1]) ** 3)
print("P(0) * P(0)        =", P0 * P0, "(projectors are idempotent)")
print("adjoint(A(0)A(1))  =", (A[0] * A[1]).adjoint())
print("(A(0) + 2) ** 2    =", (A[0] + 2) ** 2)
