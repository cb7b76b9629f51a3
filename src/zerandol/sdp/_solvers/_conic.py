"""SCS and Clarabel: both solve  minimise q'x  s.t.  b - A x in K  with the
zero cone of the equality rows first, then the nonnegative orthant and one
scaled triangle per symmetric block."""

from collections.abc import Callable

import numpy as np
import scipy.sparse as sparse

from zerandol.sdp._dual import LmiDual, from_real_embedding
from zerandol.sdp._lmi import LmiForm
from zerandol.sdp._result import SolverError
from zerandol.sdp._solvers._outcome import Outcome
from zerandol.sdp._solvers._triangles import from_scaled_triangle, scaled_triangles, split_rows


def _stacked(lmi: LmiForm, lower: bool) -> tuple[sparse.csc_matrix, np.ndarray, list[int]]:
    blocks = [b.real() for b in lmi.blocks]
    sizes = [b.size for b in blocks]
    triangles = scaled_triangles([b.affine for b in blocks], sizes, 1 + lmi.n_free, lower=lower)
    affine = sparse.vstack([lmi.equalities, lmi.linear, triangles], format="csc")
    return (-affine[:, 1:]).tocsc(), affine[:, 0].toarray().ravel(), sizes


def _dual(lmi: LmiForm, vec: np.ndarray, sizes: list[int], lower: bool) -> LmiDual:
    pieces = split_rows(vec, [lmi.equalities.shape[0], lmi.linear.shape[0]] + [d * (d + 1) // 2 for d in sizes])
    matrices = [from_scaled_triangle(piece, d, lower=lower) for piece, d in zip(pieces[2:], sizes)]
    return from_real_embedding(lmi, matrices, pieces[1], pieces[0])


# SCS's status codes: solved, solved inaccurately (also at its iteration
# limit), infeasible and unbounded, certain or not.
_SCS_STATUS = {1: "optimal", 2: "inaccurate", -2: "infeasible", -7: "infeasible", -1: "unbounded", -6: "unbounded"}


def prepare_scs(lmi: LmiForm, options: dict) -> Callable[[], Outcome]:
    import scs

    A, b, sizes = _stacked(lmi, lower=True)
    settings = {"eps_abs": 1e-8, "eps_rel": 1e-8, "max_iters": 100_000, "verbose": False, **options}
    data = {"A": A, "b": b, "c": lmi.objective[1:]}
    cone = {"z": lmi.equalities.shape[0], "l": lmi.linear.shape[0], "s": sizes}

    def run() -> Outcome:
        solution = scs.SCS(data, cone, **settings).solve()
        code, status = solution["info"]["status_val"], solution["info"]["status"]
        if code in _SCS_STATUS:
            ours = _SCS_STATUS[code]
            info = solution["info"]
            if ours not in ("optimal", "inaccurate"):
                return Outcome(ours, None, status, (info["pobj"], info["dobj"]))
            dual = _dual(lmi, solution["y"], sizes, lower=True)
            return Outcome(ours, solution["x"], status, (info["pobj"], info["dobj"]), dual)
        raise SolverError(f"SCS stopped with status {status!r}")

    return run


def clarabel_single_threaded(options: dict) -> bool:
    """Whether Clarabel runs on one thread with these options (0, its default, takes every core)."""
    return options.get("max_threads", 0) == 1


def prepare_clarabel(lmi: LmiForm, options: dict) -> Callable[[], Outcome]:
    import clarabel

    A, b, sizes = _stacked(lmi, lower=False)
    n = A.shape[1]
    cones = [clarabel.ZeroConeT(lmi.equalities.shape[0])] if lmi.equalities.shape[0] else []
    cones += [clarabel.NonnegativeConeT(lmi.linear.shape[0])] if lmi.linear.shape[0] else []
    cones += [clarabel.PSDTriangleConeT(d) for d in sizes]
    settings = clarabel.DefaultSettings()
    settings.verbose = False
    for key, value in options.items():
        setattr(settings, key, value)
    P = sparse.csc_matrix((n, n))

    def run() -> Outcome:
        solution = clarabel.DefaultSolver(P, lmi.objective[1:], A, b, cones, settings).solve()
        status = str(solution.status)
        objectives = (solution.obj_val, solution.obj_val_dual)
        if status in ("Solved", "AlmostSolved"):
            dual = _dual(lmi, np.array(solution.z), sizes, lower=False)
            ours = "optimal" if status == "Solved" else "inaccurate"
            return Outcome(ours, np.array(solution.x), status, objectives, dual)
        if status in ("PrimalInfeasible", "AlmostPrimalInfeasible"):
            return Outcome("infeasible", None, status)
        if status in ("DualInfeasible", "AlmostDualInfeasible"):
            return Outcome("unbounded", None, status)
        raise SolverError(f"Clarabel stopped with status {status}")

    return run
