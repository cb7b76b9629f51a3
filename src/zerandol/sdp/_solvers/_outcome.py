"""What a solver run reports back: a status, the free variables z and the dual."""

from typing import Any, NamedTuple


class Outcome(NamedTuple):
    status: str  # "optimal", "inaccurate", "infeasible" or "unbounded"
    z: Any  # numpy array of the free variables for "optimal" and "inaccurate", else None
    message: str  # the solver's own word for it
    dual: Any = None  # an LmiDual (see sdp/_dual.py) where the solver returns one with z
