"""SDPA through sdpa-python's low-level call, skipping the wrapper's conversions.

The low-level call takes the SeDuMi form  min c'x  s.t.  A x = b,  x in K,
whose dual  max b'y  s.t.  c - A'y in K  is the reduced problem with y = z:
c - A'z stacks the affine maps of the inequalities and the blocks (full
row-major vecs, K.l nonnegative rows first, then K.s blocks), b = -objective.
The call refuses free variables (K.f), which would carry equality rows, so
SDPA gets the reduced form with the equalities eliminated.
"""

from collections.abc import Callable

import numpy as np
import scipy.sparse as sparse

from zerandol.sdp._dual import from_real_embedding
from zerandol.sdp._lmi import LmiForm
from zerandol.sdp._result import SolverError
from zerandol.sdp._solvers._outcome import Outcome
from zerandol.sdp._solvers._quiet import quiet_stdout
from zerandol.sdp._solvers._triangles import split_rows

# The phase names the SeDuMi side first: its primal is our problem's dual.
_OURS = {
    "pdOPT": "optimal",
    "pdFEAS": "inaccurate",
    "pFEAS_dINF": "infeasible",
    "pUNBD": "infeasible",
    "pINF_dFEAS": "unbounded",
    "dUNBD": "unbounded",
}


def prepare_sdpa(lmi: LmiForm, options: dict) -> Callable[[], Outcome]:
    from sdpap import param
    from sdpap.sdpacall import sdpacall
    from sdpap.symcone import SymCone

    if lmi.equalities.shape[0]:
        raise ValueError("SDPA takes no equality rows: reduce the standard form with eliminate=True")
    blocks = [b.real() for b in lmi.blocks]
    affine = sparse.vstack([lmi.linear] + [b.affine for b in blocks], format="csr")
    At = (-affine[:, 1:]).tocsc()
    c = affine[:, 0].tocsc()
    b = sparse.csc_matrix(-lmi.objective[1:].reshape(-1, 1))
    cone = SymCone(l=lmi.linear.shape[0], s=tuple(block.size for block in blocks))
    # In double precision SDPA stalls just short of a relative gap of 1e-7 and
    # calls the same iterate pdFEAS that it calls pdOPT at 1e-6; our own check
    # of the result decides the status in the end.
    settings = param({"print": "no", "numThreads": 1, "epsilonStar": 1e-6, "epsilonDash": 1e-6, **options})

    def run() -> Outcome:
        with quiet_stdout():  # SDPA prints its warnings itself
            x, y, _, info = sdpacall.solve_sdpa(At.T, b, c, cone, settings)
        phase = info["phasevalue"]
        status = _OURS.get(phase)
        if status is None:
            raise SolverError(f"SDPA stopped with phase {phase}")
        if status not in ("optimal", "inaccurate"):
            return Outcome(status, None, phase)
        # The SeDuMi primal x is our dual: the inequality rows, then full vecs of the blocks.
        pieces = split_rows(np.asarray(x.todense()).ravel(), [lmi.linear.shape[0]] + [k.size**2 for k in blocks])
        matrices = [(W + W.T) / 2 for W in (p.reshape(k.size, k.size) for p, k in zip(pieces[1:], blocks))]
        dual = from_real_embedding(lmi, matrices, pieces[0], np.zeros(0))
        # its primal is our dual and the other way round, with the sign of b = -objective
        objectives = (-info["dualObj"], -info["primalObj"])
        return Outcome(status, np.asarray(y.todense()).ravel(), phase, objectives, dual)

    return run
