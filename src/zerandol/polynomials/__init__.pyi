"""Polynomials in commutative variables and noncommutative operators."""

from typing import ClassVar, final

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

# The flavours live in the submodules `commutative_polynomials` and
# `noncommutative_polynomials`; their names are importable from here too.
__all__ = [
    "RewritingStrategy",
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

@final
class RewritingStrategy:
    """Strategy used when rewriting monomials via substitutions.

    The strategy controls how the substitution rules are applied when
    simplifying or normalizing monomials."""

    # The two members are the only instances and compare by identity. The
    # other member is named `None`, a keyword: it is reached with
    # `getattr(RewritingStrategy, "None")` and no stub can declare it.
    Greedy: ClassVar[RewritingStrategy]
    def __int__(self) -> int: ...
