"""The dual of the reduced problem, in one convention for every solver.

The reduced problem (see _lmi.py), with A_j = [a_j | A'_j] the affine map of
block j, L = [l | L'] the inequality rows, E = [e | E'] the equality rows and
c = [c_0 | c']:

    minimise c @ [1, z]  s.t.  X_j(z) = mat(A_j @ [1, z]) is PSD,  L @ [1, z] >= 0,  E @ [1, z] == 0.

Its dual variables are one matrix Z_j per block, of the block's own shape
(complex Hermitian for a Hermitian block), mu for the inequality rows and
lambda, of either sign, for the equality rows. With <Z, X> = Re sum(conj(Z) * X),
every z satisfies

    c @ [1, z] = dual_objective + sum_j <Z_j, X_j(z)> + mu @ (L @ [1, z]) + lambda @ (E @ [1, z]) + residual @ z,

    dual_objective = c_0 - sum_j <Z_j, mat(a_j)> - mu @ l - lambda @ e,
    residual       = c' - sum_j Re(A'_j^H vec Z_j) - L'^T mu - E'^T lambda.

So for Z_j PSD, mu >= 0 and a zero residual, dual_objective is a lower bound
of the reduced problem (the Lagrangian bound: the equality term vanishes on
every feasible z); the solvers return Z_j, mu and lambda that satisfy this
up to their tolerances. The sign of the objective is the
one handed to the solver: `solve` negates it for sense "max".
"""

from dataclasses import dataclass, field

import numpy as np

from zerandol.sdp._lmi import LmiForm


@dataclass(frozen=True, eq=False)
class LmiDual:
    """Dual matrices Z_j (one per block of the reduced form), inequality multipliers mu and equality multipliers lambda."""

    blocks: list[np.ndarray]
    linear: np.ndarray
    equalities: np.ndarray = field(default_factory=lambda: np.zeros(0))


def from_real_embedding(lmi: LmiForm, matrices: list[np.ndarray], linear: np.ndarray, equalities: np.ndarray) -> LmiDual:
    """The dual from solvers that took each Hermitian block as its real embedding [[Re, -Im], [Im, Re]].

    <W, embed(X)> = <W11 + W22, Re X> + <W21 - W12, Im X>, so the Hermitian
    dual of the block is (W11 + W22) + i (W21 - W12), PSD whenever W is.
    """
    blocks = []
    for block, W in zip(lmi.blocks, matrices):
        W = np.asarray(W, dtype=np.float64)
        if block.hermitian:
            d = block.size
            W = (W[:d, :d] + W[d:, d:]) + 1j * (W[d:, :d] - W[:d, d:])
        blocks.append(W)
    return LmiDual(blocks, np.asarray(linear, dtype=np.float64).ravel(), np.asarray(equalities, dtype=np.float64).ravel())


def hermitian(Z: np.ndarray) -> np.ndarray:
    return (Z + Z.conj().T) / 2


def projected(Z: np.ndarray) -> np.ndarray:
    """The nearest PSD matrix to Z (its negative eigenvalues set to 0)."""
    w, V = np.linalg.eigh(hermitian(Z))
    return hermitian((V * np.maximum(w, 0.0)) @ V.conj().T)


def _pairing(affine, Z: np.ndarray):
    """Re(A^H vec Z) for the columns of an affine map A (sparse, d*d rows) and a d x d matrix Z."""
    vec = Z.ravel()
    if np.iscomplexobj(vec) or np.iscomplexobj(affine.data):
        return affine.real.T @ vec.real + affine.imag.T @ vec.imag
    return affine.T @ vec


def lagrangian(lmi: LmiForm, dual: LmiDual) -> tuple[float, np.ndarray]:
    """(dual_objective, residual) of a dual point, in floating point; see the module documentation."""
    total = np.asarray(lmi.objective, dtype=np.float64).copy()
    for block, Z in zip(lmi.blocks, dual.blocks):
        total -= _pairing(block.affine, Z)
    if lmi.linear.shape[0]:
        total -= lmi.linear.T @ dual.linear
    if lmi.equalities.shape[0]:
        total -= lmi.equalities.T @ dual.equalities
    return float(total[0]), total[1:]


def dual_objective(lmi: LmiForm, dual: LmiDual) -> float:
    """The Lagrangian bound of a dual point, ignoring its residual and the sign of Z_j and mu."""
    return lagrangian(lmi, dual)[0]


def dual_value(lmi: LmiForm, dual: LmiDual, sense: str) -> float:
    """dual_objective in the sense of a result (negated for "max", whose objective the solver saw negated).

    Not a rigorous bound (see sdp/_certify.py for one); its distance to the
    result's value is the duality gap.
    """
    value = dual_objective(lmi, dual)
    return value if sense == "min" else -value


def duality_gap(lmi: LmiForm, dual: LmiDual, z: np.ndarray) -> float:
    """How far the objective at z is from what the dual proves there, relative to max(1, |objective|).

    The dual is made feasible first (Z_j projected to PSD, mu to >= 0). By
    the identity above, the objective at z exceeds that dual's objective by
    sum_j <Z_j, X_j(z)> + mu @ (L @ [1, z]) + lambda @ (E @ [1, z]) + residual @ z;
    the figure is |objective - dual_objective| + sum_i |residual_i z_i|
    + sum_k |lambda_k (E @ [1, z])_k|, so an equality the point misses counts
    at the size of its multiplier, and a residual
    counts at the size of the moment it multiplies (a dual that bounds
    nothing, of an unbounded relaxation, shows there). A figure for the
    verdict of `solve`, not a rigorous bound (that is sdp/_certify.py's job).
    """
    feasible = LmiDual([projected(Z) for Z in dual.blocks], np.maximum(dual.linear, 0.0), dual.equalities)
    bound, residual = lagrangian(lmi, feasible)
    point = np.concatenate([[1.0], z])
    primal = float(lmi.objective @ point)
    missed = float(np.abs(feasible.equalities * (lmi.equalities @ point)).sum()) if lmi.equalities.shape[0] else 0.0
    return (abs(primal - bound) + float(np.abs(residual * z).sum()) + missed) / max(1.0, abs(primal))
