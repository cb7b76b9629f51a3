"""Polynomials in commutative variables and noncommutative operators.

The names of both flavours' submodules are importable from here as well.
"""

from zerandol._accelerate import polynomials as _native
from zerandol._reexport import reexport
from zerandol.polynomials import commutative_polynomials, noncommutative_polynomials

__all__ = [name for name in _native.__all__ if not name.endswith("_polynomials")]
globals().update({name: getattr(_native, name) for name in __all__})
__all__ += reexport(globals(), commutative_polynomials, noncommutative_polynomials)
