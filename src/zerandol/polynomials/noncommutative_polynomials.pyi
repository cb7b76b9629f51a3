"""Noncommutative operators, monomials (words) and polynomials."""

from typing import Literal, SupportsIndex, TypeAlias, TypeVar, final, overload

from zerandol.polynomials import _typing
from zerandol.relaxations import ComplexCoefficientsNonCommutativeConstraint, RealCoefficientsNonCommutativeConstraint

__all__ = [
    "NonCommutativeOperator",
    "generate_noncommutative_variables",
    "NonCommutativeMonomial",
    "RealCoefficientsNonCommutativePolynomial",
    "ComplexCoefficientsNonCommutativePolynomial",
]

# The arithmetic lives in the generic bases of `_typing`, bound here to this flavour's classes.
_S = TypeVar("_S")  # the operator or the monomial class
_Op: TypeAlias = NonCommutativeOperator
_Mono: TypeAlias = NonCommutativeMonomial
_RP: TypeAlias = RealCoefficientsNonCommutativePolynomial
_CP: TypeAlias = ComplexCoefficientsNonCommutativePolynomial
_RC: TypeAlias = RealCoefficientsNonCommutativeConstraint
_CC: TypeAlias = ComplexCoefficientsNonCommutativeConstraint
_Term: TypeAlias = _typing.Term[_S, _Op, _Mono, _RP, _CP, _RC, _CC]

@final
class NonCommutativeOperator(_Term[NonCommutativeOperator]): ...

@final
class NonCommutativeMonomial(_Term[NonCommutativeMonomial]):
    def __len__(self) -> int: ...

@final
class RealCoefficientsNonCommutativePolynomial(_typing.RealPolynomial[_Op, _Mono, _RP, _CP, _RC, _CC]): ...

@final
class ComplexCoefficientsNonCommutativePolynomial(_typing.ComplexPolynomial[_Op, _Mono, _RP, _CP, _CC]): ...

@overload
def generate_noncommutative_variables(
    label: str,
    number: SupportsIndex,
    *,
    moment_matrix_id: SupportsIndex = 0,
    starting_index: SupportsIndex = 0,
    hermitian: bool = False,
    projector: bool = False,
    return_identity: Literal[False] = False,
) -> list[NonCommutativeOperator]: ...
@overload
def generate_noncommutative_variables(
    label: str,
    number: SupportsIndex,
    *,
    moment_matrix_id: SupportsIndex = 0,
    starting_index: SupportsIndex = 0,
    hermitian: bool = False,
    projector: bool = False,
    return_identity: Literal[True],
) -> tuple[list[NonCommutativeOperator], NonCommutativeMonomial]: ...
@overload
def generate_noncommutative_variables(
    label: str,
    number: SupportsIndex,
    *,
    moment_matrix_id: SupportsIndex = 0,
    starting_index: SupportsIndex = 0,
    hermitian: bool = False,
    projector: bool = False,
    return_identity: bool,
) -> list[NonCommutativeOperator] | tuple[list[NonCommutativeOperator], NonCommutativeMonomial]: ...
