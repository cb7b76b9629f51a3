"""What a solver run reports back: a status, the free variables z, the solver's own objective values and the dual."""

from typing import Any, NamedTuple


class Outcome(NamedTuple):
    status: str  # "optimal", "inaccurate", "infeasible" or "unbounded" (a claim `solve` checks)
    z: Any  # numpy array of the free variables for "optimal" and "inaccurate", else None
    message: str  # the solver's own word for it
    # (primal, dual) objective of the reduced problem, objective[1:] @ z, as the
    # solver reports them at its last iterate; None when it reports neither.
    objectives: tuple[float, float] | None = None
    dual: Any = None  # an LmiDual (see sdp/_dual.py) where the solver returns one with z
