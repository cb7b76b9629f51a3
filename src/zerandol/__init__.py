"""zerandol: fast moment-hierarchy relaxations of polynomial optimisation problems.

Build polynomials in commutative variables or noncommutative operators with
:func:`zerandol.polynomials.commutative_polynomials.generate_commutative_variables`
and :func:`zerandol.polynomials.noncommutative_polynomials.generate_noncommutative_variables`,
state constraints with ``==``, ``<=`` and ``>=``, and turn the problem into a
semidefinite relaxation.
"""

from zerandol._accelerate import FatalInternalError

__all__ = ["FatalInternalError"]
__version__ = "0.1.0"
