"""Moment-matrix objects: subscription, membership, canonical forms, the triplet export, size, and the classes."""

import gc
import inspect

import pytest

from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables
from zerandol.relaxations import get_relaxation


def xy_matrix(kind):
    """Hermitian x, y at level 1; rows and columns are I, x, y. The complex objective makes the complex variant."""
    x, y = generate_noncommutative_variables("x", 2, hermitian=True)
    objective = x * y + y * x
    r = get_relaxation([x, y], 1, objective + 0j if kind == "complex" else objective)
    return x, y, r.moment_matrices[0]


def texts(canonical):
    monomial, found_as_adjoint, real = canonical
    return str(monomial), found_as_adjoint, real


ONE = {"real": 1.0, "complex": 1 + 0j}

# key builder -> triplet in the real and in the complex relaxation (None: KeyError)
SUBSCRIPTIONS = {
    "xy": (lambda x, y: x * y, ([1, 2], [2, 1], 2), ([1], [2], 1)),
    "yx": (lambda x, y: y * x, ([1, 2], [2, 1], 2), ([2], [1], 1)),
    "operator": (lambda x, y: x, ([0, 1], [1, 0], 2), ([0, 1], [1, 0], 2)),
    "square": (lambda x, y: x * x, ([1], [1], 1), ([1], [1], 1)),
    "identity-from-1": (lambda x, y: 1, ([0], [0], 1), ([0], [0], 1)),
    "identity-from-True": (lambda x, y: True, ([0], [0], 1), ([0], [0], 1)),
}


@pytest.mark.parametrize("kind", ["real", "complex"])
@pytest.mark.parametrize("case", SUBSCRIPTIONS, ids=list(SUBSCRIPTIONS))
def test_subscription_lists_the_positions_of_the_monomials_own_moment(kind, case):
    make, real, complex_ = SUBSCRIPTIONS[case]
    x, y, m = xy_matrix(kind)
    rows, cols, count = real if kind == "real" else complex_
    triplet = m[make(x, y)]
    assert type(triplet) is tuple
    assert triplet == (rows, cols, [ONE[kind]] * count)
    assert all(type(v) is type(ONE[kind]) for v in triplet[2])
    assert all(type(i) is int for i in triplet[0] + triplet[1])


def test_subscription_of_a_commutative_matrix():
    x, y = generate_commutative_variables("x", 2, real=True)
    m = get_relaxation([x, y], 1, x * y).moment_matrices[0]
    # x·y and y·x are one monomial; their positions are (1, 2) and (2, 1).
    assert m[x * y] == m[y * x] == ([1, 2], [2, 1], [1.0, 1.0])
    assert m[x] == ([0, 1], [1, 0], [1.0, 1.0])


@pytest.mark.parametrize("kind", ["real", "complex"])
def test_missing_monomial_raises_key_error(kind):
    x, y, m = xy_matrix(kind)
    (z,) = generate_noncommutative_variables("z", 1, hermitian=True, moment_matrix_id=1)
    for key, text in [(x * x * y, "x(0)x(0)x(1)"), (z, "z(0)"), (y * x * y, "x(1)x(0)x(1)")]:
        with pytest.raises(KeyError) as info:
            m[key]
        assert info.value.args == (f"Couldn't find monomial {text} in the moment matrix.",)


@pytest.mark.parametrize("key", [3.5, 2, "x", None, 1j], ids=["3.5", "2", "str", "None", "complex"])
def test_unconvertible_key_raises_on_subscription_and_is_not_contained(key):
    _, _, m = xy_matrix("real")
    with pytest.raises(TypeError, match="^Couldn't convert to NonCommutativeMonomial$"):
        m[key]
    assert (key in m) is False


def test_keys_of_the_other_flavour_do_not_convert():
    _, _, m = xy_matrix("complex")
    (c,) = generate_commutative_variables("x", 1)
    with pytest.raises(TypeError, match="^Couldn't convert to NonCommutativeMonomial$"):
        m[c]
    assert (c in m) is False


@pytest.mark.parametrize("kind", ["real", "complex"])
def test_membership_is_true_exactly_when_subscription_gives_a_triplet(kind):
    x, y, m = xy_matrix(kind)
    (z,) = generate_noncommutative_variables("z", 1, hermitian=True, moment_matrix_id=1)
    keys = {"x": x, "y": y, "xy": x * y, "yx": y * x, "xx": x * x, "1": 1, "xxy": x * x * y, "yxy": y * x * y,
            "z": z, "3.5": 3.5}
    expected_in = {"x", "y", "xy", "yx", "xx", "1"}
    for name, key in keys.items():
        try:
            m[key]
            gives_triplet = True
        except (KeyError, TypeError):
            gives_triplet = False
        assert (key in m) is gives_triplet is (name in expected_in), name


# (argument, canonical text, found as adjoint, real) in the real and complex relaxation
CANONICAL = {
    "xy": (lambda x, y: x * y, ("x(0)x(1)", False, True), ("x(0)x(1)", False, False)),
    "yx": (lambda x, y: y * x, ("x(0)x(1)", True, True), ("x(0)x(1)", True, False)),
    "x": (lambda x, y: x ** 1, ("x(0)", False, True), ("x(0)", False, True)),
    "yy": (lambda x, y: y * y, ("x(1)x(1)", False, True), ("x(1)x(1)", False, True)),
}


@pytest.mark.parametrize("kind", ["real", "complex"])
@pytest.mark.parametrize("case", CANONICAL, ids=list(CANONICAL))
def test_get_canonical(kind, case):
    make, real, complex_ = CANONICAL[case]
    x, y, m = xy_matrix(kind)
    result = m.get_canonical(make(x, y))
    assert type(result) is tuple and len(result) == 3
    assert type(result[0]).__name__ == "NonCommutativeMonomial"
    assert texts(result) == (real if kind == "real" else complex_)
    assert texts(m.get_canonical(monomial=make(x, y))) == texts(result)


def test_get_canonical_errors():
    x, y, m = xy_matrix("complex")
    with pytest.raises(ValueError) as info:
        m.get_canonical(x * y * y)
    assert str(info.value) == "Couldn't find monomial x(0)x(1)x(1) or its adjoint in the moment matrix."
    # Only monomial objects: no coercion of operators, polynomials or numbers.
    for wrong in (x, x * y + 1, 1, None):
        with pytest.raises(TypeError, match="'monomial'"):
            m.get_canonical(wrong)
    with pytest.raises(TypeError):
        m.get_canonical()
    with pytest.raises(TypeError):
        m.get_canonical(x * y, x * y)


def test_moment_matrix_lookups_take_the_adjoint_plainly():
    """The relaxation's substitution rules play no part in the moment matrix's own lookups."""
    x, y = generate_noncommutative_variables("x", 2, hermitian=True)
    m = get_relaxation([x, y], 1, x, substitutions={y: x}).moment_matrices[0]
    assert [str(k) for k in m.as_row_col_data_format()] == ["I_0", "x(0)", "x(0)x(0)"]
    with pytest.raises(ValueError, match=r"^Couldn't find monomial x\(1\) or its adjoint in the moment matrix\.$"):
        m.get_canonical(y ** 1)
    assert y not in m


def export(m):
    return {str(k): v for k, v in m.as_row_col_data_format().items()}


def test_as_row_col_data_format_complex():
    x, y, m = xy_matrix("complex")
    one = 1 + 0j
    assert export(m) == {
        "I_0": (([0], [0], [one]), None),
        "x(0)": (([0, 1], [1, 0], [one, one]), None),
        "x(0)x(0)": (([1], [1], [one]), None),
        "x(0)x(1)": (([1], [2], [one]), ([2], [1], [one])),
        "x(1)": (([0, 2], [2, 0], [one, one]), None),
        "x(1)x(1)": (([2], [2], [one]), None),
    }
    data = m.as_row_col_data_format()
    assert all(type(k).__name__ == "NonCommutativeMonomial" for k in data)
    assert all(type(v) is complex for (positions, adjoint) in data.values() for v in positions[2])


def test_as_row_col_data_format_real_and_fresh():
    x, y, m = xy_matrix("real")
    first = m.as_row_col_data_format()
    assert export(m)["x(0)x(1)"] == (([1, 2], [2, 1], [1.0, 1.0]), None)
    # Every position of the square is listed exactly once.
    positions = [(r, c) for (rows, cols, _), _ in first.values() for r, c in zip(rows, cols)]
    assert sorted(positions) == [(r, c) for r in range(3) for c in range(3)]
    # Each call builds new lists: changing one export leaves the next intact.
    next(iter(first.values()))[0][0].append(99)
    assert export(m)["I_0"] == (([0], [0], [1.0]), None)
    assert m.as_row_col_data_format() is not first


def test_export_of_a_larger_matrix():
    ops = generate_noncommutative_variables("A", 3, hermitian=True)
    m = get_relaxation(ops, 3, ops[0] * ops[1] + ops[1] * ops[0]).moment_matrices[0]
    data = m.as_row_col_data_format()
    keys = [str(k) for k in data]
    # Ascending monomial order, which is also the order of a polynomial's terms.
    assert keys == [str(k) for k in sum((1.0 * k for k in data), 0.0).as_dict()]
    assert sum(len(positions[0]) for positions, _ in data.values()) == m.size ** 2
    for key, (positions, adjoint) in data.items():
        assert adjoint is None
        assert m[key] == positions
        assert list(zip(positions[0], positions[1])) == sorted(zip(positions[0], positions[1]))


# (level, constraint builder, expected size of the localising matrix)
LOCALISING_SIZES = {
    "degree-2-level-1": (1, lambda x, y: x * y + y * x, 1),
    "degree-1-level-1": (1, lambda x, y: x + 0.0, 1),
    "degree-2-level-2": (2, lambda x, y: x * y + y * x, 3),
    "constant-level-1": (1, lambda x, y: x - x + 2.0, 3),
}


@pytest.mark.parametrize("case", LOCALISING_SIZES, ids=list(LOCALISING_SIZES))
def test_localising_matrix_size(case):
    level, make, size = LOCALISING_SIZES[case]
    x, y = generate_noncommutative_variables("x", 2, hermitian=True)
    r = get_relaxation([x, y], level, x, operator_constraints=[make(x, y) >= 0])
    (local,) = r.localising_moment_matrices_inequalities[0]
    assert type(local).__name__ == "RealValuedNonCommutativeMomentMatrix"
    assert local.size == size


def test_localising_matrix_reads_accumulated_coefficients():
    x, y = generate_noncommutative_variables("x", 2, hermitian=True)
    r = get_relaxation([x, y], 1, x, operator_constraints=[2 * x * y + 3 * y * x >= 0])
    (local,) = r.localising_moment_matrices_inequalities[0]
    # Level 0: one position holding both terms under the shared real moment.
    assert local.size == 1
    assert local[x * y] == local[y * x] == ([0], [0], [5.0])
    assert export(local) == {"x(0)x(1)": (([0], [0], [5.0]), None)}


def test_objects_outlive_their_relaxation():
    x, y = generate_noncommutative_variables("x", 2, hermitian=True)
    r = get_relaxation([x, y], 1, x * y + y * x + 0j)
    m = r.moment_matrices[0]
    other = r.moment_matrices[0]
    assert m is not other
    del r
    gc.collect()
    assert m.size == 3 and m[y * x] == ([2], [1], [1 + 0j]) == other[y * x]


VARIANTS = {
    "RealValuedCommutativeMomentMatrix": ("comm", False),
    "ComplexValuedCommutativeMomentMatrix": ("comm", True),
    "RealValuedNonCommutativeMomentMatrix": ("nc", False),
    "ComplexValuedNonCommutativeMomentMatrix": ("nc", True),
}


@pytest.mark.parametrize("name", VARIANTS)
def test_classes(name):
    flavour, complex_ = VARIANTS[name]
    if flavour == "comm":
        (x,) = generate_commutative_variables("x", 1, real=True)
    else:
        (x,) = generate_noncommutative_variables("x", 1, hermitian=True)
    m = get_relaxation([x], 1, x + 0j if complex_ else x).moment_matrices[0]
    cls = type(m)
    assert cls.__name__ == name and cls.__module__ == "zerandol.relaxations"
    import zerandol.relaxations as public

    assert getattr(public, name) is cls
    assert cls.__doc__ is None
    assert cls.get_canonical.__doc__ is None
    assert cls.get_canonical.__text_signature__ == "($self, monomial)"
    assert cls.as_row_col_data_format.__text_signature__ == "($self)"
    assert cls.as_row_col_data_format.__doc__ is None
    assert str(inspect.signature(cls.get_canonical)) == "(self, /, monomial)"
    assert m.size == 2
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    with pytest.raises(AttributeError):
        m.size = 3
    with pytest.raises(TypeError):
        len(m)
    with pytest.raises(TypeError):
        iter(m)
    with pytest.raises(TypeError):
        m[x] = ([0], [0], [1.0])
