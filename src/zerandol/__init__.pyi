"""zerandol: fast moment-hierarchy relaxations of polynomial optimisation problems."""

from zerandol.polynomials import (
    RewritingStrategy as RewritingStrategy,
    generate_commutative_variables as generate_commutative_variables,
    generate_noncommutative_variables as generate_noncommutative_variables,
)
from zerandol.relaxations import get_block_relaxation as get_block_relaxation, get_relaxation as get_relaxation
from zerandol.sdp import solve as solve

__all__ = [
    "FatalInternalError",
    "RewritingStrategy",
    "generate_commutative_variables",
    "generate_noncommutative_variables",
    "get_relaxation",
    "solve",
]
__version__: str

class FatalInternalError(BaseException):
    """A broken internal invariant; not an `Exception`, so ordinary handlers let it through."""
