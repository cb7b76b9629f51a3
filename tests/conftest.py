import pytest

from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables


@pytest.fixture
def nc_ops():
    """A(0), A(1), A(2): plain (non-hermitian) noncommutative operators of moment-matrix index 0."""
    return generate_noncommutative_variables("A", 3)
