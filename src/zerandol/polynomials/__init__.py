"""Polynomials in commutative variables and noncommutative operators."""

from zerandol._accelerate import polynomials as _native

__all__ = [name for name in _native.__all__ if not name.endswith("_polynomials")]
globals().update({name: getattr(_native, name) for name in __all__})
