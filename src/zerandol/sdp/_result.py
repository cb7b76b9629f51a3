"""The result of `solve`; importable without the optional solver packages."""

from dataclasses import dataclass, field
from functools import cached_property
from typing import Any


@dataclass(frozen=True, eq=False)
class SolveResult:
    """What `solve` found.

    status is "optimal", "inaccurate", "infeasible" or "unbounded". Every
    answer is checked by our own code against the relaxation
    (zerandol.sdp._check): "optimal" means the solver said so and the
    check holds within 1e-6 (relative figures; see `checks`); "inaccurate"
    means the solver stopped short of its tolerance or the check found
    violations between 1e-6 and 1e-3, so the value is an estimate of the
    bound rather than a bound; "unbounded" is reported only with a primal
    ray verified by our code. value is the bound, the optimal objective of
    the relaxation: a lower bound of the problem's minimum (sense "min") or
    an upper bound of its maximum (sense "max"); it is None unless the
    status is "optimal" or "inaccurate", and so are the moment values.
    moments maps each canonical monomial to its value (complex for complex
    moments); it is made when first read, and raises ValueError then if two
    distinct monomials share a hash (see README), while the other fields
    stay usable. solver_status is the solver's own word for how it stopped.
    build_time is the time spent before the solver started (standard form,
    reduction, solver input), solve_time the solver's own, both in seconds.
    checks holds the figures of our check (smallest relative eigenvalue per
    block, residuals, objective mismatch, the solver's gap) when there are
    moments, else None.
    """

    status: str
    value: float | None
    solver: str
    solver_status: str
    sense: str
    build_time: float
    solve_time: float
    y: Any = field(default=None, repr=False)  # numpy array of the standard form's variables
    checks: Any = None  # zerandol.sdp._check.Checks: our own check of the moments, when there are any
    # What certify() and minimizers() work from: the solver's dual (an LmiDual,
    # see sdp/_dual.py), the reduced problem it belongs to (objective signed
    # for minimisation) and the standard form.
    dual: Any = field(default=None, repr=False)
    lmi: Any = field(default=None, repr=False)
    form: Any = field(default=None, repr=False)
    # Filled in by solve(..., certify=True) or zerandol.sdp.certify(result); see sdp/_certify.py.
    certified_bound: float | None = None
    certificate: Any = field(default=None, repr=False)

    @cached_property
    def moments(self) -> dict[Any, Any] | None:
        return None if self.y is None or self.form is None else self.form.moments(self.y)

    def minimizers(self, tolerance: float = 1e-6) -> Any:
        """Optimisers from a flat moment matrix, verified (see sdp/_minimizers.py).

        Commutative relaxations give atoms (points and weights), noncommutative
        ones a GNS model (matrices for the operators and a state vector); each
        carries its verification residuals. When the moment matrix is not
        flat (numerical rank with relative tolerance), the answer says so.
        """
        from zerandol.sdp._minimizers import minimizers

        return minimizers(self, tolerance)


class SolverError(RuntimeError):
    """A solver failed, or gave no answer that is a bound.

    Raised when the solver stops without a solution, when our check of its
    answer finds violations beyond 1e-3 (the value would not be a bound),
    and when it claims or approaches unboundedness (an "illposed" exit,
    moments beyond 1e8) without a primal ray our code can verify. The
    message names the solver's own status and, for a failed check, the
    figures.
    """
