"""Certified bounds: a float that provably bounds the relaxation's optimum.

From the identity of sdp/_dual.py, for every feasible z of a problem of
that form (minimisation; here the standard form over y, see below) and any
Hermitian Z_j, any mu >= 0:

    c @ [1, z] >= dual_objective + sum_j lambda_min(Z_j) tr X_j(z) + residual @ z,

where the middle term counts only when lambda_min(Z_j) < 0 (then with an
upper bound of tr X_j(z)). Each term is bounded rigorously:

- dual_objective and residual: computed in floating point with the a-priori
  error bound of a sum of N products, |fl - exact| <= gamma_N sum |terms|,
  gamma_N = N u / (1 - N u), u = 2^-53 (doubled to cover the rounding of the
  bound itself);
- lambda_min(Z_j): a Cholesky factorisation of A = fl(Z_j + s I) that runs
  to completion gives R^T R = A + E with |E| <= gamma_{n+1} |R^T| |R|
  whatever the order of the inner products (blocked LAPACK included, as long
  as the products are the classical ones), so lambda_min(A) >= -gamma_{n+1}
  ||R||_F^2 >= -gamma_{n+1} / (1 - gamma_{n+1}) tr A, and lambda_min(Z_j) >=
  lambda_min(A) - s - u max A_ii. A Hermitian block is tested through its
  real embedding, which has the same eigenvalues;
- residual @ z and tr X_j(z): over the intervals of z that the relaxation
  implies (sdp/_moment_bounds.py), or the caller's moment_bound.

Two dual points are tried and the better bound kept: the solver's Z_j
projected onto the PSD cone (a tiny lambda_min term, the residual times the
moment bounds), and that point corrected so that the residual vanishes up to
rounding (a least-squares step through the Gram matrix of the blocks'
columns), which trades the residual for a small negative lambda_min times
the trace bound.

All of this runs on the standard form itself (sdp/_standard_form.py), not
on the reduced problem the solver saw, whose equalities were eliminated in
floating point: the standard form is written as the same kind of problem
over y, each equality row as two inequality rows, and the solver's Z_j and
mu carry over unchanged (the blocks are the same matrices). Multipliers of
the equalities are fitted by least squares; their only effect is on how
small the residual gets, never on the validity of the bound.
"""

import dataclasses
import math
from dataclasses import dataclass

import numpy as np
import scipy.sparse as sparse
import scipy.sparse.linalg

from zerandol.sdp._dual import LmiDual, hermitian, lagrangian, projected
from zerandol.sdp._lmi import LmiBlock, LmiForm
from zerandol.sdp._moment_bounds import free_variable_bounds, upper_bounds
from zerandol.sdp._standard_form import StandardForm
from zerandol.sdp._threads import limited_threads

_U = 2.0**-53
_UNDERFLOW = 1e-300  # per term: far above the absolute error of a product that underflows


@dataclass(frozen=True)
class Certificate:
    """How a certified bound was derived, term by term, in the result's sense.

    bound is the certified bound (None when none could be given, and reason
    says why). The terms add up to it, rounded outwards: dual_objective (the
    Lagrangian bound of the dual point), psd_term (its matrices' smallest
    eigenvalues, verified, times the bounds on the traces) and residual_term
    (the residual of the dual equations times the bounds on the moments);
    the last two loosen the bound (negative for "min", positive for "max").
    dual_point says which dual point gave the bound; moment_bounds where the
    moment bounds came from.
    """

    bound: float | None
    dual_point: str
    dual_objective: float
    psd_term: float
    residual_term: float
    moment_bounds: str
    reason: str | None = None

    def __str__(self) -> str:
        if self.bound is None:
            return f"no certified bound: {self.reason}"
        return (
            f"certified bound {self.bound!r} from the {self.dual_point}: Lagrangian bound {self.dual_objective!r}, "
            f"PSD term {self.psd_term!r}, residual term {self.residual_term!r}; moments bounded {self.moment_bounds}"
        )


def _gamma(n: float) -> float:
    return n * _U / (1 - n * _U)


def _down(total: float, magnitude: float, terms: int) -> float:
    """A lower bound of a sum of `terms` numbers computed as total, whose absolute values add to magnitude."""
    return total - 2 * _gamma(terms + 2) * magnitude - terms * _UNDERFLOW


def verified_min_eigenvalue(Z: np.ndarray) -> float:
    """A rigorous lower bound of the smallest eigenvalue of a Hermitian float matrix Z."""
    if np.iscomplexobj(Z):
        Z = np.block([[Z.real, -Z.imag], [Z.imag, Z.real]])
    n = Z.shape[0]
    if n == 0:
        return 0.0
    # Four times n in gamma: room for blocked factorisations and for the rounding of the trace.
    g = _gamma(4 * (n + 1)) / (1 - _gamma(4 * (n + 1)))
    estimate = float(np.linalg.eigvalsh(Z)[0])
    margin = 4 * g * float(np.abs(np.diag(Z)).sum()) + 1e-290
    # Positive definite: factor Z - t I just below the estimate, so that the bound stays positive.
    positive = [-estimate * (1 - 1e-6), -estimate / 2] if estimate > 2 * margin else []
    shifts = positive + [max(-estimate, 0.0) * (1 + 1e-6) + margin * 2.0**k for k in range(60)]
    for shift in shifts:
        A = Z + shift * np.eye(n)
        diagonal = np.diag(A)
        if diagonal.min() < 0:
            continue
        try:
            np.linalg.cholesky(A)
        except np.linalg.LinAlgError:
            continue
        lower = shift + _U * float(diagonal.max()) + g * float(diagonal.sum())
        return -lower - 4 * _U * (abs(shift) + _U * float(diagonal.max()) + g * float(diagonal.sum())) - 1e-300
    return -math.inf


def _columns(lmi: LmiForm) -> list[sparse.csr_matrix]:
    """Per block, the real rows of its affine map on z: the real part, then the imaginary part if Hermitian."""
    parts = []
    for block in lmi.blocks:
        linear = block.affine[:, 1:]
        parts.append(sparse.vstack([linear.real, linear.imag], format="csr") if block.hermitian else linear.tocsr())
    return parts


def _corrected(lmi: LmiForm, blocks: list[np.ndarray], mu: np.ndarray) -> list[np.ndarray]:
    """The blocks plus the least-squares step that cancels the residual of the dual equations."""
    _, residual = lagrangian(lmi, LmiDual(blocks, mu))
    columns = _columns(lmi)
    gram = sum((c.T @ c for c in columns), sparse.csc_matrix((lmi.n_free, lmi.n_free))).tocsc()
    scale = float(abs(gram).max()) if gram.nnz else 1.0
    gram = gram + sparse.identity(lmi.n_free, format="csc") * (1e-14 * scale)
    step = scipy.sparse.linalg.splu(gram).solve(residual)
    corrected = []
    for block, Z, c in zip(lmi.blocks, blocks, columns):
        delta = c @ step
        d = block.size
        if block.hermitian:
            delta = delta[: d * d] + 1j * delta[d * d :]
        corrected.append(hermitian(Z + delta.reshape(d, d)))
    return corrected


def _enclosure(lmi: LmiForm, blocks: list[np.ndarray], mu: np.ndarray) -> tuple[np.ndarray, np.ndarray]:
    """Float values and rigorous error bounds of [dual_objective, residual] (see the module documentation)."""
    objective = lmi.objective
    total = objective.astype(np.float64).copy()
    magnitude = np.abs(total)
    count = np.ones(len(total))
    for block, Z in zip(lmi.blocks, blocks):
        affine = block.affine.tocsc()
        vec = Z.ravel()
        parts = [(affine.real, vec.real), (affine.imag, vec.imag)] if block.hermitian else [(affine, vec)]
        for A, v in parts:
            total -= A.T @ v
            magnitude += abs(A).T @ np.abs(v)
            count += np.diff(A.tocsc().indptr)
    if lmi.linear.shape[0]:
        L = lmi.linear.tocsc()
        total -= L.T @ mu
        magnitude += abs(L).T @ mu
        count += np.diff(L.indptr)
    return total, 2 * _gamma(int(count.max()) + 2) * magnitude + count * _UNDERFLOW


def _residual_term(value: np.ndarray, error: np.ndarray, lo: np.ndarray, hi: np.ndarray) -> tuple[float, float, int]:
    """(sum, sum of magnitudes, count) of the minima of r z over r in value +- error, z in [lo, hi]."""
    r_lo, r_hi = value - error, value + error
    with np.errstate(invalid="ignore"):
        corners = np.stack([r_lo * lo, r_lo * hi, r_hi * lo, r_hi * hi])
    corners = np.where(np.isnan(corners), 0.0, corners)  # 0 * inf: a zero coefficient
    term = corners.min(axis=0)
    return float(term.sum()), float(np.abs(term).sum()), len(term)


def _bound_of(
    lmi: LmiForm, blocks: list[np.ndarray], mu: np.ndarray, lo: np.ndarray, hi: np.ndarray
) -> tuple[float, float, float, float]:
    """(bound, dual objective, PSD term, residual term) of one dual point."""
    values, errors = _enclosure(lmi, blocks, mu)
    dual_objective = float(values[0]) - float(errors[0])
    residual, residual_size, n_residual = _residual_term(values[1:], errors[1:], lo, hi)
    psd, psd_size = 0.0, 0.0
    for block, Z in zip(lmi.blocks, blocks):
        smallest = verified_min_eigenvalue(Z)
        if smallest >= 0:
            continue
        d = block.size
        trace_row = block.affine.tocsr()[np.arange(d) * (d + 1)].real.sum(axis=0)
        trace = float(upper_bounds(sparse.csr_matrix(trace_row), lo, hi)[0])
        term = smallest * trace * (1 + 4 * _U) if trace > 0 else 0.0
        psd += term
        psd_size += abs(term)
    parts = dual_objective + psd + residual
    if not math.isfinite(parts):
        return -math.inf, dual_objective, psd, residual
    magnitude = abs(dual_objective) + psd_size + residual_size
    return _down(parts, magnitude, n_residual + len(blocks) + 1), dual_objective, psd, residual


def standard_problem(form: StandardForm, sign: float) -> LmiForm:
    """The standard form as a problem over y (objective times sign), equalities as pairs of inequalities."""
    n = form.n_variables
    blocks = [
        LmiBlock(b.size, sparse.hstack([sparse.csc_matrix((b.size * b.size, 1)), b.F], format="csc"), not form.is_real)
        for b in form.blocks
    ]
    rows = [
        sparse.hstack([sparse.csc_matrix(-form.b_ge.reshape(-1, 1)), form.A_ge], format="csr"),
        sparse.hstack([sparse.csc_matrix(-form.b_eq.reshape(-1, 1)), form.A_eq], format="csr"),
        sparse.hstack([sparse.csc_matrix(form.b_eq.reshape(-1, 1)), -form.A_eq], format="csr"),
    ]
    linear = sparse.vstack(rows, format="csc")
    y_map = sparse.hstack([sparse.csr_matrix((n, 1)), sparse.identity(n, format="csr")], format="csr")
    return LmiForm(np.r_[0.0, sign * form.c], blocks, linear, sparse.csc_matrix((0, n + 1)), y_map, np.arange(n), False)


def standard_dual(problem: LmiForm, form: StandardForm, dual: LmiDual) -> LmiDual:
    """The solver's dual on the standard-form problem: Z_j and mu as they are, equality multipliers fitted."""
    mu = np.maximum(np.asarray(dual.linear, dtype=np.float64), 0.0)
    m_eq = form.A_eq.shape[0]
    partial = LmiDual(list(dual.blocks), np.r_[mu, np.zeros(2 * m_eq)])
    _, residual = lagrangian(problem, partial)
    if not m_eq:
        return partial
    fit = scipy.sparse.linalg.lsqr(form.A_eq.T.tocsr(), residual, atol=1e-15, btol=1e-15, iter_lim=10 * m_eq + 100)[0]
    return LmiDual(list(dual.blocks), np.r_[mu, np.maximum(fit, 0.0), np.maximum(-fit, 0.0)])


def certify_lmi(lmi: LmiForm, dual: LmiDual, moment_bound: float | None, source: str) -> Certificate:
    """The certificate of the minimisation of lmi, with bound in that (minimisation) sense."""
    lo, hi = free_variable_bounds(lmi, moment_bound)
    if (lo > hi).any():
        reason = f"moment_bound {moment_bound!r} contradicts the relaxation (<I> = 1 alone needs at least 1)"
        return Certificate(None, "none", math.nan, math.nan, math.nan, source, reason)
    mu = np.maximum(np.asarray(dual.linear, dtype=np.float64), 0.0)
    blocks = [projected(Z) for Z in dual.blocks]
    candidates = {"solver's dual projected onto the PSD cone": blocks}
    if lmi.n_free:
        candidates["projected dual with its residual cancelled"] = _corrected(lmi, blocks, mu)
    best = None
    for name, blocks in candidates.items():
        found = _bound_of(lmi, blocks, mu, lo, hi)
        if best is None or found[0] > best[1][0]:
            best = (name, found)
    name, (bound, dual_objective, psd, residual) = best
    if not math.isfinite(bound):
        missing = int((~np.isfinite(lo) | ~np.isfinite(hi)).sum())
        reason = (
            f"{missing} of {lmi.n_free} moments have no bound that the relaxation implies; "
            "pass moment_bound= (a bound on |<m>| for every moment)"
        )
        return Certificate(None, name, dual_objective, psd, residual, source, reason)
    return Certificate(bound, name, dual_objective, psd, residual, source)


def _signed(certificate: Certificate, sense: str) -> Certificate:
    """The certificate in the result's sense: every figure of the minimisation negated for "max"."""
    if sense == "min":
        return certificate
    c = certificate
    return dataclasses.replace(
        c, bound=None if c.bound is None else -c.bound, dual_objective=-c.dual_objective, psd_term=-c.psd_term,
        residual_term=-c.residual_term,
    )


def check_moment_bound(moment_bound: object) -> None:
    """Refuse anything but None or a positive finite number."""
    if moment_bound is None:
        return
    if isinstance(moment_bound, bool) or not isinstance(moment_bound, (int, float)):
        raise TypeError(f"moment_bound must be a number, not {type(moment_bound).__name__}")
    if not (math.isfinite(moment_bound) and moment_bound > 0):
        raise ValueError(f"moment_bound must be positive and finite, not {moment_bound!r}")


def certify(result, moment_bound: float | None = None):
    """The result with certified_bound and certificate filled in."""
    check_moment_bound(moment_bound)
    if result.value is None:
        raise ValueError(f"a result with status {result.status!r} has no bound to certify")
    if result.lmi is None or result.form is None:
        raise ValueError("this result carries no problem data to certify; solve again with zerandol.sdp.solve")
    source = "by the relaxation" if moment_bound is None else f"by the relaxation and |<m>| <= {moment_bound!r}"
    if result.lmi.n_free == 0:
        # Every moment is fixed by the equalities: the optimum is the constant term itself.
        constant = float(result.lmi.objective[0])
        point = "objective's constant term (every moment is fixed)"
        certificate = Certificate(constant, point, constant, 0.0, 0.0, source)
    elif result.dual is None:
        reason = f"the solver {result.solver} returned no dual"
        certificate = Certificate(None, "none", math.nan, math.nan, math.nan, source, reason)
    else:
        problem = standard_problem(result.form, 1.0 if result.sense == "min" else -1.0)
        with limited_threads(1):  # small dense factorisations: BLAS threads only cost (see sdp/_threads.py)
            certificate = certify_lmi(problem, standard_dual(problem, result.form, result.dual), moment_bound, source)
    certificate = _signed(certificate, result.sense)
    return dataclasses.replace(result, certified_bound=certificate.bound, certificate=certificate)
