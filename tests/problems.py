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


def heisenberg_ring(n):
    X, Y, Z, rules = pauli_chain(n)
    H = sum(P[s] * P[(s + 1) % n] for s in range(n) for P in (X, Y, Z))
    return X + Y + Z, H, rules


def heisenberg_ground_energy(n):
    """Exact diagonalisation of the ring's Hamiltonian."""
    import numpy as np

    paulis = [np.array([[0, 1], [1, 0]]), np.array([[0, -1j], [1j, 0]]), np.diag([1.0, -1.0])]

    def at(p, s):
        out = np.eye(1)
        for t in range(n):
            out = np.kron(out, p if t == s else np.eye(2))
        return out

    H = sum(at(p, s) @ at(p, (s + 1) % n) for s in range(n) for p in paulis)
    return float(np.linalg.eigvalsh(H)[0])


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
