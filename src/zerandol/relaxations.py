"""Constraints and, built from them, semidefinite relaxations.

`get_relaxation` takes levels 0 to 255. Twice the level and the level of each
localising matrix are computed without 8-bit wrap-around, so levels 128 to 255
mean what they say; a constraint whose degree exceeds twice the level gets a
localising matrix over every level set.

`get_block_relaxation` builds a `BlockRelaxation`: substitution rules whose
values are numbers, monomials or polynomials, and generating sets extended
by chosen monomials (intermediate levels such as "1+AB").
"""

from zerandol._accelerate import relaxations as _native
from zerandol._reexport import reexport

__all__ = reexport(globals(), _native)

# Beside the names of the native module's __all__.
Block = _native.Block
BlockRelaxation = _native.BlockRelaxation
get_block_relaxation = _native.get_block_relaxation
