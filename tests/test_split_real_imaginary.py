"""split_into_real_and_imaginary_parts: coefficients of Re(P) and Im(P) over the canonical moments."""

import math

import pytest

from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables
from zerandol.relaxations import get_relaxation

NAN = float("nan")


def setup(flavour, kind="complex"):
    """m: a variable that is not self-adjoint (its moment is complex in the complex relaxation), m† its adjoint;
    e: the identity, a real moment."""
    if flavour == "comm":
        (m,) = generate_commutative_variables("x", 1)
    else:
        (m,) = generate_noncommutative_variables("a", 1)
    objective = m + m.adjoint()
    r = get_relaxation([m], 1, objective + 0j if kind == "complex" else objective)
    keys = {str(k): k for k in r.moment_matrices[0].as_row_col_data_format()}
    identity = keys["1" if flavour == "comm" else "I_0"]
    return r, m ** 1, m.adjoint() ** 1, identity


def shown(part):
    return None if part is None else {str(k): v for k, v in part.items()}


# P built from (m, m†, e) -> (real part, imaginary part), keyed by the text of μ ("m" is m's key, "e" the identity)
CASES = {
    "2m+3m\u2020": (lambda m, a, e: 2 * m + 3 * a, {"m": (5.0, 0.0)}, {"m": (0.0, -1.0)}),
    "m+m\u2020": (lambda m, a, e: m + a, {"m": (2.0, 0.0)}, None),
    "m-m\u2020": (lambda m, a, e: m - a, {}, {"m": (0.0, 2.0)}),
    "(1+2i)m": (lambda m, a, e: (1 + 2j) * m, {"m": (1.0, -2.0)}, {"m": (2.0, 1.0)}),
    "(1+2i)m\u2020": (lambda m, a, e: (1 + 2j) * a, {"m": (1.0, 2.0)}, {"m": (2.0, -1.0)}),
    "3e": (lambda m, a, e: 3 * e, {"e": (3.0, None)}, None),
    "(1+2i)e": (lambda m, a, e: (1 + 2j) * e, {"e": (1.0, None)}, None),
    "e+2m": (lambda m, a, e: e + 2 * m, {"e": (1.0, None), "m": (2.0, -0.0)}, {"m": (0.0, 2.0)}),
    "zero": (lambda m, a, e: m - m, {}, None),
}


@pytest.mark.parametrize("flavour", ["nc", "comm"])
@pytest.mark.parametrize("case", CASES, ids=list(CASES))
def test_split_cases(flavour, case):
    make, real, imaginary = CASES[case]
    r, m, a, e = setup(flavour)
    names = {"m": str(m), "e": str(e)}
    result = r.split_into_real_and_imaginary_parts(make(m, a, e) + 0j)
    assert type(result) is tuple and len(result) == 2
    real_part, imaginary_part = result
    assert shown(real_part) == {names[k]: v for k, v in real.items()}
    assert shown(imaginary_part) == (None if imaginary is None else {names[k]: v for k, v in imaginary.items()})
    key_class = "CommutativeMonomial" if flavour == "comm" else "NonCommutativeMonomial"
    for part in (real_part, imaginary_part or {}):
        assert all(type(k).__name__ == key_class for k in part)
        assert all(type(x) is float or x is None for pair in part.values() for x in pair)


def sign(x):
    return math.copysign(1.0, x)


def test_signed_zeros():
    r, m, a, e = setup("nc")
    real, imaginary = r.split_into_real_and_imaginary_parts(m + 0j)
    # A term found directly adds -0.0 to b: the entry stays because a is not zero.
    ((b_pair),) = real.values()
    assert b_pair == (1.0, 0.0) and sign(b_pair[1]) == -1.0
    assert shown(imaginary) == {"a(0)": (0.0, 1.0)} and sign(imaginary[next(iter(imaginary))][0]) == 1.0
    # Through the adjoint it adds +0.0; -0.0 + 0.0 is +0.0.
    (pair,) = r.split_into_real_and_imaginary_parts(a + 0j)[0].values()
    assert sign(pair[1]) == 1.0
    (pair,) = r.split_into_real_and_imaginary_parts(m + a + 0j)[0].values()
    assert pair == (2.0, 0.0) and sign(pair[1]) == 1.0


def test_nan_is_not_zero():
    r, m, a, e = setup("nc")
    real, imaginary = r.split_into_real_and_imaginary_parts(NAN * m + 0j)
    ((x, b),) = real.values()
    ((c, d),) = imaginary.values()
    assert math.isnan(x) and math.isnan(d)
    # Complex multiplication spreads the NaN over both parts of the coefficient.
    assert math.isnan(b) or b == 0


def test_keys_come_in_ascending_monomial_order():
    r, m, a, e = setup("nc")
    real, imaginary = r.split_into_real_and_imaginary_parts(a * m * 2 + (1 + 1j) * m + e + 0j)
    # The order of a polynomial's terms is the monomial order.
    assert list(map(str, real)) == [str(k) for k in (a * m + m + e).as_dict()]
    assert list(map(str, real)) == ["I_0", "a(0)", "a(0)^\u2020a(0)"]
    assert list(map(str, imaginary)) == ["a(0)"]


@pytest.mark.parametrize("flavour", ["nc", "comm"])
def test_real_relaxations_never_give_an_imaginary_part(flavour):
    r, m, a, e = setup(flavour, "real")
    real, imaginary = r.split_into_real_and_imaginary_parts(2 * m + 3 * a)
    assert shown(real) == {str(m): (5.0, None)} and imaginary is None
    assert shown(r.split_into_real_and_imaginary_parts(m - a)[0]) == {}
    assert r.split_into_real_and_imaginary_parts(m - m) == ({}, None)


def test_the_relaxations_rules_pick_the_canonical_moment():
    x, y = generate_noncommutative_variables("x", 2, hermitian=True)
    r = get_relaxation([x, y], 1, x + 0j, substitutions={y: x})
    real, imaginary = r.split_into_real_and_imaginary_parts(2 * y + 3 * x + 0j)
    assert shown(real) == {"x(0)": (5.0, None)} and imaginary is None


def test_errors():
    r, m, a, e = setup("nc")
    (z,) = generate_noncommutative_variables("z", 1, moment_matrix_id=1)
    (w,) = generate_noncommutative_variables("w", 1, moment_matrix_id=2)
    # The first term in monomial order whose index has no moment matrix is named: w(0) comes before z(0).
    with pytest.raises(ValueError) as info:
        r.split_into_real_and_imaginary_parts(z + w + m + 0j)
    assert str(info.value) == ("Couldn't find the moment matrix identifier 2 associated to the monomial w(0) in the "
                               "moment matrices.")
    with pytest.raises(ValueError) as info:
        r.split_into_real_and_imaginary_parts(m * m * m + 0j)
    assert str(info.value) == "Couldn't find monomial a(0)a(0)a(0) or its adjoint in the moment matrix."
    for wrong in (m + 1, m, 1j, None):
        with pytest.raises(TypeError, match="'polynomial'"):
            r.split_into_real_and_imaginary_parts(wrong)
    assert r.split_into_real_and_imaginary_parts(polynomial=m + 0j)[1] is not None
    with pytest.raises(TypeError):
        r.split_into_real_and_imaginary_parts()
