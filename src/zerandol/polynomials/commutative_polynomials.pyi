"""Commutative scalar variables, monomials and polynomials."""

from typing import Literal, SupportsIndex, TypeAlias, TypeVar, final, overload

from zerandol.polynomials import _typing
from zerandol.relaxations import ComplexCoefficientsCommutativeConstraint, RealCoefficientsCommutativeConstraint

__all__ = [
    "CommutativeOperator",
    "generate_commutative_variables",
    "CommutativeMonomial",
    "RealCoefficientsCommutativePolynomial",
    "ComplexCoefficientsCommutativePolynomial",
]

# The arithmetic lives in the generic bases of `_typing`, bound here to this flavour's classes.
_S = TypeVar("_S")  # the operator or the monomial class
_Op: TypeAlias = CommutativeOperator
_Mono: TypeAlias = CommutativeMonomial
_RP: TypeAlias = RealCoefficientsCommutativePolynomial
_CP: TypeAlias = ComplexCoefficientsCommutativePolynomial
_RC: TypeAlias = RealCoefficientsCommutativeConstraint
_CC: TypeAlias = ComplexCoefficientsCommutativeConstraint
_Term: TypeAlias = _typing.Term[_S, _Op, _Mono, _RP, _CP, _RC, _CC]

@final
class CommutativeOperator(_Term[CommutativeOperator]): ...

@final
class CommutativeMonomial(_Term[CommutativeMonomial]):
    def __len__(self) -> int: ...

@final
class RealCoefficientsCommutativePolynomial(_typing.RealPolynomial[_Op, _Mono, _RP, _CP, _RC, _CC]): ...

@final
class ComplexCoefficientsCommutativePolynomial(_typing.ComplexPolynomial[_Op, _Mono, _RP, _CP, _CC]): ...

@overload
def generate_commutative_variables(
    label: str,
    number: SupportsIndex,
    *,
    moment_matrix_id: SupportsIndex = 0,
    starting_index: SupportsIndex = 0,
    real: bool = False,
    projector: bool = False,
    return_identity: Literal[False] = False,
) -> list[CommutativeOperator]: ...
@overload
def generate_commutative_variables(
    label: str,
    number: SupportsIndex,
    *,
    moment_matrix_id: SupportsIndex = 0,
    starting_index: SupportsIndex = 0,
    real: bool = False,
    projector: bool = False,
    return_identity: Literal[True],
) -> tuple[list[CommutativeOperator], CommutativeMonomial]: ...
@overload
def generate_commutative_variables(
    label: str,
    number: SupportsIndex,
    *,
    moment_matrix_id: SupportsIndex = 0,
    starting_index: SupportsIndex = 0,
    real: bool = False,
    projector: bool = False,
    return_identity: bool,
) -> list[CommutativeOperator] | tuple[list[CommutativeOperator], CommutativeMonomial]: ...
