"""Constraints and, built from them, semidefinite relaxations."""

from zerandol._accelerate import relaxations as _native
from zerandol._reexport import reexport

__all__ = reexport(globals(), _native)
