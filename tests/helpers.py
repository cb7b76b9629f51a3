"""Helpers shared by several test files."""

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
