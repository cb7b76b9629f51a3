"""to_cvxpy: the relaxation as cvxpy objects that users extend."""

import pytest

from problems import TSIRELSON, chsh_complex, example
from zerandol import generate_noncommutative_variables

pytestmark = pytest.mark.solver
cp = pytest.importorskip("cvxpy")

from zerandol.sdp import to_cvxpy  # noqa: E402


@pytest.mark.filterwarnings("ignore:Solution may be inaccurate")  # Clarabel's, still within 1e-6
@pytest.mark.parametrize("build", [lambda: example("chsh").observable_form(), chsh_complex], ids=["real", "complex"])
def test_model_solves_to_the_bound_and_takes_extra_constraints(build):
    model = to_cvxpy(build())
    # one PSD constraint for the moment matrix, one vector equality (the normalisation)
    assert len(model.constraints) == 2
    problem = model.problem("max")
    problem.solve(solver=cp.CLARABEL)
    assert abs(problem.value - TSIRELSON) < 1e-6
    A = generate_noncommutative_variables("A", 2, hermitian=True)
    B = generate_noncommutative_variables("B", 2, hermitian=True)
    # pin <A0 B0> (asked for as <B0 A0>, which the substitutions rewrite) to 0
    correlator = model.moment(B[0] * A[0])
    extra = [correlator == 0] if model.form.is_real else [cp.real(correlator) == 0, cp.imag(correlator) == 0]
    constrained = cp.Problem(cp.Maximize(model.objective), model.constraints + extra)
    constrained.solve(solver=cp.CLARABEL)
    assert constrained.value < TSIRELSON - 0.1
    moments = model.moments()
    key = next(m for m in moments if str(m) == str(A[0] * B[0]))
    assert abs(moments[key]) < 1e-6


def test_moments_before_a_solve_are_refused():
    model = to_cvxpy(example("chsh").projector_form())
    with pytest.raises(ValueError, match="^the problem has not been solved$"):
        model.moments()
