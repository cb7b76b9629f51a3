"""Hostile inputs at the binding layer: user objects whose callbacks fail in
unusual ways, odd keyword names, a broken logging setup and a module tree
tampered with before import. Each must end in an ordinary Python exception
(or a result), never in a crash, a garbage message or a swallowed error."""

import subprocess
import sys
import textwrap

import pytest

import zerandol._accelerate
from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables


def run_fresh(body):
    """Runs `body` in a new interpreter; returns its stdout."""
    result = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(body)], capture_output=True, text=True, timeout=120
    )
    assert result.returncode == 0, result.stderr
    return result.stdout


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
