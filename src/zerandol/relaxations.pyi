"""Constraints and, built from them, semidefinite relaxations."""

from typing import final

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

@final
class RealCoefficientsCommutativeConstraint:
    @property
    def lhs(self) -> RealCoefficientsCommutativePolynomial | float: ...
    @property
    def rhs(self) -> RealCoefficientsCommutativePolynomial | float: ...
    @property
    def is_equality(self) -> bool: ...
    @property
    def is_inequality(self) -> bool: ...

@final
class ComplexCoefficientsCommutativeConstraint:
    @property
    def lhs(self) -> ComplexCoefficientsCommutativePolynomial | complex: ...
    @property
    def rhs(self) -> ComplexCoefficientsCommutativePolynomial | complex: ...
    @property
    def is_equality(self) -> bool: ...
    @property
    def is_inequality(self) -> bool: ...

@final
class RealCoefficientsNonCommutativeConstraint:
    @property
    def lhs(self) -> RealCoefficientsNonCommutativePolynomial | float: ...
    @property
    def rhs(self) -> RealCoefficientsNonCommutativePolynomial | float: ...
    @property
    def is_equality(self) -> bool: ...
    @property
    def is_inequality(self) -> bool: ...

@final
class ComplexCoefficientsNonCommutativeConstraint:
    @property
    def lhs(self) -> ComplexCoefficientsNonCommutativePolynomial | complex: ...
    @property
    def rhs(self) -> ComplexCoefficientsNonCommutativePolynomial | complex: ...
    @property
    def is_equality(self) -> bool: ...
    @property
    def is_inequality(self) -> bool: ...
