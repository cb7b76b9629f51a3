"""The result of `solve`; importable without the optional solver packages."""

from dataclasses import dataclass, field
from typing import Any


@dataclass(frozen=True, eq=False)
class SolveResult:
    """What `solve` found.

    status is "optimal", "inaccurate" (the solver stopped near the optimum
    but short of its tolerance), "infeasible" or "unbounded". value is the
    bound, the optimal objective of the relaxation: a lower bound of the
    problem's minimum (sense "min") or an upper bound of its maximum (sense
    "max"); it is None unless the status is "optimal" or "inaccurate", and
    so are the moment values. moments maps each canonical monomial to its
    value (complex for complex moments). solver_status is the solver's own
    word for how it stopped. build_time is the time spent before the solver
    started (standard form, reduction, solver input), solve_time the
    solver's own, both in seconds.
    """

    status: str
    value: float | None
    solver: str
    solver_status: str
    sense: str
    build_time: float
    solve_time: float
    moments: dict[Any, Any] | None = field(default=None, repr=False)
    y: Any = field(default=None, repr=False)  # numpy array of the standard form's variables
    # What certify() and minimizers() work from: the solver's dual (an LmiDual,
    # see sdp/_dual.py), the reduced problem it belongs to (objective signed
    # for minimisation) and the standard form.
    dual: Any = field(default=None, repr=False)
    lmi: Any = field(default=None, repr=False)
    form: Any = field(default=None, repr=False)
    # Filled in by solve(..., certify=True) or zerandol.sdp.certify(result); see sdp/_certify.py.
    certified_bound: float | None = None
    certificate: Any = field(default=None, repr=False)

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
    """A solver failed, or stopped without an answer of the requested accuracy."""
