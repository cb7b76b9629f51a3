"""Noncommutative operators, monomials (words) and polynomials."""

from zerandol._accelerate.polynomials.noncommutative_polynomials import (
    _noncommutative_monomials,
    _noncommutative_operators,
    _noncommutative_polynomials,
)

__all__ = [
    *_noncommutative_operators.__all__,
    *_noncommutative_monomials.__all__,
    *_noncommutative_polynomials.__all__,
]
for _module in (_noncommutative_operators, _noncommutative_monomials, _noncommutative_polynomials):
    globals().update({name: getattr(_module, name) for name in _module.__all__})
del _module
