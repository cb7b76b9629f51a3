"""Operators of common algebras, with their substitution rules.

Each function returns plain operators and a plain ``dict`` of substitution
rules (pattern monomial -> value), so rule sets can be merged with ``|`` and
extended by hand before they are handed to a relaxation builder:

    X, Y, Z, rules = pauli(4)
    A, rules_a = projective_measurements("A", [3, 3])
    B, rules_b = projective_measurements("B", [3, 3])
    rules = rules_a | rules_b | parties_commute(A, B)

Rule values that are numbers or single monomials (projectors, party
commutations, ``x * x -> 1``) are accepted by ``get_relaxation``; values
with scalar factors or sums (``X * Y -> 1j * Z``, ``P0 * P1 -> 0``,
``a * a† -> 1 - a† * a``) only by ``get_block_relaxation``.
"""

from __future__ import annotations

from collections.abc import Iterable, Sequence

from zerandol.polynomials import generate_noncommutative_variables

__all__ = ["fermions", "parties_commute", "pauli", "projective_measurements"]


def pauli(n_sites: int, *, labels: Sequence[str] = ("X", "Y", "Z"), moment_matrix_id: int = 0):
    """Pauli operators of ``n_sites`` spin-1/2 sites and their rules.

    Returns ``(X, Y, Z, rules)``: three lists of ``n_sites`` hermitian
    operators (``X[k]`` acts on site k) and the rules X·X = Y·Y = Z·Z = 1,
    X·Y = iZ, Y·Z = iX, Z·X = iY and the reversed products with -i, all on
    one site, and operators of different sites commuting (a word's factors
    are ordered by site). The rules hold for any geometry (chain, ring,
    lattice): only the objective says which sites interact.
    """
    n = _count(n_sites, "n_sites")
    if len(labels) != 3 or len(set(labels)) != 3:
        raise ValueError(f"labels must be three distinct names, got {labels!r}")
    x, y, z = (
        generate_noncommutative_variables(label, n, hermitian=True, moment_matrix_id=moment_matrix_id)
        for label in labels
    )
    rules = {}
    for k in range(n):
        for a, b, c in ((x[k], y[k], z[k]), (y[k], z[k], x[k]), (z[k], x[k], y[k])):
            rules[a * a] = 1
            rules[a * b] = 1j * c
            rules[b * a] = -1j * c
    rules |= parties_commute(*([x[k], y[k], z[k]] for k in range(n)))
    return x, y, z, rules


def fermions(n_modes: int, *, label: str = "a", moment_matrix_id: int = 0):
    """Annihilation operators of ``n_modes`` fermionic modes and their rules.

    Returns ``(a, rules)``: ``a[k]`` annihilates mode k (its adjoint
    ``a[k].adjoint()`` creates it), and the canonical anticommutation
    relations as rules towards normal order, in which creation operators
    stand left of annihilation operators and each kind is ordered by mode:

    - a_j a_i = -a_i a_j and a_j† a_i† = -a_i† a_j† for i < j;
    - a_i a_i = a_i† a_i† = 0;
    - a_i a_j† = -a_j† a_i for i != j, and a_i a_i† = 1 - a_i† a_i.
    """
    n = _count(n_modes, "n_modes")
    a = generate_noncommutative_variables(label, n, moment_matrix_id=moment_matrix_id)
    created = [mode.adjoint() for mode in a]
    rules = {}
    for i in range(n):
        rules[a[i] * a[i]] = 0
        rules[created[i] * created[i]] = 0
        rules[a[i] * created[i]] = 1 - created[i] * a[i]
        for j in range(n):
            if i < j:
                rules[a[j] * a[i]] = -(a[i] * a[j])
                rules[created[j] * created[i]] = -(created[i] * created[j])
            if i != j:
                rules[a[i] * created[j]] = -(created[j] * a[i])
    return a, rules


def projective_measurements(
    party: str,
    outcomes_per_setting: Sequence[int],
    *,
    collins_gisin: bool = False,
    moment_matrix_id: int = 0,
):
    """Projectors of one party's measurements and their orthogonality rules.

    ``outcomes_per_setting[s]`` is the number of outcomes of setting s.
    Returns ``(P, rules)``: ``P[s][o]`` is the projector of outcome o of
    setting s (hermitian projectors, so P·P = P needs no rule; indices run
    over all settings in turn), and the rules P[s][o]·P[s][o'] = 0 for
    o != o'. With ``collins_gisin=True`` the last outcome of each setting is
    left out (it is 1 minus the others), as in the Collins-Gisin
    parametrisation; a setting then needs at least two outcomes.
    """
    counts = [_count(c, "an outcome count") for c in outcomes_per_setting]
    if not counts:
        raise ValueError("outcomes_per_setting must name at least one setting")
    if collins_gisin and min(counts) < 2:
        raise ValueError("with collins_gisin=True every setting needs at least two outcomes")
    kept = [c - 1 if collins_gisin else c for c in counts]
    flat = generate_noncommutative_variables(
        party, sum(kept), projector=True, moment_matrix_id=moment_matrix_id
    ) if sum(kept) else []
    projectors, start = [], 0
    for k in kept:
        projectors.append(flat[start : start + k])
        start += k
    rules = {p * q: 0 for setting in projectors for p in setting for q in setting if p is not q}
    return projectors, rules


def parties_commute(*parties: Iterable):
    """Rules by which operators of different parties commute.

    Each party is an iterable of operators, possibly nested (a party's
    settings as lists). For parties p before q, every operator y of q and x
    of p gets the rule y·x -> x·y, so words list the parties in the order
    given. Operators of different parties act on different subsystems, so
    the adjoints of non-hermitian operators are included too.
    """
    groups = [_with_adjoints(_flatten(party)) for party in parties]
    seen: dict[str, int] = {}
    for g, group in enumerate(groups):
        for operator in group:
            if seen.setdefault(repr(operator), g) != g:
                raise ValueError(f"operator {operator!r} belongs to two parties")
    return {y * x: x * y for p, lower in enumerate(groups) for upper in groups[p + 1 :] for x in lower for y in upper}


def _count(value, name: str) -> int:
    if isinstance(value, bool) or not hasattr(value, "__index__"):
        raise TypeError(f"{name} must be an integer, got {type(value).__name__}")
    n = value.__index__()
    if n < 0:
        raise ValueError(f"{name} must not be negative, got {n}")
    return n


def _flatten(party) -> list:
    if hasattr(party, "adjoint") and not isinstance(party, (list, tuple)):
        return [party]
    return [operator for item in party for operator in _flatten(item)]


def _with_adjoints(operators: list) -> list:
    out, seen = [], set()
    for operator in operators:
        for o in (operator, operator.adjoint()):
            if repr(o) not in seen:
                seen.add(repr(o))
                out.append(o)
    return out
