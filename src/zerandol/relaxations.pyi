"""Constraints and, built from them, semidefinite relaxations.

`get_relaxation` takes levels 0 to 255. Twice the level and the level of each
localising matrix are computed without 8-bit wrap-around, so levels 128 to 255
mean what they say; a constraint whose degree exceeds twice the level gets a
localising matrix over every level set.

`get_block_relaxation` builds a `BlockRelaxation`: substitution rules whose
values are numbers, monomials or polynomials, and generating sets extended
by chosen monomials (intermediate levels such as "1+AB").
"""

from typing import Any, Generic, Literal, SupportsIndex, TypeAlias, TypeVar, final, overload, type_check_only

from zerandol.polynomials import RewritingStrategy
from zerandol.polynomials._typing import ComplexScalar, RealScalar
from zerandol.polynomials.commutative_polynomials import (
    CommutativeMonomial,
    CommutativeOperator,
    ComplexCoefficientsCommutativePolynomial,
    RealCoefficientsCommutativePolynomial,
)
from zerandol.polynomials.noncommutative_polynomials import (
    ComplexCoefficientsNonCommutativePolynomial,
    NonCommutativeMonomial,
    NonCommutativeOperator,
    RealCoefficientsNonCommutativePolynomial,
)

__all__ = [
    "RealCoefficientsCommutativeConstraint",
    "ComplexCoefficientsCommutativeConstraint",
    "RealCoefficientsNonCommutativeConstraint",
    "ComplexCoefficientsNonCommutativeConstraint",
    "RealValuedCommutativeMomentMatrix",
    "ComplexValuedCommutativeMomentMatrix",
    "RealValuedNonCommutativeMomentMatrix",
    "ComplexValuedNonCommutativeMomentMatrix",
    "RealValuedCommutativeSdpRelaxation",
    "ComplexValuedCommutativeSdpRelaxation",
    "RealValuedNonCommutativeSdpRelaxation",
    "ComplexValuedNonCommutativeSdpRelaxation",
    "get_relaxation",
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

# Moment and localising matrices, read-only. A triplet lists the positions of
# one moment in ascending (row, column) order.

_Op = TypeVar("_Op")  # operator
_Mono = TypeVar("_Mono")  # monomial
_Poly = TypeVar("_Poly")  # polynomial of the relaxation's coefficient kind
_PolyInput = TypeVar("_PolyInput")  # what converts to _Poly
_Matrix = TypeVar("_Matrix")  # moment-matrix class
_Coefficient = TypeVar("_Coefficient")  # float or complex
_IsReal = TypeVar("_IsReal", bound=bool)

Triplet: TypeAlias = tuple[list[int], list[int], list[_Coefficient]]

@type_check_only
class _MomentMatrix(Generic[_Op, _Mono, _Coefficient]):
    @property
    def size(self) -> int: ...
    # Raises KeyError when neither the monomial nor its adjoint is a key.
    def __getitem__(self, key: _Op | _Mono | RealScalar, /) -> Triplet[_Coefficient]: ...
    # True exactly when subscription would give a triplet; never raises.
    def __contains__(self, key: object, /) -> bool: ...
    def get_canonical(self, monomial: _Mono) -> tuple[_Mono, bool, bool]: ...
    # Raises ValueError naming two distinct keys that have the same hash.
    def as_row_col_data_format(self) -> dict[_Mono, tuple[Triplet[_Coefficient], Triplet[_Coefficient] | None]]: ...
    # Entries of this matrix (or -1) for the keys of `matrix`, matched natively.
    def entries_of(self, matrix: Any, /) -> memoryview: ...

@final
class RealValuedCommutativeMomentMatrix(_MomentMatrix[CommutativeOperator, CommutativeMonomial, float]): ...

@final
class ComplexValuedCommutativeMomentMatrix(_MomentMatrix[CommutativeOperator, CommutativeMonomial, complex]): ...

@final
class RealValuedNonCommutativeMomentMatrix(_MomentMatrix[NonCommutativeOperator, NonCommutativeMonomial, float]): ...

@final
class ComplexValuedNonCommutativeMomentMatrix(
    _MomentMatrix[NonCommutativeOperator, NonCommutativeMonomial, complex]
): ...

# Relaxations, made by `get_relaxation`. Every attribute read returns new
# objects. Unlike every other class, these may be subclassed.

@type_check_only
class _SdpRelaxation(Generic[_Op, _Mono, _Poly, _PolyInput, _Matrix, _Coefficient, _IsReal]):
    @property
    def is_real(self) -> _IsReal: ...
    @property
    def objective(self) -> _Poly: ...
    @property
    def equalities(self) -> dict[int, list[_Poly]]: ...
    @property
    def inequalities(self) -> dict[int, list[_Poly]]: ...
    @property
    def generating_sets(self) -> dict[int, list[_Mono]]: ...
    @property
    def moment_matrices(self) -> dict[int, _Matrix]: ...
    @property
    def localising_moment_matrices_equalities(self) -> dict[int, list[_Matrix]]: ...
    @property
    def localising_moment_matrices_inequalities(self) -> dict[int, list[_Matrix]]: ...
    @property
    def moment_equalities(self) -> list[tuple[_Poly, _Coefficient]]: ...
    @property
    def moment_inequalities(self) -> list[tuple[_Poly, float]]: ...
    @overload
    def rewrite(self, mon_or_poly: _Op | _Mono) -> _Mono: ...
    @overload
    def rewrite(self, mon_or_poly: _PolyInput) -> _Poly: ...
    # The mapping's values need `*` and `+` (and `conj` for complex moments
    # met through their adjoint); the result is whatever those produce.
    def change_variables(self, polynomial: _Poly, mapping: dict[Any, Any]) -> Any: ...
    def split_into_real_and_imaginary_parts(
        self, polynomial: _Poly
    ) -> tuple[dict[_Mono, tuple[float, float | None]], dict[_Mono, tuple[float, float]] | None]: ...
    # Per term: (moment-matrix id, entry of its as_arrays keys, conjugated, coefficient).
    def moment_entries(
        self, polynomial: _PolyInput
    ) -> tuple[list[int], list[int], list[bool], list[_Coefficient]]: ...
    # (owner, variable, coefficient) per term and part, over the standard form's moment variables.
    def linear_forms(self, polynomials: list[_PolyInput] | tuple[_PolyInput, ...]) -> tuple[memoryview, memoryview, memoryview]: ...

class RealValuedCommutativeSdpRelaxation(
    _SdpRelaxation[
        CommutativeOperator,
        CommutativeMonomial,
        RealCoefficientsCommutativePolynomial,
        RealCoefficientsCommutativePolynomial | RealScalar,
        RealValuedCommutativeMomentMatrix,
        float,
        Literal[True],
    ]
): ...

class ComplexValuedCommutativeSdpRelaxation(
    _SdpRelaxation[
        CommutativeOperator,
        CommutativeMonomial,
        ComplexCoefficientsCommutativePolynomial,
        RealCoefficientsCommutativePolynomial | ComplexCoefficientsCommutativePolynomial | ComplexScalar,
        ComplexValuedCommutativeMomentMatrix,
        complex,
        Literal[False],
    ]
): ...

class RealValuedNonCommutativeSdpRelaxation(
    _SdpRelaxation[
        NonCommutativeOperator,
        NonCommutativeMonomial,
        RealCoefficientsNonCommutativePolynomial,
        RealCoefficientsNonCommutativePolynomial | RealScalar,
        RealValuedNonCommutativeMomentMatrix,
        float,
        Literal[True],
    ]
): ...

class ComplexValuedNonCommutativeSdpRelaxation(
    _SdpRelaxation[
        NonCommutativeOperator,
        NonCommutativeMonomial,
        ComplexCoefficientsNonCommutativePolynomial,
        RealCoefficientsNonCommutativePolynomial | ComplexCoefficientsNonCommutativePolynomial | ComplexScalar,
        ComplexValuedNonCommutativeMomentMatrix,
        complex,
        Literal[False],
    ]
): ...

# get_relaxation: the flavour follows the variables; real or complex
# coefficients follow the classes of the objective and the constraints,
# unless `assume_real` vouches for a real problem.

_NCObjective: TypeAlias = (
    NonCommutativeOperator
    | NonCommutativeMonomial
    | RealCoefficientsNonCommutativePolynomial
    | ComplexCoefficientsNonCommutativePolynomial
    | ComplexScalar
)
_CObjective: TypeAlias = (
    CommutativeOperator
    | CommutativeMonomial
    | RealCoefficientsCommutativePolynomial
    | ComplexCoefficientsCommutativePolynomial
    | ComplexScalar
)
# Lists are invariant: a list of real constraints is no list of the union.
_NCConstraints: TypeAlias = (
    list[RealCoefficientsNonCommutativeConstraint]
    | list[ComplexCoefficientsNonCommutativeConstraint]
    | list[RealCoefficientsNonCommutativeConstraint | ComplexCoefficientsNonCommutativeConstraint]
)
_CConstraints: TypeAlias = (
    list[RealCoefficientsCommutativeConstraint]
    | list[ComplexCoefficientsCommutativeConstraint]
    | list[RealCoefficientsCommutativeConstraint | ComplexCoefficientsCommutativeConstraint]
)
# Keys and values are operators, monomials or 1 (the identity); a dict of
# any of their combinations is accepted, so no invariant dict type fits.
_Substitutions: TypeAlias = dict[Any, Any]

@overload
def get_relaxation(
    variables: list[NonCommutativeOperator],
    level: SupportsIndex,
    objective: _NCObjective,
    *,
    substitutions: _Substitutions | None = None,
    operator_constraints: _NCConstraints | None = None,
    moment_constraints: _NCConstraints | None = None,
    normalization_constraints: _NCConstraints | None = None,
    substitution_strategy: RewritingStrategy = ...,
    assume_real: Literal[True],
) -> RealValuedNonCommutativeSdpRelaxation: ...
@overload
def get_relaxation(
    variables: list[NonCommutativeOperator],
    level: SupportsIndex,
    objective: _NCObjective,
    *,
    substitutions: _Substitutions | None = None,
    operator_constraints: _NCConstraints | None = None,
    moment_constraints: _NCConstraints | None = None,
    normalization_constraints: _NCConstraints | None = None,
    substitution_strategy: RewritingStrategy = ...,
    assume_real: bool = False,
) -> RealValuedNonCommutativeSdpRelaxation | ComplexValuedNonCommutativeSdpRelaxation: ...
@overload
def get_relaxation(
    variables: list[CommutativeOperator],
    level: SupportsIndex,
    objective: _CObjective,
    *,
    substitutions: _Substitutions | None = None,
    operator_constraints: _CConstraints | None = None,
    moment_constraints: _CConstraints | None = None,
    normalization_constraints: _CConstraints | None = None,
    substitution_strategy: RewritingStrategy = ...,
    assume_real: Literal[True],
) -> RealValuedCommutativeSdpRelaxation: ...
@overload
def get_relaxation(
    variables: list[CommutativeOperator],
    level: SupportsIndex,
    objective: _CObjective,
    *,
    substitutions: _Substitutions | None = None,
    operator_constraints: _CConstraints | None = None,
    moment_constraints: _CConstraints | None = None,
    normalization_constraints: _CConstraints | None = None,
    substitution_strategy: RewritingStrategy = ...,
    assume_real: bool = False,
) -> RealValuedCommutativeSdpRelaxation | ComplexValuedCommutativeSdpRelaxation: ...

@final
class Block(tuple[Any, ...]):
    """One block of a BlockRelaxation."""

    @property
    def kind(self) -> Literal["moment", "localising", "equality"]: ...
    @property
    def moment_matrix_id(self) -> int: ...
    @property
    def generating_set(self) -> list[Any]: ...
    @property
    def size(self) -> int: ...
    @property
    def constraint(self) -> Any | None: ...
    @property
    def clique(self) -> int | None: ...
    @property
    def step(self) -> int | None: ...

@final
class BlockRelaxation:
    """A relaxation as a list of blocks over one numbered set of moments; made by get_block_relaxation."""

    @property
    def is_real(self) -> bool: ...
    @property
    def blocks(self) -> list[Block]: ...
    @property
    def cliques(self) -> list[list[Any]]: ...
    @property
    def moments(self) -> list[Any]: ...
    @property
    def complex_moments(self) -> list[bool]: ...
    @property
    def objective(self) -> Any: ...
    @property
    def moment_equalities(self) -> list[tuple[Any, float | complex]]: ...
    @property
    def moment_inequalities(self) -> list[tuple[Any, float]]: ...
    def as_arrays(self) -> tuple[memoryview, memoryview, memoryview, memoryview, memoryview, memoryview]: ...
    def rewrite(self, mon_or_poly: Any) -> Any: ...
    def moment_expression(self, polynomial: Any) -> tuple[list[int], list[float | complex], list[bool]]: ...
    def linear_forms(self, polynomials: list[Any] | tuple[Any, ...]) -> tuple[memoryview, memoryview, memoryview]: ...
    def change_variables(self, polynomial: Any, mapping: dict[Any, Any]) -> Any: ...

@overload
def get_block_relaxation(
    variables: list[NonCommutativeOperator],
    level: SupportsIndex,
    objective: _NCObjective,
    *,
    substitutions: _Substitutions | None = None,
    operator_constraints: _NCConstraints | None = None,
    moment_constraints: _NCConstraints | None = None,
    normalization_constraints: _NCConstraints | None = None,
    substitution_strategy: RewritingStrategy = ...,
    assume_real: bool = False,
    extra_monomials: list[NonCommutativeOperator | NonCommutativeMonomial] | None = None,
    correlative_sparsity: bool = False,
    term_sparsity: Literal["block", "chordal"] | None = None,
    term_sparsity_steps: int = 1,
) -> BlockRelaxation: ...
@overload
def get_block_relaxation(
    variables: list[CommutativeOperator],
    level: SupportsIndex,
    objective: _CObjective,
    *,
    substitutions: _Substitutions | None = None,
    operator_constraints: _CConstraints | None = None,
    moment_constraints: _CConstraints | None = None,
    normalization_constraints: _CConstraints | None = None,
    substitution_strategy: RewritingStrategy = ...,
    assume_real: bool = False,
    extra_monomials: list[CommutativeOperator | CommutativeMonomial] | None = None,
    correlative_sparsity: bool = False,
    term_sparsity: Literal["block", "chordal"] | None = None,
    term_sparsity_steps: int = 1,
) -> BlockRelaxation: ...
