"""Commutative scalar variables, monomials and polynomials."""

from zerandol._accelerate.polynomials.commutative_polynomials import (
    _commutative_monomials,
    _commutative_operators,
    _commutative_polynomials,
)

__all__ = [
    *_commutative_operators.__all__,
    *_commutative_monomials.__all__,
    *_commutative_polynomials.__all__,
]
for _module in (_commutative_operators, _commutative_monomials, _commutative_polynomials):
    globals().update({name: getattr(_module, name) for name in _module.__all__})
del _module
