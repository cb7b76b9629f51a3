"""Optimisers from a flat moment matrix: atoms (commutative) or a GNS model (noncommutative).

Both start from the moment matrix M of the result, indexed by the
relaxation's generating words u_a (M_ab = <u_a* u_b>), and its numerical rank
(eigenvalues above tolerance times the largest).

Noncommutative: M is flat when the words of degree below the top one already
have the rank of M. Then M = W^H W with W of that rank, the columns w_a of W
are the vectors u_a(X) xi of a model, those of the lower words span them
all, and each operator is fixed by X_i w_a = w_{x_i u_a} on the lower words
(least squares). The state is xi = w_I.

Commutative: M is flat when the rank of M_s equals that of M_{s-d} for the
largest such s (d: half the largest constraint degree, at least 1). With
M_s = V V^T, the column echelon form U of V (identity on r pivot monomials
b_j of low degree) gives the multiplication matrices N_i[j] = U[x_i b_j];
their common eigenvectors (from the Schur form of a random combination)
give the points, and the moments the weights.

Every model is then evaluated directly: the objective, the constraints and
(noncommutative) the substitution rules on all products of two operators.
The residuals say how well it holds; nothing is returned as a minimiser
from a matrix that is not flat.
"""

import itertools
from dataclasses import dataclass, field
from typing import Any

import numpy as np
import scipy.linalg

from zerandol.sdp._threads import limited_threads


@dataclass(frozen=True)
class Atom:
    """One point of a commutative minimiser: values of the operators, its weight, the objective there."""

    point: dict
    weight: float
    objective: float
    residuals: dict[str, float]  # "objective": |f(point) - bound|; "inequalities", "equalities": the largest violation


@dataclass(frozen=True)
class Minimizers:
    """What result.minimizers() found.

    flat says whether the moment matrix was flat (rank its rank); when it is
    not, reason says so and nothing else is filled in. Commutative: atoms.
    Noncommutative: operators (generating operator -> matrix) and state (the
    vector xi with <p> = xi^H p(X) xi). residuals gathers the checks of the
    whole model: "objective" (|value of the model - bound|), "rules" (the
    largest entry of x_i x_j - rewrite(x_i x_j) over all pairs),
    "equalities", "inequalities" (operator constraints), "moment equalities",
    "weights" (|sum - 1| plus negative weights) and "moments" (the largest
    error of the atoms' moment matrix, relative to the largest moment), as
    they apply.
    """

    flat: bool
    rank: int
    reason: str | None = None
    atoms: list[Atom] = field(default_factory=list)
    operators: dict | None = field(default=None, repr=False)
    state: Any = field(default=None, repr=False)
    residuals: dict[str, float] = field(default_factory=dict)


def _rank(M: np.ndarray, tolerance: float) -> int:
    values = np.linalg.eigvalsh(M)
    return int((values > tolerance * max(values[-1], 1e-300)).sum())


class _Words:
    """Letter sequences of monomials, found by multiplying the generating operators."""

    def __init__(self, identity: Any, letters: list, commutative: bool) -> None:
        self.letters = letters
        self.commutative = commutative
        self.found = {identity: ()}
        self.frontier = [(identity, ())]
        self.degree = 0

    def of(self, monomial: Any) -> tuple:
        while monomial not in self.found:
            if self.degree > len(monomial):
                raise ValueError(f"the monomial {monomial} is not a product of the generating operators")
            grown = []
            for word, letters in self.frontier:
                for i, letter in enumerate(self.letters):
                    if self.commutative and letters and i > letters[0]:
                        continue  # one order of the letters is enough
                    product = letter * word
                    if product not in self.found:
                        self.found[product] = (i, *letters)
                        grown.append((product, (i, *letters)))
            self.frontier = grown
            self.degree += 1
        return self.found[monomial]


def _terms(polynomial: Any) -> dict:
    return polynomial.as_dict() if hasattr(polynomial, "as_dict") else {polynomial: 1.0}


def _setting(result: Any) -> tuple:
    form = result.form
    relaxation = form.variables.relaxation
    moments = [k for k, b in enumerate(form.blocks) if b.kind == "moment"]
    # A block relaxation lists its blocks, 1 x 1 ones included (the standard form keeps those as rows).
    listed = [b for b in getattr(relaxation, "blocks", []) if b.kind == "moment"]
    count = len(listed) if hasattr(relaxation, "blocks") else len(moments)
    if count != 1 or len(moments) != 1:
        # A sparse relaxation's blocks each give a model of their own words; nothing here glues
        # them into one model of all the operators.
        raise ValueError(
            f"minimisers are extracted from relaxations with one moment matrix, and this one has {count} "
            "moment blocks (correlative cliques or term-sparsity blocks); extract them from the dense relaxation"
        )
    block = form.blocks[moments[0]]
    M = (block.F @ result.y).reshape(block.size, block.size)
    M = (M + M.conj().T) / 2
    basis = listed[0].generating_set if listed else relaxation.generating_sets[block.moment_matrix_id]
    return relaxation, M, list(basis)


def _constraints(relaxation: Any) -> tuple[list, list]:
    """The operator equalities and inequalities: by index, or from a block relaxation's blocks."""
    if hasattr(relaxation, "blocks"):
        return ([b.constraint for b in relaxation.blocks if b.kind == "equality"],
                [b.constraint for b in relaxation.blocks if b.kind == "localising"])
    return ([p for group in relaxation.equalities.values() for p in group],
            [p for group in relaxation.inequalities.values() for p in group])


def minimizers(result: Any, tolerance: float = 1e-6) -> Minimizers:
    """The minimisers of a result (see Minimizers)."""
    if result.value is None:
        raise ValueError(f"a result with status {result.status!r} has no moments to extract minimisers from")
    if result.form is None:
        raise ValueError("this result carries no problem data; solve again with zerandol.sdp.solve")
    if not (isinstance(tolerance, float | int) and 0 < tolerance < 1):
        raise ValueError(f"tolerance must be a number between 0 and 1, not {tolerance!r}")
    relaxation, M, basis = _setting(result)
    extract = _atoms if type(basis[0]).__name__.startswith("Commutative") else _gns
    with limited_threads(1):  # small dense factorisations: BLAS threads only cost (see sdp/_threads.py)
        return extract(result, relaxation, M, basis, tolerance)


def _evaluate(words: _Words, polynomial: Any, matrices: list[np.ndarray], identity: np.ndarray) -> np.ndarray:
    total = np.zeros_like(identity)
    for monomial, coefficient in _terms(polynomial).items():
        product = identity
        for i in words.of(monomial):
            product = product @ matrices[i] if product.ndim == 2 else product * matrices[i]
        total = total + coefficient * product
    return total


def _constraint_residuals(relaxation: Any, evaluate: Any, hermitian_min: Any) -> dict[str, float]:
    residuals = {}
    equalities, inequalities = _constraints(relaxation)
    if equalities:
        residuals["equalities"] = max(float(np.abs(evaluate(p)).max()) for p in equalities)
    if inequalities:
        residuals["inequalities"] = max(max(0.0, -hermitian_min(evaluate(p))) for p in inequalities)
    return residuals


def _gns(result: Any, relaxation: Any, M: np.ndarray, basis: list, tolerance: float) -> Minimizers:
    degrees = np.array([len(u) for u in basis])
    top = degrees.max()
    lower = np.flatnonzero(degrees < top)
    rank = _rank(M, tolerance)
    lower_rank = _rank(M[np.ix_(lower, lower)], tolerance) if len(lower) else 0
    if rank != lower_rank:
        reason = f"the moment matrix is not flat: rank {rank}, {lower_rank} on the words of degree below {top}"
        return Minimizers(False, rank, reason)
    values, vectors = np.linalg.eigh(M)
    keep = values > tolerance * values[-1]
    W = np.sqrt(values[keep])[:, None] * vectors[:, keep].conj().T  # M = W^H W
    index = {u: a for a, u in enumerate(basis)}
    letters = [a for a in range(len(basis)) if degrees[a] == 1]
    operators = []
    for i in letters:
        targets = []
        for a in lower:
            column = np.zeros(W.shape[0], dtype=W.dtype)
            for monomial, coefficient in _terms(relaxation.rewrite(basis[i] * basis[a])).items():
                if monomial not in index:
                    return Minimizers(True, rank, f"{basis[i] * basis[a]} is outside the moment matrix")
                column = column + coefficient * W[:, index[monomial]]
            targets.append(column)
        operators.append(np.column_stack(targets) @ np.linalg.pinv(W[:, lower]))
    identity_word = basis[int(np.flatnonzero(degrees == 0)[0])]
    state = W[:, index[identity_word]]
    words = _Words(identity_word, [basis[i] for i in letters], commutative=False)
    eye = np.eye(W.shape[0], dtype=operators[0].dtype if operators else float)

    def expectation(polynomial: Any) -> complex:
        return complex(state.conj() @ _evaluate(words, polynomial, operators, eye) @ state)

    residuals = {"objective": abs(expectation(relaxation.objective).real - result.value)}
    rules = 0.0
    for (i, x), (j, y) in itertools.product(enumerate(letters), repeat=2):
        product = basis[x] * basis[y]
        rules = max(rules, float(np.abs(_evaluate(words, product, operators, eye)
                                        - _evaluate(words, relaxation.rewrite(product), operators, eye)).max()))
    residuals["rules"] = rules
    residuals.update(_constraint_residuals(
        relaxation, lambda p: _evaluate(words, p, operators, eye),
        lambda A: float(np.linalg.eigvalsh((A + A.conj().T) / 2)[0]),
    ))
    if relaxation.moment_equalities:
        residuals["moment equalities"] = max(abs(expectation(p) - v) for p, v in relaxation.moment_equalities)
    named = {basis[i]: X for i, X in zip(letters, operators)}
    return Minimizers(True, rank, None, [], named, state, residuals)


def _atoms(result: Any, relaxation: Any, M: np.ndarray, basis: list, tolerance: float) -> Minimizers:
    if not relaxation.is_real or np.iscomplexobj(M):
        return Minimizers(False, 0, "atoms are extracted for real commutative relaxations only")
    degrees = np.array([len(u) for u in basis])
    constraints = [p for group in _constraints(relaxation) for p in group]
    constraint_degrees = [p.degree() for p in constraints]
    half = max([1] + [(d + 1) // 2 for d in constraint_degrees])
    ranks = {s: _rank(M[np.ix_(degrees <= s, degrees <= s)], tolerance) for s in range(degrees.max() + 1)}
    flat = [s for s in range(degrees.max(), half - 1, -1) if ranks[s] == ranks[s - half]]
    if not flat:
        return Minimizers(False, ranks[degrees.max()], "the moment matrix is not flat: ranks "
                          + ", ".join(f"{ranks[s]} at degree {s}" for s in sorted(ranks)))
    s = flat[0]
    rank = ranks[s]
    inside = np.flatnonzero(degrees <= s)
    order = inside[np.argsort(degrees[inside], kind="stable")]
    values, vectors = np.linalg.eigh(M[np.ix_(order, order)])
    V = vectors[:, -rank:] * np.sqrt(values[-rank:])
    # Greedy pivots in order of degree: the rows of V that are independent of those before.
    pivots, Q = [], np.zeros((rank, 0))
    scale = np.abs(V).max()
    for row in range(len(order)):
        rest = V[row] - Q @ (Q.T @ V[row])
        if np.linalg.norm(rest) > np.sqrt(tolerance) * scale and len(pivots) < rank:
            pivots.append(row)
            Q = np.column_stack([Q, rest / np.linalg.norm(rest)])
    U = V @ np.linalg.inv(V[pivots])
    index = {basis[a]: row for row, a in enumerate(order)}
    letters = [a for a in range(len(basis)) if degrees[a] == 1]
    multiplications = []
    for x in letters:
        rows = []
        for p in pivots:
            row = np.zeros(rank)
            for monomial, coefficient in _terms(relaxation.rewrite(basis[x] * basis[order[p]])).items():
                if monomial not in index:
                    return Minimizers(True, rank, f"{monomial} is outside the flat part of the moment matrix")
                row = row + coefficient * U[index[monomial]]
            rows.append(row)
        multiplications.append(np.array(rows))
    weights_of_letters = np.random.default_rng(0).dirichlet(np.ones(len(letters)))
    _, Q = scipy.linalg.schur(sum(w * N for w, N in zip(weights_of_letters, multiplications)), output="real")
    points = np.array([[q @ N @ q for N in multiplications] for q in Q.T])  # atom x operator
    identity_word = basis[int(np.flatnonzero(degrees == 0)[0])]
    words = _Words(identity_word, [basis[a] for a in letters], commutative=True)

    def at(polynomial: Any, point: np.ndarray) -> float:
        return float(_evaluate(words, polynomial, list(point), np.ones(())).real)

    evaluation = np.array([[at(basis[a], point) for point in points] for a in order])
    weights = np.linalg.lstsq(evaluation, M[order, order[0]], rcond=None)[0]
    atoms = []
    for point, weight in zip(points, weights):
        residuals = {"objective": abs(at(relaxation.objective, point) - result.value)}
        residuals.update(_constraint_residuals(relaxation, lambda p: at(p, point), float))
        named = {basis[a]: float(v) for a, v in zip(letters, point)}
        atoms.append(Atom(named, float(weight), at(relaxation.objective, point), residuals))
    E = evaluation
    reproduced = (E * weights) @ E.T
    residuals = {
        "weights": abs(float(weights.sum()) - 1) + float(np.maximum(-weights, 0).sum()),
        "moments": float(np.abs(reproduced - M[np.ix_(order, order)]).max()) / max(1.0, float(np.abs(M).max())),
    }
    return Minimizers(True, rank, None, atoms, None, None, residuals)
