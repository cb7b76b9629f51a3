"""QICS: minimise c'x  s.t.  A x == b,  h - G x in K, with Hermitian blocks taken as they
are (its complex cone is stored as interleaved real and imaginary parts of the
row-major vec), so complex relaxations need no real embedding."""

from collections.abc import Callable

import numpy as np
import scipy.sparse as sparse

from zerandol.sdp._dual import LmiDual
from zerandol.sdp._lmi import LmiBlock, LmiForm
from zerandol.sdp._result import SolverError
from zerandol.sdp._solvers._outcome import Outcome
from zerandol.sdp._solvers._triangles import split_rows

_OURS = {
    "optimal": "optimal",
    "near_optimal": "inaccurate",
    "pinfeas": "infeasible",
    "near_pinfeas": "infeasible",
    "dinfeas": "unbounded",
    "near_dinfeas": "unbounded",
    # no certificate either way; `solve` looks for a primal ray itself
    "illposed": "unbounded",
}


def _interleaved(block: LmiBlock) -> sparse.csr_matrix:
    if not block.hermitian:
        return block.affine.tocsr()
    coo = block.affine.tocoo()
    rows = np.concatenate([2 * coo.row, 2 * coo.row + 1])
    data = np.concatenate([coo.data.real, coo.data.imag])
    return sparse.csr_matrix((data, (rows, np.tile(coo.col, 2))), shape=(2 * coo.shape[0], coo.shape[1]))


def _dual(lmi: LmiForm, vec: np.ndarray, y: np.ndarray) -> LmiDual:
    """Z_j from the cone dual, laid out like h (interleaved parts of complex blocks); QICS's
    multipliers y of A x == b enter its Lagrangian with the opposite sign to ours."""
    pieces = split_rows(vec, [lmi.linear.shape[0]] + [b.size * b.size * (1 + b.hermitian) for b in lmi.blocks])
    blocks = [
        (p[0::2] + 1j * p[1::2] if b.hermitian else p).reshape(b.size, b.size) for p, b in zip(pieces[1:], lmi.blocks)
    ]
    return LmiDual(blocks, pieces[0], -np.asarray(y, dtype=np.float64).ravel())


def prepare_qics(lmi: LmiForm, options: dict) -> Callable[[], Outcome]:
    import qics

    affine = sparse.vstack([lmi.linear] + [_interleaved(b) for b in lmi.blocks], format="csr")
    cones = [qics.cones.NonNegOrthant(lmi.linear.shape[0])] if lmi.linear.shape[0] else []
    cones += [qics.cones.PosSemidefinite(b.size, iscomplex=b.hermitian) for b in lmi.blocks]
    c = lmi.objective[1:].reshape(-1, 1)
    G = (-affine[:, 1:]).tocsc()
    h = affine[:, 0].toarray()
    equalities = {}
    if lmi.equalities.shape[0]:
        equalities = {"A": lmi.equalities[:, 1:].tocsc(), "b": -lmi.equalities[:, 0].toarray()}
    settings = {"verbose": 0, "tol_gap": 1e-8, "tol_feas": 1e-8, **options}

    def run() -> Outcome:
        info = qics.Solver(qics.Model(c=c, G=G, h=h, cones=cones, **equalities), **settings).solve()
        status = _OURS.get(info["sol_status"])
        if status is None:
            raise SolverError(f"QICS stopped with status {info['sol_status']!r} ({info['exit_status']})")
        if status not in ("optimal", "inaccurate"):
            return Outcome(status, None, info["sol_status"])
        objectives = (info["p_obj"], info["d_obj"])
        return Outcome(status, info["x_opt"].ravel(), info["sol_status"], objectives, _dual(lmi, info["z_opt"].vec, info["y_opt"]))

    return run
