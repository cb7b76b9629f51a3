"""write_sdpa and read_sdpa: the file holds the reduced problem exactly, and
a solver that reads SDPA files finds the relaxation's bound in it."""

import numpy as np
import pytest

from problems import I3322_LEVEL_2, TSIRELSON, chsh_complex, example
from zerandol import generate_noncommutative_variables, get_relaxation
from zerandol.sdp import read_sdpa, standard_form, write_sdpa
from zerandol.sdp._lmi import reduce

pytestmark = pytest.mark.solver


def constrained():
    """Both kinds of inequality, so the file has a diagonal block as well."""
    (X, Y), one = generate_noncommutative_variables("X", 2, hermitian=True, return_identity=True)
    return get_relaxation([X, Y], 2, X * Y + Y * X + 2, substitutions={X * X: one},
                          operator_constraints=[1 - Y * Y >= 0], moment_constraints=[X - 0.25 >= 0])


@pytest.mark.parametrize("build", [constrained, chsh_complex], ids=["real", "complex"])
@pytest.mark.parametrize("sense", ["min", "max"])
def test_round_trip_gives_back_the_reduced_problem(tmp_path, build, sense):
    form = standard_form(build())
    path = tmp_path / "relaxation.dat-s"
    write_sdpa(form, path, sense=sense)
    problem = read_sdpa(path)
    lmi = reduce(form)
    sign = 1.0 if sense == "min" else -1.0
    assert np.allclose(problem.c, sign * lmi.objective[1:]) and problem.objective_constant == sign * lmi.objective[0]
    blocks = [b.real() for b in lmi.blocks]
    expected = ([(-lmi.linear.shape[0], lmi.linear)] if lmi.linear.shape[0] else []) + [(b.size, b.affine) for b in blocks]
    assert [size for size, _ in problem.blocks] == [size for size, _ in expected]
    for (size, F), (_, affine) in zip(problem.blocks, expected):
        F = F.tocsc()
        if size < 0:  # diagonal block: inequality r sits at (r, r)
            F = F.tocsr()[np.arange(-size) * (-size + 1)]
        constant = -F[:, [0]].toarray()  # the file holds F_0 with the opposite sign
        assert np.allclose(constant, affine[:, [0]].toarray())
        assert np.allclose(F[:, 1:].toarray(), affine[:, 1:].toarray())
    text = path.read_text()
    assert text.startswith('"zerandol relaxation') and "* x1 = " in text


@pytest.mark.filterwarnings("ignore:Python recalculation")  # sdpap's own check of its answer
@pytest.mark.parametrize("build, expected", [
    (lambda: example("i3322").i3322_relaxation(2), I3322_LEVEL_2),
    (chsh_complex, TSIRELSON),
], ids=["i3322-level-2", "chsh-complex"])
def test_sdpa_reads_the_file_and_finds_the_bound(tmp_path, build, expected):
    sdpap = pytest.importorskip("sdpap", reason="SDPA comes with the solve-gpl extra")
    path = tmp_path / "relaxation.dat-s"
    write_sdpa(build(), path, sense="max")
    A, b, c, K, J = sdpap.importsdpa(str(path))
    _, _, info, _, _ = sdpap.solve(A, b, c, K, J, {"print": "no"})
    # the reader flips the file's minimisation into a maximisation of -c'x
    bound = info["primalObj"] - read_sdpa(path).objective_constant
    assert abs(bound - expected) <= 2e-6 * expected
