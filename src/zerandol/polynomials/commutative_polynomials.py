"""Commutative scalar variables, monomials and polynomials."""

from zerandol._accelerate.polynomials import commutative_polynomials as _native
from zerandol._reexport import reexport

__all__ = reexport(
    globals(),
    _native._commutative_operators,
    _native._commutative_monomials,
    _native._commutative_polynomials,
)
