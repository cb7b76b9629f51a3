"""Argument errors of both variable generators: one parser, so one table,
run over both flavours. FLAG stands for the flavour's own flag (`real` for
commutative variables, `hermitian` for noncommutative ones), OTHER for the
other flavour's."""

import re

import pytest

from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables

FLAVOURS = {
    "comm": (generate_commutative_variables, "real", "hermitian"),
    "nc": (generate_noncommutative_variables, "hermitian", "real"),
}

# id, positional arguments, keyword arguments, exception type, pattern of its message (None: any)
ERRORS = [
    ("label-int", (1, 1), {}, TypeError, r"^argument 'label'"),
    ("label-None", (None, 1), {}, TypeError, r"^argument 'label'"),
    ("label-bytes", (b"A", 1), {}, TypeError, r"^argument 'label'"),
    ("label-long", ("AB", 1), {}, ValueError, r"^expected a string of length 1$"),
    ("label-empty", ("", 1), {}, ValueError, r"^expected a string of length 1$"),
    ("number-float", ("A", 1.0), {}, TypeError, r"^argument 'number'"),
    ("number-str", ("A", "1"), {}, TypeError, r"^argument 'number'"),
    ("number-256", ("A", 256), {}, OverflowError, r"^argument 'number'"),
    ("number-negative", ("A", -1), {}, OverflowError, r"^argument 'number'"),
    ("number-huge", ("A", 2**70), {}, OverflowError, r"^argument 'number'"),
    ("mmid-256", ("A", 1), {"moment_matrix_id": 256}, OverflowError, r"^argument 'moment_matrix_id'"),
    ("mmid-negative", ("A", 1), {"moment_matrix_id": -1}, OverflowError, r"^argument 'moment_matrix_id'"),
    ("mmid-float", ("A", 1), {"moment_matrix_id": 1.5}, TypeError, r"^argument 'moment_matrix_id'"),
    ("mmid-str", ("A", 1), {"moment_matrix_id": "0"}, TypeError, r"^argument 'moment_matrix_id'"),
    ("start-256", ("A", 1), {"starting_index": 256}, OverflowError, r"^argument 'starting_index'"),
    ("start-negative", ("A", 1), {"starting_index": -1}, OverflowError, r"^argument 'starting_index'"),
    ("start-None", ("A", 1), {"starting_index": None}, TypeError, r"^argument 'starting_index'"),
    ("flag-int", ("A", 1), {"FLAG": 1}, TypeError, r"^argument 'FLAG'"),
    ("flag-None", ("A", 1), {"FLAG": None}, TypeError, r"^argument 'FLAG'"),
    ("flag-str", ("A", 1), {"FLAG": "yes"}, TypeError, r"^argument 'FLAG'"),
    ("projector-int", ("A", 1), {"projector": 0}, TypeError, r"^argument 'projector'"),
    ("return_identity-int", ("A", 1), {"return_identity": 1}, TypeError, r"^argument 'return_identity'"),
    ("return_identity-None", ("A", 1), {"return_identity": None}, TypeError, r"^argument 'return_identity'"),
    # Converted in parameter order: the first bad argument decides.
    ("label-before-number", (1, 256), {}, TypeError, r"^argument 'label'"),
    ("label-before-number-type", (1, 1.5), {}, TypeError, r"^argument 'label'"),
    ("label-value-before-number", ("AB", 300), {}, ValueError, r"^expected a string of length 1$"),
    ("label-value-before-number-type", ("AB", "a"), {}, ValueError, r"^expected a string of length 1$"),
    ("number-before-flags", ("A", 300), {"FLAG": 1}, OverflowError, r"^argument 'number'"),
    ("mmid-before-flag", ("A", 1), {"moment_matrix_id": 256, "FLAG": 1}, OverflowError,
     r"^argument 'moment_matrix_id'"),
    ("mmid-before-start", ("A", 1), {"starting_index": "x", "moment_matrix_id": 300}, OverflowError,
     r"^argument 'moment_matrix_id'"),
    ("projector-before-return_identity", ("A", 1), {"return_identity": 1, "projector": 1}, TypeError,
     r"^argument 'projector'"),
    # Keyword-only parameters, and the other flavour's flag.
    ("positional-mmid", ("A", 1, 0), {}, TypeError, None),
    ("other-flag", ("A", 1), {"OTHER": True}, TypeError, None),
]


@pytest.mark.parametrize("flavour", list(FLAVOURS))
@pytest.mark.parametrize("args, kwargs, error, message", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_generator_argument_errors(flavour, args, kwargs, error, message):
    gen, flag, other = FLAVOURS[flavour]
    named = {{"FLAG": flag, "OTHER": other}.get(k, k): v for k, v in kwargs.items()}
    with pytest.raises(error) as info:
        gen(*args, **named)
    assert type(info.value) is error
    if message is not None:
        assert re.search(message.replace("FLAG", flag), str(info.value))
