"""The standard form as cvxpy objects, for problems that add constraints or
objectives of their own around a relaxation.

Each block is one affine expression F @ y reshaped into a matrix, so the
number of cvxpy objects does not grow with the number of positions.
"""

from typing import Any

import cvxpy as cp
import numpy as np

from zerandol.sdp._arguments import sense_sign
from zerandol.sdp._forms import as_standard_form
from zerandol.sdp._standard_form import StandardForm


def _real_and_imaginary(v: np.ndarray, y: cp.Variable) -> cp.Expression:
    if not np.iscomplexobj(v):
        return v @ y
    return v.real @ y + 1j * (v.imag @ y)


class CvxpyModel:
    """A relaxation over the cvxpy variable `y` of its standard form.

    `constraints` holds one PSD constraint per block, the equalities and the
    inequalities; `objective` is the relaxation's objective as a real affine
    expression. Add constraints on `moment(polynomial)` and solve
    `problem(sense)` (or a cvxpy Problem of your own), then read `moments()`.
    """

    def __init__(self, form: StandardForm) -> None:
        self.form = form
        self.y = cp.Variable(form.n_variables, name="y")
        self.constraints: list[cp.Constraint] = []
        for block in form.blocks:
            matrix = cp.reshape(_real_and_imaginary(block.F, self.y), (block.size, block.size), order="C")
            self.constraints.append(matrix >> 0)
        if form.A_eq.shape[0]:
            self.constraints.append(form.A_eq @ self.y == form.b_eq)
        if form.A_ge.shape[0]:
            self.constraints.append(form.A_ge @ self.y >= form.b_ge)
        self.objective: cp.Expression = form.c @ self.y

    def moment(self, polynomial: Any) -> cp.Expression:
        """<polynomial> as an affine expression of y (complex in complex-valued relaxations)."""
        return _real_and_imaginary(self.form.linear_form(polynomial), self.y)

    def problem(self, sense: str = "min") -> cp.Problem:
        goal = cp.Minimize(self.objective) if sense_sign(sense) > 0 else cp.Maximize(self.objective)
        return cp.Problem(goal, self.constraints)

    def moments(self) -> dict:
        """Moment values by canonical monomial from the last solve."""
        if self.y.value is None:
            raise ValueError("the problem has not been solved")
        return self.form.moments(self.y.value)


def to_cvxpy(problem: Any) -> CvxpyModel:
    """The cvxpy model of a relaxation object or of its StandardForm."""
    return CvxpyModel(as_standard_form(problem))
