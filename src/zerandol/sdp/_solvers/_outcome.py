"""What a solver run reports back: a status and the free variables z."""

from typing import Any, NamedTuple


class Outcome(NamedTuple):
    status: str  # "optimal", "inaccurate", "infeasible" or "unbounded"
    z: Any  # numpy array of the free variables for "optimal" and "inaccurate", else None
    message: str  # the solver's own word for it
