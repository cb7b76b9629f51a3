"""The standard form of either kind of relaxation, or of a StandardForm given
as it is: the one entry point above the builders of each kind."""

from typing import Any

import scipy.sparse as sparse

from zerandol.relaxations import BlockRelaxation
from zerandol.sdp._block_form import block_standard_form
from zerandol.sdp._standard_form import StandardForm, _check_data, _check_hermitian, relaxation_standard_form


def standard_form(relaxation: Any) -> StandardForm:
    """The standard form of a relaxation object returned by `get_relaxation` or `get_block_relaxation`.

    Raises ValueError naming the constraint when data is not finite or
    larger than MAX_MAGNITUDE, or when an operator inequality is not
    hermitian.
    """
    if isinstance(relaxation, BlockRelaxation):
        return block_standard_form(relaxation)
    return relaxation_standard_form(relaxation)


def _check_given(form: StandardForm) -> None:
    """The checks standard_form makes of a relaxation's data, for a StandardForm given as it is."""
    n = form.n_variables
    _check_data(lambda: "The objective of the standard form", form.c)
    for what, A, b in (("equality", form.A_eq, form.b_eq), ("inequality", form.A_ge, form.b_ge)):
        if not sparse.issparse(A) or A.shape != (len(b), n):
            raise ValueError(f"The {what} rows of the standard form must be a sparse matrix of {len(b)} x {n}")
        _check_data(lambda: f"The {what} rows of the standard form", A.data, b)
    for k, block in enumerate(form.blocks):
        name = lambda: f"The PSD block {k} of the standard form ({block.kind}, moment matrix {block.moment_matrix_id})"  # noqa: E731
        if not sparse.issparse(block.F) or block.F.shape != (block.size * block.size, n):
            raise ValueError(f"{name()} must be a sparse matrix of {block.size * block.size} x {n}")
        _check_data(name, block.F.data)
        _check_hermitian(name, sparse.csr_matrix(block.F), block.size)


def as_standard_form(problem: Any) -> StandardForm:
    """The standard form of a relaxation, or a StandardForm itself once its data passes the same checks."""
    if isinstance(problem, StandardForm):
        _check_given(problem)
        return problem
    return standard_form(problem)
