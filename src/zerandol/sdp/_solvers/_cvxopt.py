"""CVXOPT's own interior-point solver, and DSDP as shipped inside cvxopt.

Both take the problem as  minimise c'x  s.t.  Gl x <= hl,  mat(Gs_k x) <= hs_k,
so G = -(linear part) and h = constant part of each affine map; CVXOPT also
takes the equality rows as A x == b. DSDP takes no equality constraints, so
it gets the reduced form with the equalities eliminated, and reads only the
lower triangles, so only those are passed to it.
"""

from collections.abc import Callable
from typing import Any

import numpy as np
import scipy.sparse as sparse

from zerandol.sdp._dual import LmiDual, dual_objective, from_real_embedding
from zerandol.sdp._lmi import LmiForm
from zerandol.sdp._result import SolverError
from zerandol.sdp._solvers._outcome import Outcome
from zerandol.sdp._solvers._triangles import lower_columnwise_positions


def _spmatrix(cvxopt: Any, a: sparse.spmatrix) -> Any:
    coo = a.tocoo()
    return cvxopt.spmatrix(coo.data.tolist(), coo.row.tolist(), coo.col.tolist(), coo.shape)


def _problem(lmi: LmiForm, lower_only: bool) -> tuple:
    import cvxopt

    c = cvxopt.matrix(lmi.objective[1:].reshape(-1, 1))
    Gl = _spmatrix(cvxopt, -lmi.linear[:, 1:])
    hl = cvxopt.matrix(lmi.linear[:, 0].toarray().reshape(-1, 1))
    Gs, hs = [], []
    for block in (b.real() for b in lmi.blocks):
        d = block.size
        affine = block.affine
        if lower_only:
            row_major, column_major = lower_columnwise_positions(d)
            select = sparse.csr_matrix(
                (np.ones(len(row_major)), (column_major, row_major)), shape=(d * d, d * d)
            )
            affine = select @ affine
        Gs.append(_spmatrix(cvxopt, -affine[:, 1:]))
        # cvxopt reads its matrices column by column: with the lower-only rows
        # above, the constant must be laid out the same way, or constants off
        # the diagonal land in the upper triangle, which DSDP never reads.
        hs.append(cvxopt.matrix(affine[:, 0].toarray().reshape(d, d, order="F")))
    return c, Gl, hl, Gs, hs


def _dual(lmi: LmiForm, zl: Any, zs: list, y: Any = None) -> LmiDual:
    """Z_j from the dual matrices, of which only the lower triangle is taken as given; CVXOPT's
    multipliers y of A x == b enter its Lagrangian with the opposite sign to ours."""
    matrices = [np.tril(W) + np.tril(W, -1).T for W in (np.array(m) for m in zs)]
    linear = np.array(zl).ravel() if zl is not None else np.zeros(0)
    return from_real_embedding(lmi, matrices, linear, -np.array(y).ravel() if y is not None else np.zeros(0))


# A penalty slack beyond this at the optimum means no feasible point exists.
DSDP_SLACK_TOLERANCE = 1e-7


def prepare_dsdp(lmi: LmiForm, options: dict) -> Callable[[], Outcome]:
    from cvxopt import dsdp

    if lmi.equalities.shape[0]:
        raise ValueError("DSDP takes no equality rows: reduce the standard form with eliminate=True")
    c, Gl, hl, Gs, hs = _problem(lmi, lower_only=True)
    settings = {"DSDP_GapTolerance": 1e-8, "DSDP_Monitor": 0, **options}
    # DSDP solves a penalised problem: slack r >= 0 on every inequality, |x| <= beta.
    beta = 1e7

    def run() -> Outcome:
        status, x, r, zl, zs = dsdp.sdp(c, Gl, hl, Gs, hs, beta=beta, options=settings)
        z = None if x is None else np.array(x).ravel()
        dual = objectives = None
        if z is not None:
            dual = _dual(lmi, zl, zs)
            objectives = (float(lmi.objective[1:] @ z), dual_objective(lmi, dual) - float(lmi.objective[0]))
        if status == "DSDP_PDFEASIBLE":
            if r > DSDP_SLACK_TOLERANCE:
                return Outcome("infeasible", None, f"{status} with slack {r}")
            if len(z) and np.abs(z).max() >= 0.999 * beta:
                # a claim `solve` confirms with a primal ray or refuses
                return Outcome("unbounded", None, f"{status} at its bound {beta:g} on the variables")
            return Outcome("optimal", z, status, objectives, dual)
        if status == "DSDP_INFEASIBLE":
            return Outcome("infeasible", None, status)
        if status == "DSDP_UNBOUNDED":
            return Outcome("unbounded", None, status)
        if status == "DSDP_UNKNOWN" and z is not None and r <= DSDP_SLACK_TOLERANCE:
            # It often stalls in the last steps with a usable point: our check decides.
            return Outcome("inaccurate", z, status, objectives, dual)
        raise SolverError(f"DSDP stopped with status {status}")

    return run


def prepare_cvxopt(lmi: LmiForm, options: dict) -> Callable[[], Outcome]:
    import cvxopt
    from cvxopt import solvers

    c, Gl, hl, Gs, hs = _problem(lmi, lower_only=False)
    A = b = None
    if lmi.equalities.shape[0]:
        A = _spmatrix(cvxopt, lmi.equalities[:, 1:])
        b = cvxopt.matrix(-lmi.equalities[:, 0].toarray().reshape(-1, 1))
    settings = {"show_progress": False, **options}
    kktsolver = settings.pop("kktsolver", "chol")

    def run() -> Outcome:
        try:
            solution = solvers.sdp(c, Gl, hl, Gs, hs, A, b, kktsolver=kktsolver, options=settings)
        except ArithmeticError as error:
            raise SolverError(f"CVXOPT failed: {error}") from error
        status = solution["status"]
        objectives = (solution["primal objective"], solution["dual objective"])
        if status == "optimal":
            dual = _dual(lmi, solution["zl"], solution["zs"], solution["y"])
            return Outcome("optimal", np.array(solution["x"]).ravel(), status, objectives, dual)
        if status == "primal infeasible":
            return Outcome("infeasible", None, status)
        if status == "dual infeasible":
            return Outcome("unbounded", None, status)
        if solution["x"] is not None and max(solution["relative gap"] or np.inf, 0) < 1e-5:
            dual = _dual(lmi, solution["zl"], solution["zs"], solution["y"])
            return Outcome("inaccurate", np.array(solution["x"]).ravel(), status, objectives, dual)
        raise SolverError(f"CVXOPT stopped with status {status!r}")

    return run
