"""Polynomials in commutative variables and noncommutative operators."""

from zerandol.polynomials.commutative_polynomials import (
    CommutativeMonomial as CommutativeMonomial,
    CommutativeOperator as CommutativeOperator,
    ComplexCoefficientsCommutativePolynomial as ComplexCoefficientsCommutativePolynomial,
    RealCoefficientsCommutativePolynomial as RealCoefficientsCommutativePolynomial,
    generate_commutative_variables as generate_commutative_variables,
)
from zerandol.polynomials.noncommutative_polynomials import (
    ComplexCoefficientsNonCommutativePolynomial as ComplexCoefficientsNonCommutativePolynomial,
    NonCommutativeMonomial as NonCommutativeMonomial,
    NonCommutativeOperator as NonCommutativeOperator,
    RealCoefficientsNonCommutativePolynomial as RealCoefficientsNonCommutativePolynomial,
    generate_noncommutative_variables as generate_noncommutative_variables,
)

__all__ = [
    "CommutativeOperator",
    "generate_commutative_variables",
    "CommutativeMonomial",
    "RealCoefficientsCommutativePolynomial",
    "ComplexCoefficientsCommutativePolynomial",
    "NonCommutativeOperator",
    "generate_noncommutative_variables",
    "NonCommutativeMonomial",
    "RealCoefficientsNonCommutativePolynomial",
    "ComplexCoefficientsNonCommutativePolynomial",
]
