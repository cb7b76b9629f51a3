"""Helpers shared by several test files."""

import inspect
import logging
import subprocess
import sys
import textwrap


def run_fresh(body, timeout=120):
    """Runs `body` (dedented) in a new interpreter; returns its stdout."""
    result = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(body)], capture_output=True, text=True, timeout=timeout
    )
    assert result.returncode == 0, result.stderr
    return result.stdout


def terms(p, indexed=False):
    """A polynomial's terms in order: (monomial text, coefficient) pairs, or
    (monomial text, moment-matrix index, coefficient) triples when `indexed`."""
    if indexed:
        return [(str(k), k.moment_matrix_id, v) for k, v in p.as_dict().items()]
    return [(str(k), v) for k, v in p.as_dict().items()]


def term_map(p, indexed=False):
    """The same as a dict keyed by monomial text, or by (text, index) when `indexed`."""
    if indexed:
        return {(text, index): v for text, index, v in terms(p, indexed=True)}
    return dict(terms(p))


class Collect(logging.Handler):
    """Keeps every record it is given (from `level` on), or what `keep` makes of it."""

    def __init__(self, keep=None, level=logging.NOTSET):
        super().__init__(level=level)
        self.keep = keep
        self.records = []

    def emit(self, record):
        self.records.append(record if self.keep is None else self.keep(record))


# The same handler for scripts run in a fresh interpreter, which do not
# import this module: put this text at the top of the script.
COLLECT_SOURCE = "import logging\n\n\n" + inspect.getsource(Collect) + "\n\n"
