"""zerandol: fast moment-hierarchy relaxations of polynomial optimisation problems.

Build polynomials in commutative variables or noncommutative operators with
:func:`generate_commutative_variables` and :func:`generate_noncommutative_variables`,
state constraints with ``==``, ``<=`` and ``>=``, turn the problem into a
semidefinite relaxation with :func:`get_relaxation` and compute its bound with
:func:`solve` (which needs the ``solve`` extra: ``pip install "zerandol[solve]"``).
"""

from zerandol._accelerate import FatalInternalError
from zerandol.polynomials import RewritingStrategy, generate_commutative_variables, generate_noncommutative_variables
from zerandol.relaxations import get_block_relaxation, get_relaxation
from zerandol.sdp import solve

__all__ = [
    "FatalInternalError",
    "RewritingStrategy",
    "generate_commutative_variables",
    "generate_noncommutative_variables",
    "get_relaxation",
    "solve",
]
__version__ = "0.1.0"
