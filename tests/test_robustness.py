"""Hostile inputs at the binding layer: user objects whose callbacks fail in
unusual ways, odd keyword names, a broken logging setup and a module tree
tampered with before import. Each must end in an ordinary Python exception
(or a result), never in a crash, a garbage message or a swallowed error."""

import operator
import textwrap

import pytest

import zerandol
import zerandol._accelerate
from helpers import run_fresh
from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables


# ---- argument conversions that call back into Python ---------------------------------


class TextlessTypeError(TypeError):
    """A TypeError whose text cannot be had: str() of it raises."""

    def __str__(self):
        raise RuntimeError("no text")


class IndexRaises:
    def __init__(self, error):
        self.error = error

    def __index__(self):
        raise self.error


class FloatRaises:
    def __init__(self, error):
        self.error = error

    def __float__(self):
        raise self.error


def generate_number(value):
    return generate_noncommutative_variables("A", value)


def chop_delta(value):
    (x,) = generate_commutative_variables("x", 1)
    return (x + 1).chop(value)


@pytest.mark.parametrize("call, make", [
    (generate_number, IndexRaises),
    (chop_delta, FloatRaises),
], ids=["number-__index__", "delta-__float__"])
def test_user_type_error_is_named_after_the_argument(call, make):
    with pytest.raises(TypeError) as info:
        call(make(TypeError("not today")))
    assert type(info.value) is TypeError
    assert str(info.value).endswith(": not today")
    assert str(info.value).startswith("argument '")


@pytest.mark.parametrize("call, make", [
    (generate_number, IndexRaises),
    (chop_delta, FloatRaises),
], ids=["number-__index__", "delta-__float__"])
def test_user_type_error_without_text_passes_through(call, make):
    # Naming the argument needs the error's text; when that fails the
    # user's own exception is raised unchanged.
    error = TextlessTypeError()
    with pytest.raises(TextlessTypeError) as info:
        call(make(error))
    assert info.value is error


# ---- control-flow exceptions raised by user objects -------------------------------------
# Where a conversion is tried (a scalar operand, a constraint side, an
# exponent), an ordinary failure means "not this kind, try the next one";
# these exceptions must instead reach the user unchanged.

CONTROL_FLOW = [KeyboardInterrupt, SystemExit, MemoryError, RecursionError, zerandol.FatalInternalError]


class ComplexRaises:
    def __init__(self, error):
        self.error = error

    def __complex__(self):
        raise self.error


(X,) = generate_commutative_variables("x", 1)
(W,) = generate_noncommutative_variables("A", 1)

TRIED_CONVERSIONS = {
    "x * __float__": (FloatRaises, lambda u, s: u * s),
    "__float__ * poly": (FloatRaises, lambda u, s: s * (u + 1)),
    "poly - __index__": (IndexRaises, lambda u, s: (u + 1) - s),
    "__index__ + x": (IndexRaises, lambda u, s: s + u),
    "x / __complex__": (ComplexRaises, lambda u, s: u / s),
    "x ** __index__": (IndexRaises, lambda u, s: u ** s),
    "poly ** __index__": (IndexRaises, lambda u, s: (u * 2) ** s),
    "x == __float__": (FloatRaises, operator.eq),
    "x <= __complex__": (ComplexRaises, operator.le),
    "complex poly >= __index__": (IndexRaises, lambda u, s: u * 1j >= s),
    "x != __float__": (FloatRaises, operator.ne),
}


@pytest.mark.parametrize("error_type", CONTROL_FLOW, ids=[e.__name__ for e in CONTROL_FLOW])
@pytest.mark.parametrize("receiver", [X, W], ids=["commutative", "noncommutative"])
@pytest.mark.parametrize("make, compute", TRIED_CONVERSIONS.values(), ids=TRIED_CONVERSIONS.keys())
def test_control_flow_exceptions_of_conversions_propagate(make, compute, receiver, error_type):
    error = error_type("from the user")
    with pytest.raises(error_type) as info:
        compute(receiver, make(error))
    assert info.value is error


@pytest.mark.parametrize("make, compute", TRIED_CONVERSIONS.values(), ids=TRIED_CONVERSIONS.keys())
def test_ordinary_failures_of_conversions_still_mean_unsupported(make, compute):
    with pytest.raises(TypeError) as info:
        compute(X, make(ValueError("not a number")))
    assert "not a number" not in str(info.value)


# ---- keyword names ---------------------------------------------------------------------


@pytest.mark.parametrize("name", ["hermitian\0junk", "\udc80", "hermitian\0"],
                         ids=["embedded-nul", "lone-surrogate", "trailing-nul"])
def test_keyword_names_match_whole(name):
    with pytest.raises(TypeError) as info:
        generate_noncommutative_variables("A", 1, **{name: True})
    assert str(info.value) == f"generate_noncommutative_variables() got an unexpected keyword argument '{name}'"


def test_method_keyword_with_embedded_nul():
    (x,) = generate_commutative_variables("x", 1)
    with pytest.raises(TypeError) as info:
        (x + 1).chop(**{"delta\0": 0.5})
    assert str(info.value) == "chop() got an unexpected keyword argument 'delta\0'"


# ---- the logging bridge with a broken logging setup -------------------------------------


LOGGING_PRELUDE = """
import logging, sys
seen = []
sys.unraisablehook = lambda u: seen.append(repr(u.exc_value))

class NoTruth:
    def __bool__(self):
        raise RuntimeError("no truth")
"""


@pytest.mark.parametrize("setup", [
    # The probe of enabled levels gets an answer whose truth raises.
    """
    class L(logging.Logger):
        def isEnabledFor(self, level):
            return NoTruth()
    logging.setLoggerClass(L)
    """,
    # Forwarding fails after the record is made.
    """
    class L(logging.Logger):
        def handle(self, record):
            raise RuntimeError("no truth")
    logging.setLoggerClass(L)
    logging.getLogger("zerandol.polynomials.polynomial").setLevel(logging.WARNING)
    """,
], ids=["isEnabledFor-truth-raises", "handle-raises"])
def test_logging_failure_is_reported_and_the_operation_carries_on(setup):
    out = run_fresh(
        LOGGING_PRELUDE
        + textwrap.dedent(setup)
        + textwrap.dedent(
            """
            from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
            (x,) = generate_commutative_variables("x", 1)
            first = (x - x) + 2.5
            second = (x - x) + 3.5
            print(str(first), str(second))
            print(seen)
            """
        )
    )
    assert out.splitlines() == ["2.5 3.5", str(["RuntimeError('no truth')"] * 2)]


@pytest.mark.parametrize("error", ["KeyboardInterrupt", "SystemExit", "MemoryError"])
def test_control_flow_exception_of_a_log_handler_is_raised_by_the_operation(error):
    # The code that logs carries on, but the exception is not lost: the
    # operation raises it instead of returning its result.
    out = run_fresh(
        LOGGING_PRELUDE
        + textwrap.dedent(
            f"""
            class Stop(logging.Handler):
                def emit(self, record):
                    raise {error}("from a handler")

            logger = logging.getLogger("zerandol.polynomials.polynomial")
            logger.addHandler(Stop())
            from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
            (x,) = generate_commutative_variables("x", 1)
            try:
                (x - x) + 2.5
            except {error} as e:
                print("raised", e)
            logger.handlers.clear()
            print(str((x - x) + 3.5), seen)
            """
        )
    )
    assert out.splitlines() == ["raised from a handler", "3.5 []"]


# ---- module tree -----------------------------------------------------------------------


def test_renamed_submodule_built_on_its_own_fails_the_import_cleanly():
    # A submodule built on its own first is reused by the full import; if
    # its __name__ was changed meanwhile, the import fails with an exception.
    library = zerandol._accelerate.__file__
    out = run_fresh(
        f"""
        import importlib.machinery, importlib.util
        library = {library!r}
        loader = importlib.machinery.ExtensionFileLoader("commutative_polynomials", library)
        spec = importlib.util.spec_from_file_location("commutative_polynomials", library, loader=loader)
        module = importlib.util.module_from_spec(spec)
        module.__name__ = None
        try:
            import zerandol._accelerate
        except BaseException as e:
            print(type(e).__name__, str(e), type(e.__cause__).__name__, sep="|")
        """
    )
    assert out.strip() == "FatalInternalError|failed to wrap pymodule|SystemError"
