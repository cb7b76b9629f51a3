"""Relaxations with known bounds for the solver tests: the examples' own
builders, complex-valued variants of them, and the hand-written route from a
relaxation to cvxpy that `solve` must agree with."""

import importlib.util
import math
import pathlib

from zerandol import generate_noncommutative_variables, get_relaxation

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"
TSIRELSON = 2 * math.sqrt(2)
I3322_LEVEL_2 = 0.250939721637


def example(name):
    spec = importlib.util.spec_from_file_location(f"example_{name}", EXAMPLES / f"{name}.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def chsh_complex():
    """CHSH in observable form with complex coefficients (all imaginary parts 0)."""
    chsh = example("chsh")
    A, one = generate_noncommutative_variables("A", 2, hermitian=True, return_identity=True)
    B = generate_noncommutative_variables("B", 2, hermitian=True)
    substitutions = {x * x: one for x in A + B} | chsh.commuting(A, B)
    return get_relaxation(A + B, 1, chsh.chsh(*A, *B) * (1 + 0j), substitutions=substitutions)


def commutator():
    """max <i(XY - YX)> over hermitian X, Y with X^2 = Y^2 = 1: 2 (Pauli X and Y), at level 1.

    Its moment <XY> is complex and the objective reads only its imaginary part.
    """
    (X, Y), one = generate_noncommutative_variables("X", 2, hermitian=True, return_identity=True)
    return get_relaxation([X, Y], 1, 1j * (X * Y - Y * X), substitutions={X * X: one, Y * Y: one})


def by_hand_with_cvxpy(relaxation, sense, solver):
    """The bound the way a user writes it without zerandol.sdp: one cvxpy
    variable per moment through change_variables, each moment matrix as a sum
    of its moments' sparse patterns."""
    import cvxpy as cp
    import numpy as np
    import scipy.sparse as sparse

    constraints = []
    variables = {}
    for matrix in relaxation.moment_matrices.values():
        d = matrix.size
        terms = []
        for monomial, ((rows, cols, data), adjoint) in matrix.as_row_col_data_format().items():
            variables[monomial] = v = cp.Variable(complex=adjoint is not None)
            terms.append(v * sparse.coo_matrix((np.asarray(data), (rows, cols)), shape=(d, d)))
            if adjoint is not None:
                a_rows, a_cols, a_data = adjoint
                terms.append(cp.conj(v) * sparse.coo_matrix((np.asarray(a_data), (a_rows, a_cols)), shape=(d, d)))
        constraints.append(cp.sum(terms) >> 0)
    for polynomial, value in relaxation.moment_equalities:
        constraints.append(relaxation.change_variables(polynomial, variables) == value)
    objective = relaxation.change_variables(relaxation.objective, variables)
    if not relaxation.is_real:
        objective = cp.real(objective)
    problem = cp.Problem(cp.Maximize(objective) if sense == "max" else cp.Minimize(objective), constraints)
    problem.solve(solver=solver)
    return problem.value


def chsh_with_moment_constraint(value, kind="=="):
    """max CHSH at level 1 with <A0 B0> == value (or <= value), in observable form."""
    A, one = generate_noncommutative_variables("A", 2, hermitian=True, return_identity=True)
    B = generate_noncommutative_variables("B", 2, hermitian=True)
    substitutions = {x * x: one for x in A + B} | {b * a: a * b for a in A for b in B}
    chsh = A[0] * B[0] + A[0] * B[1] + A[1] * B[0] - A[1] * B[1]
    constraint = A[0] * B[0] == value if kind == "==" else value - A[0] * B[0] >= 0
    return get_relaxation(A + B, 1, chsh, substitutions=substitutions, moment_constraints=[constraint])


def chsh_with_fixed_correlator(value):
    """The largest CHSH value with <A0 B0> fixed, 0 <= value <= 1: value + 3 cos(t) with t = (pi - arccos(value)) / 3.

    With correlations cos of the angles between unit vectors (Tsirelson), the
    other three correlators are best at cos(t) each, t spreading what is left
    of the angle pi - arccos(value) evenly.
    """
    return value + 3 * math.cos((math.pi - math.acos(value)) / 3)


def cubic_on_the_sphere(level=2):
    """min x^3 + y^3 + z^3 on the unit sphere, stated as an operator equality: -1, at (-1, 0, 0)."""
    from zerandol import generate_commutative_variables

    (x, y, z), one = generate_commutative_variables("x", 3, real=True, return_identity=True)
    return get_relaxation([x, y, z], level, x**3 + y**3 + z**3, operator_constraints=[x * x + y * y + z * z == one])


def heisenberg_ring(n, level):
    """Heisenberg ring of n spin-1/2 sites, sum over bonds of XX + YY + ZZ, with the Pauli
    algebra stated as complex operator equalities (XY = iZ and its cyclic versions)."""
    sites = [generate_noncommutative_variables(name, n, hermitian=True) for name in "XYZ"]
    one = generate_noncommutative_variables("X", 1, hermitian=True, return_identity=True)[1]
    X, Y, Z = sites
    substitutions = {p[i] * p[i]: one for p in sites for i in range(n)}
    substitutions |= {q[j] * p[i]: p[i] * q[j] for i in range(n) for j in range(i + 1, n) for p in sites for q in sites}
    equalities = []
    for i in range(n):
        for a, b, c in ((X, Y, Z), (Y, Z, X), (Z, X, Y)):
            equalities.append(a[i] * b[i] - 1j * c[i] == 0)
    hamiltonian = sum(p[i] * p[(i + 1) % n] for i in range(n) for p in sites)
    variables = [p[i] for i in range(n) for p in sites]
    return get_relaxation(variables, level, hamiltonian, substitutions=substitutions, operator_constraints=equalities)


def heisenberg_ground_energy(n):
    """Exact ground energy of heisenberg_ring(n) by diagonalising its 2^n x 2^n Hamiltonian with numpy."""
    import numpy as np

    paulis = [np.array([[0, 1], [1, 0]]), np.array([[0, -1j], [1j, 0]]), np.array([[1, 0], [0, -1]])]

    def at(p, i):
        factors = [np.eye(2)] * n
        factors[i] = p
        out = factors[0]
        for f in factors[1:]:
            out = np.kron(out, f)
        return out

    H = sum(at(p, i) @ at(p, (i + 1) % n) for i in range(n) for p in paulis)
    return float(np.linalg.eigvalsh(H).min())


def motzkin(level):
    """min of the Motzkin polynomial x^4 y^2 + x^2 y^4 - 3 x^2 y^2 + 1 over the plane.

    The polynomial is nonnegative (its minimum is 0, at |x| = |y| = 1), but
    neither it nor it plus any constant is a sum of squares, so the dual is
    infeasible and the relaxation is unbounded below at every level. No
    primal ray shows it: along a ray the moments of degree up to the level
    stay 0, which forces <x^2 y^2> = 0 and leaves <x^4 y^2>, <x^2 y^4> >= 0.
    """
    from zerandol import generate_commutative_variables

    x, y = generate_commutative_variables("x", 2, real=True)
    return get_relaxation([x, y], level, x**4 * y**2 + x**2 * y**4 - 3 * x**2 * y**2 + 1)


# The maximal quantum value of CGLMP for three outcomes (two settings per party).
CGLMP_3 = 1 + math.sqrt(11 / 3)


def cglmp(level):
    """CGLMP for three outcomes with all six projectors per party; that each
    measurement's projectors are orthogonal and sum to the identity enters as
    operator equalities. Its maximum 1 + sqrt(11/3) is reached at level 2."""
    A, one = generate_noncommutative_variables("A", 6, hermitian=True, projector=True, return_identity=True)
    B = generate_noncommutative_variables("B", 6, hermitian=True, projector=True)
    alice, bob = [A[0:3], A[3:6]], [B[0:3], B[3:6]]

    def same(x, y, shift):  # P(A_x = B_y + shift mod 3)
        return sum(alice[x][(k + shift) % 3] * bob[y][k] for k in range(3))

    objective = (same(0, 0, 0) + same(1, 0, -1) + same(1, 1, 0) + same(0, 1, 0)
                 - same(0, 0, -1) - same(1, 0, 0) - same(1, 1, -1) - same(0, 1, 1))
    constraints = [sum(group) - one == 0 for group in alice + bob]
    constraints += [p * q == 0 for group in alice + bob for i, p in enumerate(group) for q in group[i + 1:]]
    return get_relaxation(A + B, level, objective, substitutions={q * p: p * q for p in A for q in B},
                          operator_constraints=constraints)


# ---- block relaxations: rule sets written out by hand ------------------------


def pauli_chain(n):
    """X, Y, Z per site (hermitian) and the rules of a spin-1/2 chain: squares
    1, X Y = i Z and its cyclic and reversed products, sites commute."""
    X = generate_noncommutative_variables("X", n, hermitian=True)
    Y = generate_noncommutative_variables("Y", n, hermitian=True)
    Z = generate_noncommutative_variables("Z", n, hermitian=True)
    rules = {}
    for x, y, z in zip(X, Y, Z):
        rules |= {x * x: 1, y * y: 1, z * z: 1}
        rules |= {x * y: 1j * z, y * x: -1j * z, y * z: 1j * x, z * y: -1j * x, z * x: 1j * y, x * z: -1j * y}
    for s in range(n):
        for t in range(s + 1, n):
            rules |= {b[t] * a[s]: a[s] * b[t] for a in (X, Y, Z) for b in (X, Y, Z)}
    return X, Y, Z, rules


def heisenberg_ring_by_rules(n):
    """The ring of heisenberg_ring with the Pauli algebra as rules: (variables, Hamiltonian, rules)."""
    X, Y, Z, rules = pauli_chain(n)
    H = sum(P[s] * P[(s + 1) % n] for s in range(n) for P in (X, Y, Z))
    return X + Y + Z, H, rules


def fermion_modes(n):
    """Annihilation operators a_i and the anticommutation rules in normal
    order: creators left of annihilators, each group by ascending mode."""
    a = generate_noncommutative_variables("a", n)
    c = [x.adjoint() for x in a]
    rules = {}
    for i in range(n):
        rules |= {a[i] * a[i]: 0, c[i] * c[i]: 0, a[i] * c[i]: 1 - c[i] * a[i]}
        for j in range(n):
            if i != j:
                rules[a[i] * c[j]] = -c[j] * a[i]
            if j > i:
                rules[a[j] * a[i]] = -a[i] * a[j]
                rules[c[j] * c[i]] = -c[i] * c[j]
    return a, c, rules


def projective_measurements(label, settings, outcomes, start=0):
    """Projectors of one party in the Collins-Gisin convention (the last
    outcome dropped), orthogonal within a setting."""
    kept = outcomes - 1
    P = [
        generate_noncommutative_variables(label, kept, hermitian=True, projector=True, starting_index=start + x * kept)
        for x in range(settings)
    ]
    rules = {p * q: 0 for setting in P for p in setting for q in setting if p is not q}
    return P, rules


def cglmp3():
    """Variables, objective (the CGLMP expression for d = 3, to maximise) and
    rules; its quantum maximum is 1 + sqrt(11/3)."""
    A, rules_a = projective_measurements("A", 2, 3)
    B, rules_b = projective_measurements("B", 2, 3)
    flat_a = [p for setting in A for p in setting]
    flat_b = [p for setting in B for p in setting]
    rules = rules_a | rules_b | {b * a: a * b for a in flat_a for b in flat_b}

    def projector(P, outcome):
        return P[outcome] if outcome < 2 else 1 - P[0] - P[1]

    def equal_up_to(x, y, shift):  # P(A_x - B_y = shift mod 3)
        return sum(
            projector(A[x], a) * projector(B[y], b) for a in range(3) for b in range(3) if (a - b - shift) % 3 == 0
        )

    # P(A1=B1) + P(B1=A2+1) + P(A2=B2) + P(B2=A1) - P(A1=B1-1) - P(B1=A2) - P(A2=B2-1) - P(B2=A1-1)
    I = (
        equal_up_to(0, 0, 0) + equal_up_to(1, 0, -1) + equal_up_to(1, 1, 0) + equal_up_to(0, 1, 0)
        - equal_up_to(0, 0, -1) - equal_up_to(1, 0, 0) - equal_up_to(1, 1, -1) - equal_up_to(0, 1, 1)
    )
    return flat_a, flat_b, I, rules


CGLMP3 = 1 + math.sqrt(11 / 3)
# NPA 2008, the I3322 bound at the intermediate level 1+AB.
I3322_1_AB = 0.2515


# ---- sums of hermitian squares with published minima (variables, level, objective, options) ----


def broyden_tridiagonal(n):
    """Noncommutative Broyden tridiagonal function: a sum of hermitian squares, 0 at a scalar root."""
    x = generate_noncommutative_variables("x", n, hermitian=True)
    objective = 0
    for i in range(n):
        f = 3 * x[i] - 2 * x[i] * x[i] + 1
        if i > 0:
            f = f - x[i - 1]
        if i < n - 1:
            f = f - 2 * x[i + 1]
        objective = objective + f * f
    return x, 2, objective, {}


def broyden_banded_squares(n):
    """The n squared polynomials f_i of the noncommutative Broyden banded function (degree 6, order 3)."""
    x = generate_noncommutative_variables("x", n, hermitian=True)
    squares = []
    for i in range(n):
        f = 2 * x[i] + 5 * x[i] ** 3 + 1
        for j in range(max(0, i - 5), min(n - 1, i + 1) + 1):
            if j != i:
                f = f - x[j] - x[j] ** 2
        squares.append(f)
    return x, squares


def broyden_banded(n):
    """Noncommutative Broyden banded function: a sum of hermitian squares, 0 at a scalar root."""
    x, squares = broyden_banded_squares(n)
    return x, 3, sum(f * f for f in squares), {}
