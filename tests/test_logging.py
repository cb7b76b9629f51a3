"""Diagnostics of the native core reaching Python logging.

The bridge probes a logger's enabled level once per target, at the first
record of that target in the process, and keeps it. Whatever another test
did earlier in this process therefore decides which records still arrive.
The tests that depend on that first record run in a fresh interpreter; the
ones that hold in any state run here.
"""

import logging
import textwrap

import helpers
import pytest

POLYNOMIAL_LOGGER = "zerandol.polynomials.polynomial"
MERGE_LOGGER = "zerandol.polynomials.utils.merge_btreemaps"
ZERO_SUM_MESSAGE = "{} was added to a zero polynomial, its moment matrix index has been set to 0."


@pytest.fixture
def attach():
    """Attaches a collecting handler to a logger at a given level; restores both afterwards."""
    undo = []

    def attach_to(name, level):
        logger = logging.getLogger(name)
        handler = helpers.Collect()
        undo.append((logger, handler, logger.level, logger.propagate))
        logger.addHandler(handler)
        logger.setLevel(level)
        logger.propagate = False
        return handler

    yield attach_to
    for logger, handler, level, propagate in undo:
        logger.removeHandler(handler)
        logger.setLevel(level)
        logger.propagate = propagate


def run_fresh(body):
    """Runs `body` in a new interpreter, where no record has been forwarded yet."""
    prelude = helpers.COLLECT_SOURCE + textwrap.dedent(
        """
        from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables

        (A,) = generate_noncommutative_variables("A", 1)
        """
    )
    return helpers.run_fresh(prelude + textwrap.dedent(body))


def test_warning_record_reaches_the_polynomial_logger():
    out = run_fresh(
        """
        logger = logging.getLogger("zerandol.polynomials.polynomial")
        logger.setLevel(logging.WARNING)
        logger.propagate = False
        handler = Collect()
        logger.addHandler(handler)
        (A - A) + 2.5
        (A - A) + (1 - 2j)
        for r in handler.records:
            print(r.name, r.levelno, r.levelname, r.pathname, r.getMessage(), sep="|")
        """
    )
    assert out.splitlines() == [
        f"{POLYNOMIAL_LOGGER}|30|WARNING|src/polynomials/polynomial|{ZERO_SUM_MESSAGE.format('2.5')}",
        f"{POLYNOMIAL_LOGGER}|30|WARNING|src/polynomials/polynomial|{ZERO_SUM_MESSAGE.format('1-2i')}",
    ]


def test_enabled_level_is_kept_from_the_first_record():
    # Raising the logger to ERROR after the first record changes nothing for
    # the bridge: later warnings are still built and handed to `handle`.
    out = run_fresh(
        """
        logger = logging.getLogger("zerandol.polynomials.polynomial")
        logger.setLevel(logging.WARNING)
        logger.propagate = False
        handler = Collect()
        logger.addHandler(handler)
        (A - A) + 2.5
        logger.setLevel(logging.ERROR)
        (A - A) + 3.5
        print([r.getMessage().split()[0] for r in handler.records])
        """
    )
    assert out.strip() == "['2.5', '3.5']"


def test_logger_disabled_at_first_record_stays_silent():
    out = run_fresh(
        """
        logger = logging.getLogger("zerandol.polynomials.polynomial")
        logger.setLevel(logging.ERROR)
        logger.propagate = False
        handler = Collect()
        logger.addHandler(handler)
        (A - A) + 2.5
        logger.setLevel(logging.DEBUG)
        (A - A) + 3.5
        print(len(handler.records))
        """
    )
    assert out.strip() == "0"


def test_records_that_arrive_carry_level_and_message(attach, nc_ops):
    # Holds whatever was cached earlier in this process: a record that gets
    # through is the warning with its exact text, and nothing else comes.
    handler = attach(POLYNOMIAL_LOGGER, logging.DEBUG)
    A = nc_ops[0]
    (A - A) + 2.5
    assert len(handler.records) <= 1
    for record in handler.records:
        assert record.name == POLYNOMIAL_LOGGER
        assert record.levelno == 30
        assert record.getMessage() == ZERO_SUM_MESSAGE.format("2.5")
        assert record.args == ()
        assert record.exc_info is None


def test_no_record_for_a_zero_scalar_or_a_non_zero_polynomial(attach, nc_ops):
    handler = attach(POLYNOMIAL_LOGGER, logging.DEBUG)
    A = nc_ops[0]
    (A - A) + 0.0
    (A - A) + 0j
    A + 2.5
    assert handler.records == []


def test_trace_records_of_merges_never_reach_python(attach, nc_ops):
    handler = attach(MERGE_LOGGER, 1)
    root = attach("", 1)
    A, B, _ = nc_ops
    # Every shared monomial of a sum or difference is a key collision.
    (A + B) + (A + B)
    (A + B) - A
    (2 * A) + (1j * A)
    assert handler.records == []
    assert [r for r in root.records if r.name.startswith("zerandol")] == []


def test_trace_records_of_merges_never_reach_python_in_a_fresh_process():
    out = run_fresh(
        """
        logging.basicConfig(level=1)
        handler = Collect()
        logging.getLogger("zerandol.polynomials.utils.merge_btreemaps").addHandler(handler)
        logging.getLogger("zerandol.polynomials.utils.merge_btreemaps").setLevel(1)
        (A + A) + A
        print(len(handler.records))
        """
    )
    assert out.strip() == "0"
