"""The rule dictionaries of zerandol.algebras against explicit matrices.

Every rule must hold between the matrices of its two sides (Pauli matrices
as tensor products, Jordan-Wigner fermions, projectors onto random
orthonormal bases), and for the Pauli and fermion algebras the words no
rule applies to must be a basis of the full matrix algebra, so the rules
are also complete.
"""

import itertools
import re

import numpy as np
import pytest

from zerandol.algebras import fermions, parties_commute, pauli, projective_measurements

FACTOR = re.compile(r"([A-Za-z_]\w*)\((\d+)\)(\^†)?")


def factors(monomial):
    """The (label, index, adjointed) factors of a word, read from its text."""
    return [(label, int(index), bool(dagger)) for label, index, dagger in FACTOR.findall(str(monomial))]


def word_matrix(word, matrices, dim):
    out = np.eye(dim, dtype=complex)
    for factor in word:
        out = out @ matrices[factor]
    return out


def value_matrix(value, matrices, dim):
    """A rule value (number, operator, monomial or polynomial) as a matrix."""
    if isinstance(value, (int, float, complex)):
        return value * np.eye(dim)
    if hasattr(value, "as_dict"):
        return sum((c * word_matrix(factors(m), matrices, dim) for m, c in value.as_dict().items()),
                   np.zeros((dim, dim), dtype=complex))
    return word_matrix(factors(value), matrices, dim)


def check_rules(rules, matrices, dim):
    assert rules
    for pattern, value in rules.items():
        left = word_matrix(factors(pattern), matrices, dim)
        np.testing.assert_allclose(left, value_matrix(value, matrices, dim), atol=1e-12, err_msg=str(pattern))


def check_complete(rules, letters, matrices, dim):
    """Words without a rule's pattern, up to the length that reaches every
    basis element, are exactly dim² linearly independent matrices."""
    patterns = [tuple(factors(p)) for p in rules]
    irreducible = []
    for length in range(0, 2 * int(np.log2(dim)) + 1):
        for word in itertools.product(letters, repeat=length):
            if not any(word[i : i + len(p)] == p for p in patterns for i in range(len(word) - len(p) + 1)):
                irreducible.append(word)
    assert len(irreducible) == dim * dim
    stacked = np.array([word_matrix(w, matrices, dim).ravel() for w in irreducible])
    assert np.linalg.matrix_rank(stacked) == dim * dim


SIGMA = {
    "X": np.array([[0, 1], [1, 0]], dtype=complex),
    "Y": np.array([[0, -1j], [1j, 0]]),
    "Z": np.array([[1, 0], [0, -1]], dtype=complex),
}


def on_site(single, site, n):
    return np.kron(np.kron(np.eye(2**site), single), np.eye(2 ** (n - site - 1)))


@pytest.mark.parametrize("n", [1, 2, 3])
def test_pauli_rules_hold_for_pauli_matrices(n):
    x, y, z, rules = pauli(n)
    assert len(x) == len(y) == len(z) == n
    matrices = {(label, k, False): on_site(SIGMA[label], k, n) for label in "XYZ" for k in range(n)}
    check_rules(rules, matrices, 2**n)
    if n <= 2:
        check_complete(rules, sorted(matrices), matrices, 2**n)


def jordan_wigner(n):
    lower = np.array([[0, 1], [0, 0]], dtype=complex)  # |0><1|: empties the mode
    out = {}
    for k in range(n):
        a = np.eye(1)
        for site in range(n):
            a = np.kron(a, SIGMA["Z"] if site < k else lower if site == k else np.eye(2))
        out[("a", k, False)] = a
        out[("a", k, True)] = a.conj().T
    return out


@pytest.mark.parametrize("n", [1, 2, 3])
def test_fermion_rules_hold_for_jordan_wigner_matrices(n):
    a, rules = fermions(n)
    assert len(a) == n
    matrices = jordan_wigner(n)
    check_rules(rules, matrices, 2**n)
    if n <= 2:
        check_complete(rules, sorted(matrices), matrices, 2**n)


def random_projectors(counts, rng):
    """Per setting, rank-one projectors onto a random orthonormal basis."""
    out = []
    for count in counts:
        q, _ = np.linalg.qr(rng.normal(size=(count, count)) + 1j * rng.normal(size=(count, count)))
        out.append([np.outer(q[:, o], q[:, o].conj()) for o in range(count)])
    return out


@pytest.mark.parametrize("collins_gisin", [False, True], ids=["all outcomes", "collins-gisin"])
def test_projective_measurement_rules_hold_for_projectors(collins_gisin):
    counts = [3, 3]
    projectors, rules = projective_measurements("A", counts, collins_gisin=collins_gisin)
    kept = [c - 1 if collins_gisin else c for c in counts]
    assert [len(setting) for setting in projectors] == kept
    # Orthogonality within a setting only: each ordered pair of distinct kept outcomes.
    assert len(rules) == sum(k * (k - 1) for k in kept)
    # The two settings act on two tensor factors, so only the rules tie them.
    rng = np.random.default_rng(7)
    local = random_projectors(counts, rng)
    matrices, index = {}, 0
    for s, setting in enumerate(projectors):
        for o in range(len(setting)):
            single = local[s][o]
            matrices[("A", index, False)] = np.kron(single, np.eye(3)) if s == 0 else np.kron(np.eye(3), single)
            index += 1
    check_rules(rules, matrices, 9)


def test_parties_commute_orders_words_by_party_and_includes_adjoints():
    x, y, _, _ = pauli(1, labels=("U", "V", "W"))
    a, _ = fermions(1, label="f")
    rules = parties_commute(x, [y], a)
    texts = {str(p): str(v) for p, v in rules.items()}
    assert texts["V(0)U(0)"] == "U(0)V(0)"
    # a non-hermitian operator brings its adjoint
    assert texts["f(0)U(0)"] == "U(0)f(0)"
    assert texts["f(0)^†V(0)"] == "V(0)f(0)^†"
    assert len(rules) == 1 * 1 + 1 * 2 + 1 * 2
    rng = np.random.default_rng(3)
    herm = lambda: (lambda m: m + m.conj().T)(rng.normal(size=(2, 2)) + 1j * rng.normal(size=(2, 2)))
    f = rng.normal(size=(2, 2)) + 1j * rng.normal(size=(2, 2))
    matrices = {
        ("U", 0, False): np.kron(np.kron(herm(), np.eye(2)), np.eye(2)),
        ("V", 0, False): np.kron(np.kron(np.eye(2), herm()), np.eye(2)),
        ("f", 0, False): np.kron(np.eye(4), f),
        ("f", 0, True): np.kron(np.eye(4), f.conj().T),
    }
    check_rules(rules, matrices, 8)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: pauli(-1), ValueError, "n_sites must not be negative"),
        (lambda: pauli(1.5), TypeError, "n_sites must be an integer"),
        (lambda: pauli(2, labels=("X", "X", "Z")), ValueError, "three distinct names"),
        (lambda: fermions(True), TypeError, "n_modes must be an integer"),
        (lambda: projective_measurements("A", []), ValueError, "at least one setting"),
        (lambda: projective_measurements("A", [3, 1], collins_gisin=True), ValueError, "at least two outcomes"),
        (lambda: parties_commute(pauli(1)[0], pauli(1)[0]), ValueError, "belongs to two parties"),
    ],
    ids=["negative sites", "fractional sites", "repeated labels", "bool modes", "no settings",
         "collins-gisin one outcome", "operator in two parties"],
)
def test_bad_arguments_are_refused(call, error, message):
    with pytest.raises(error, match=message):
        call()


def heisenberg_ring(n):
    x, y, z, rules = pauli(n)
    h = sum(x[k] * x[(k + 1) % n] + y[k] * y[(k + 1) % n] + z[k] * z[(k + 1) % n] for k in range(n))
    matrices = {(label, k, False): on_site(SIGMA[label], k, n) for label in "XYZ" for k in range(n)}
    exact = float(np.linalg.eigvalsh(value_matrix(h, matrices, 2**n))[0])
    return x + y + z, 2, h, rules, None, exact


def free_fermion_ring(n):
    a, rules = fermions(n)
    c = [mode.adjoint() for mode in a]
    h = -sum(c[i] * a[(i + 1) % n] + c[(i + 1) % n] * a[i] for i in range(n))
    # Single-particle energies -2 cos(2 pi k / n); the ground state fills the negative ones.
    energies = -2 * np.cos(2 * np.pi * np.arange(n) / n)
    return a, 1, h, rules, None, float(energies[energies < 0].sum())


def cglmp3_at_1_plus_ab():
    A, rules_a = projective_measurements("A", [3, 3], collins_gisin=True)
    B, rules_b = projective_measurements("B", [3, 3], collins_gisin=True)

    def outcome(P, o):
        return P[o] if o < 2 else 1 - P[0] - P[1]

    def probability(x, y, shift):
        return sum(outcome(A[x], a) * outcome(B[y], b) for a in range(3) for b in range(3) if (a - b - shift) % 3 == 0)

    cglmp = (
        probability(0, 0, 0) + probability(1, 0, -1) + probability(1, 1, 0) + probability(0, 1, 0)
        - probability(0, 0, -1) - probability(1, 0, 0) - probability(1, 1, -1) - probability(0, 1, 1)
    )
    a = [p for setting in A for p in setting]
    b = [p for setting in B for p in setting]
    extra = [x * y for x in a for y in b]
    # The quantum maximum 1 + sqrt(11/3), reached at this level; minimised as its negative.
    return a + b, 1, -cglmp, rules_a | rules_b | parties_commute(A, B), extra, -(1 + np.sqrt(11 / 3))


@pytest.mark.solver
@pytest.mark.parametrize(
    "problem",
    [lambda: heisenberg_ring(4), lambda: free_fermion_ring(4), cglmp3_at_1_plus_ab],
    ids=["heisenberg ring of 4, level 2", "free fermions on a ring of 4, level 1", "cglmp d=3 at 1+AB"],
)
def test_rule_sets_give_exact_bounds(problem):
    from zerandol import get_block_relaxation, solve

    variables, level, objective, rules, extra, expected = problem()
    relaxation = get_block_relaxation(variables, level, objective, substitutions=rules, extra_monomials=extra)
    assert solve(relaxation).value == pytest.approx(expected, abs=1e-5)
