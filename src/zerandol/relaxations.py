"""Constraints and, built from them, semidefinite relaxations."""

from zerandol._accelerate import relaxations as _native

__all__ = list(_native.__all__)
globals().update({name: getattr(_native, name) for name in __all__})
