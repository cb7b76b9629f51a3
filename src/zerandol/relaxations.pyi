"""Constraints and, built from them, semidefinite relaxations."""

from typing import Generic, TypeVar, final, type_check_only

from zerandol.polynomials.commutative_polynomials import (
    ComplexCoefficientsCommutativePolynomial,
    RealCoefficientsCommutativePolynomial,
)
from zerandol.polynomials.noncommutative_polynomials import (
    ComplexCoefficientsNonCommutativePolynomial,
    RealCoefficientsNonCommutativePolynomial,
)

__all__ = [
    "RealCoefficientsCommutativeConstraint",
    "ComplexCoefficientsCommutativeConstraint",
    "RealCoefficientsNonCommutativeConstraint",
    "ComplexCoefficientsNonCommutativeConstraint",
]

# Built by `==`, `<=` and `>=` on operators, monomials and polynomials; an
# inequality is always stored as lhs >= rhs. Constraints compare and hash by
# identity and are always true.

_S = TypeVar("_S")  # the deriving class itself
_Side = TypeVar("_Side")  # a polynomial of the constraint's kind, or a scalar

@type_check_only
class _Constraint(Generic[_S, _Side]):
    @property
    def lhs(self: _S) -> _Side: ...
    @property
    def rhs(self: _S) -> _Side: ...
    @property
    def is_equality(self: _S) -> bool: ...
    @property
    def is_inequality(self: _S) -> bool: ...

@final
class RealCoefficientsCommutativeConstraint(
    _Constraint[RealCoefficientsCommutativeConstraint, RealCoefficientsCommutativePolynomial | float]
): ...

@final
class ComplexCoefficientsCommutativeConstraint(
    _Constraint[ComplexCoefficientsCommutativeConstraint, ComplexCoefficientsCommutativePolynomial | complex]
): ...

@final
class RealCoefficientsNonCommutativeConstraint(
    _Constraint[RealCoefficientsNonCommutativeConstraint, RealCoefficientsNonCommutativePolynomial | float]
): ...

@final
class ComplexCoefficientsNonCommutativeConstraint(
    _Constraint[ComplexCoefficientsNonCommutativeConstraint, ComplexCoefficientsNonCommutativePolynomial | complex]
): ...
