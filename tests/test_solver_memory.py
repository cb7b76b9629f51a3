"""Solver choice by memory: estimates against what the machine has, the
default choice skipping solvers that do not fit, named ones refused."""

import re

import pytest

from problems import example, heisenberg_ring
from zerandol.sdp import SolverError, available_solvers, solve, standard_form
from zerandol.sdp import _solvers
from zerandol.sdp._lmi import reduce
from zerandol.sdp._solvers._memory import GB, ProblemSize, estimate, memory_available


def size_of(relaxation):
    return ProblemSize.of(reduce(standard_form(relaxation)))


@pytest.mark.solver
def test_without_a_problem_the_list_is_every_installed_solver():
    assert available_solvers()[0] == "qics"
    assert available_solvers() == _solvers.available_solvers()


def test_the_machine_reports_its_memory():
    with open("/proc/meminfo") as meminfo:
        total = int(re.search(r"MemTotal:\s+(\d+) kB", meminfo.read()).group(1)) * 1024
    assert 0 < memory_available() <= total


def test_clarabel_on_the_four_site_heisenberg_ring_needs_what_it_was_killed_at():
    # Clarabel was stopped by the kernel at 14 GB on this 91 x 91 complex relaxation
    size = size_of(heisenberg_ring(4, 2))
    assert size.blocks == ((91, True),)
    assert estimate("clarabel", size) >= 14e9
    assert all(estimate(name, size) < 1 * GB for name in ("qics", "sdpa", "dsdp", "cvxopt", "scs"))


@pytest.fixture
def memory(monkeypatch):
    """Pretend the machine has the given number of bytes available."""
    def set_available(bytes_):
        monkeypatch.setattr(_solvers, "memory_available", lambda: bytes_)
    return set_available


@pytest.mark.solver
def test_the_default_choice_skips_a_solver_that_does_not_fit(memory):
    relaxation = example("chsh").projector_form()
    size = size_of(relaxation)
    memory(estimate("qics", size) - 1)
    fitting = available_solvers(relaxation)
    assert "qics" not in fitting and fitting == [s for s in _solvers.available_solvers() if estimate(s, size) < estimate("qics", size)]
    assert solve(relaxation, sense="max").solver == fitting[0]
    assert available_solvers(standard_form(relaxation)) == fitting


def test_a_named_solver_that_does_not_fit_is_refused_with_its_estimate(memory):
    relaxation = example("chsh").projector_form()
    memory(2**20)  # 1 MB: fits none
    needs = estimate("clarabel", size_of(relaxation)) / 2**20
    message = (f"the solver 'clarabel' needs about {needs:.0f} MB for this problem, more than the 1 MB of memory "
               "available; solvers that fit: none")
    with pytest.raises(SolverError, match=f"^{re.escape(message)}$"):
        solve(relaxation, sense="max", solver="clarabel")
    with pytest.raises(SolverError, match=r"^no installed solver fits this problem in the 1 MB of memory available "
                                          r"\(estimated needs: qics \d+ MB, "):
        solve(relaxation, sense="max")
    assert available_solvers(relaxation) == []
