"""Polynomials in commutative variables and noncommutative operators."""

from typing import ClassVar, final

# The flavours live in the submodules `commutative_polynomials` and
# `noncommutative_polynomials`.
__all__ = ["RewritingStrategy"]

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
