"""Noncommutative operators, monomials (words) and polynomials."""

from zerandol._accelerate.polynomials import noncommutative_polynomials as _native
from zerandol._reexport import reexport

__all__ = reexport(
    globals(),
    _native._noncommutative_operators,
    _native._noncommutative_monomials,
    _native._noncommutative_polynomials,
)
