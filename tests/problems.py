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
