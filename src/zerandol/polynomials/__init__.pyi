"""Polynomials in commutative variables and noncommutative operators."""

# The flavours live in the submodules `commutative_polynomials` and
# `noncommutative_polynomials`; this package exports nothing of its own yet.
__all__: list[str] = []
