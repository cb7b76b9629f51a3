"""Checking a solver's answer with our own arithmetic, and confirming unboundedness.

A solver's word is not a bound. After each run `solve` evaluates the
returned moments y against the standard form (not the solver's input, so a
fault in an adapter shows too) and measures, each as a relative figure:

- min_eigenvalue: the smallest eigenvalue of each PSD block divided by the
  block's scale, max(1, largest |entry|), the smallest over the blocks
  (negative when a block is not PSD);
- equality_residual and inequality_residual: the largest violation of
  A_eq y == b_eq and A_ge y >= b_ge, divided by max(1, largest |y|);
- objective_mismatch: c @ y against the solver's own primal objective,
  divided by max(1, |c @ y|);
- solver_gap: the solver's own primal and dual objectives apart, divided by
  max(1, |primal|, |dual|). It is what shows an early stop: a feasible
  point of a maximisation short of the optimum is a value below the bound;
- duality_gap: how far the value is from what the solver's dual proves
  once our code has made it feasible (see sdp/_dual.py: duality_gap), None
  when the solver returns no dual. Unlike the solver's gap it sees the
  dual's infeasibility at the returned point: on the Motzkin relaxation,
  which no dual bounds, Clarabel says "Solved" at -562 with a dual whose
  residual is worth about 1100 there.

A result is "optimal" when the solver said so, the other figures are
within OPTIMAL_TOLERANCE and the duality gap within DUALITY_GAP_TOLERANCE
(a solver's own "inaccurate" is never promoted: SCS at its iteration limit
and Clarabel's "AlmostSolved" report gaps of 1e-7 at values 1e-5 off).
Beyond NOT_A_BOUND, in any figure, the returned value is not a bound at
all (an iteration limit far from the optimum, an infeasible point, a dual
that bounds nothing), and `solve` raises SolverError with the figures
instead of returning a number; in between the status is "inaccurate".

A claim of unboundedness (or a point whose objective exceeds DIVERGED) is accepted only with a primal ray d that our code
verifies: the homogeneous part of every block PSD at d, the homogeneous
inequalities nonnegative, and the objective decreasing along d. (That the
relaxation has a feasible point at all is taken from the solver, as a
ray alone does not show it.) The ray
comes from a small auxiliary problem over the same reduced data,

    minimise c @ d  s.t.  B_k(d) PSD, L d >= 0, sum_k trace B_k(d) <= 1,

solved by the same solver: its optimum is negative exactly when a ray
exists (every free moment is an entry of a moment matrix, so the trace
bounds d). A matrix PSD up to eps with trace 1 can carry off-diagonal
entries of size sqrt(eps) that no true ray has, so a ray counts only when
c @ d is below -RAY_MARGIN times the sum of |c|, a hundred times what such
entries can contribute at eps = RAY_TOLERANCE.
"""

from dataclasses import dataclass
from typing import Callable

import numpy as np
import scipy.linalg
import scipy.sparse as sparse

from zerandol.sdp._lmi import LmiBlock, LmiForm
from zerandol.sdp._result import SolverError
from zerandol.sdp._standard_form import StandardForm

OPTIMAL_TOLERANCE = 1e-6
# The duality gap adds up every residual term at the point, so it runs a
# little above the solvers' own 1e-6-relative stopping figures.
DUALITY_GAP_TOLERANCE = 1e-5
NOT_A_BOUND = 1e-3
DIVERGED = 1e8
RAY_TOLERANCE = 1e-8
RAY_MARGIN = 1e-2  # relative to the sum of |objective coefficients|


@dataclass(frozen=True)
class Checks:
    """Figures of our own check of a solver's answer (see zerandol.sdp._check)."""

    min_eigenvalue: float
    block: int  # index in StandardForm.blocks of the block with the smallest eigenvalue, -1 without blocks
    equality_residual: float
    inequality_residual: float
    objective_mismatch: float | None
    solver_gap: float | None
    duality_gap: float | None = None
    largest_moment: float = 0.0

    def worst(self) -> float:
        """The largest violation among the figures but the duality gap, which has a tolerance of its own."""
        figures = [-self.min_eigenvalue, self.equality_residual, self.inequality_residual]
        figures += [f for f in (self.objective_mismatch, self.solver_gap) if f is not None]
        return max(0.0, *figures)

    def __str__(self) -> str:
        def figure(x: float | None) -> str:
            return "unknown" if x is None else f"{x:.2g}"

        text = (
            f"smallest eigenvalue {self.min_eigenvalue:.2g} (block {self.block}), "
            f"equality residual {self.equality_residual:.2g}, inequality residual {self.inequality_residual:.2g}, "
            f"objective mismatch {figure(self.objective_mismatch)}, solver's gap {figure(self.solver_gap)}"
        )
        return text + ("" if self.duality_gap is None else f", duality gap {self.duality_gap:.2g}")


def _smallest_eigenvalue(X: np.ndarray) -> float:
    X = (X + X.conj().T) / 2
    return float(scipy.linalg.eigh(X, eigvals_only=True, subset_by_index=[0, 0], check_finite=False)[0])


def check(
    form: StandardForm, y: np.ndarray, objectives: tuple[float, float] | None, duality_gap: float | None = None
) -> Checks:
    """Evaluate moments y against the standard form.

    objectives are the solver's (primal, dual) objective values, already
    turned by the caller into values of c @ y (sign and the reduction's
    constant put back), or None. duality_gap is the relative gap between
    c @ y and the objective of a dual that our own code has checked, when
    the solver returned one; it then decides "optimal" in place of the
    solver's word.
    """
    smallest, worst_block = np.inf, -1
    for k, block in enumerate(form.blocks):
        X = (block.F @ y).reshape(block.size, block.size)
        relative = _smallest_eigenvalue(X) / max(1.0, float(np.abs(X).max(initial=0.0)))
        if relative < smallest:
            smallest, worst_block = relative, k
    size = max(1.0, float(np.abs(y).max(initial=0.0)))
    equality = float(np.abs(form.A_eq @ y - form.b_eq).max(initial=0.0)) / size
    inequality = float(np.maximum(form.b_ge - form.A_ge @ y, 0.0).max(initial=0.0)) / size
    value = float(form.c @ y)
    mismatch = gap = None
    if objectives is not None and all(o is not None and np.isfinite(o) for o in objectives):
        primal, dual = objectives
        mismatch = abs(value - primal) / max(1.0, abs(value))
        gap = abs(primal - dual) / max(1.0, abs(primal), abs(dual))
    return Checks(
        min_eigenvalue=float(smallest) if worst_block >= 0 else 0.0,
        block=worst_block,
        equality_residual=equality,
        inequality_residual=inequality,
        objective_mismatch=mismatch,
        solver_gap=gap,
        duality_gap=duality_gap,
        largest_moment=float(np.abs(y).max(initial=0.0)),
    )


def _homogeneous(affine: sparse.spmatrix) -> sparse.csc_matrix:
    """The affine map with its constant column set to zero."""
    homogeneous = sparse.csc_matrix(affine, copy=True)
    homogeneous.data[: homogeneous.indptr[1]] = 0
    homogeneous.eliminate_zeros()
    return homogeneous


def ray_problem(lmi: LmiForm) -> LmiForm:
    """The auxiliary problem whose solution is a primal ray of lmi, trace-normalised (see the module)."""
    n = lmi.n_free
    trace = np.zeros(n)
    blocks = []
    for block in lmi.blocks:
        homogeneous = _homogeneous(block.affine)
        diagonal = np.arange(block.size) * (block.size + 1)
        trace += np.asarray(homogeneous[diagonal, 1:].sum(axis=0)).ravel().real
        blocks.append(LmiBlock(block.size, homogeneous, block.hermitian))
    normalisation = sparse.csc_matrix(np.r_[1.0, -trace].reshape(1, -1))
    linear = sparse.vstack([_homogeneous(lmi.linear), normalisation], format="csc")
    objective = np.r_[0.0, lmi.objective[1:]]
    return LmiForm(objective, blocks, linear, _homogeneous(lmi.equalities), lmi.y_map, lmi.free, False)


def is_ray(lmi: LmiForm, d: np.ndarray) -> bool:
    """Whether d is a primal ray of lmi by our own evaluation (see the module)."""
    if d is None or not len(d) or not np.all(np.isfinite(d)):
        return False
    point = np.r_[0.0, d]
    trace = 0.0
    matrices = []
    for block in lmi.blocks:
        X = (block.affine @ point).reshape(block.size, block.size)
        matrices.append(X)
        trace += float(np.trace(X).real)
    if trace <= 0:
        return False
    if lmi.objective[1:] @ d / trace > -RAY_MARGIN * float(np.abs(lmi.objective[1:]).sum()):
        return False
    if any(_smallest_eigenvalue(X / trace) < -RAY_TOLERANCE for X in matrices):
        return False
    if not (lmi.linear[:, 1:] @ d / trace >= -RAY_TOLERANCE).all():
        return False
    return bool((np.abs(lmi.equalities[:, 1:] @ d) / trace <= RAY_TOLERANCE).all())


def find_ray(lmi: LmiForm, prepare: Callable) -> np.ndarray | None:
    """A verified primal ray of lmi found by the solver behind prepare, or None."""
    try:
        outcome = prepare(ray_problem(lmi), {})()
    except SolverError:
        return None
    return outcome.z if outcome.z is not None and is_ray(lmi, outcome.z) else None
