"""as_arrays: the bulk export of moment and localising matrices agrees with
the triplet export, for both flavours and both coefficient kinds."""

import numpy as np
import pytest

from zerandol import generate_commutative_variables, generate_noncommutative_variables, get_relaxation


def noncommutative(kind):
    # plain operators: complex moments in complex relaxations; a localising
    # matrix with coefficients other than 1 from each kind of constraint
    a, b = generate_noncommutative_variables("a", 2)
    objective = a * b + b.adjoint() * a.adjoint()
    constraints = [2 - a.adjoint() * a >= 0, (1 + 2j if kind == "complex" else 3) * a + b.adjoint() == 0]
    if kind == "complex":
        objective = objective * (1 + 0j)
    return get_relaxation([a, b], 2, objective, operator_constraints=constraints)


def commutative(kind):
    (x, y) = generate_commutative_variables("x", 2)
    objective = x * y.adjoint() + y * x.adjoint()
    return get_relaxation([x, y], 2, objective * (1 + 0j) if kind == "complex" else objective,
                          operator_constraints=[1 - x * x.adjoint() >= 0, x - 0.5 * y.adjoint() == 0])


def matrices(relaxation):
    yield from relaxation.moment_matrices.values()
    for group in (relaxation.localising_moment_matrices_inequalities, relaxation.localising_moment_matrices_equalities):
        for matrices_of_index in group.values():
            yield from matrices_of_index


def triplets_from_arrays(matrix, is_real):
    keys, complex_, bounds, rows, cols, data = matrix.as_arrays()
    complex_, bounds, rows, cols = (np.asarray(a) for a in (complex_, bounds, rows, cols))
    assert (complex_.dtype, bounds.dtype, rows.dtype, cols.dtype) == (np.uint8, np.uint64, np.uint32, np.uint32)
    if data is None:
        values = [1.0 if is_real else 1 + 0j] * len(rows)
    else:
        values = np.asarray(data) if is_real else np.asarray(data).view(np.complex128)
        values = values.tolist()
    assert len(bounds) == 2 * len(keys) + 1 and bounds[-1] == len(rows) == len(cols) == len(values)

    def part(begin, end):
        return (rows[begin:end].tolist(), cols[begin:end].tolist(), values[begin:end])

    return {
        key: (part(bounds[2 * e], bounds[2 * e + 1]), part(bounds[2 * e + 1], bounds[2 * e + 2]) if complex_[e] else None)
        for e, key in enumerate(keys)
    }, [key for key in keys]


@pytest.mark.parametrize("kind", ["real", "complex"])
@pytest.mark.parametrize("build", [noncommutative, commutative])
def test_arrays_hold_exactly_the_triplets(build, kind):
    relaxation = build(kind)
    exported = list(matrices(relaxation))
    assert len(exported) == 3  # moment matrix, one localising matrix of each kind
    for matrix in exported:
        expected = matrix.as_row_col_data_format()
        actual, keys = triplets_from_arrays(matrix, relaxation.is_real)
        assert [str(k) for k in keys] == [str(k) for k in expected]
        assert [actual[k] for k in keys] == list(expected.values())


def test_moment_matrices_export_no_coefficients_and_localising_matrices_do():
    relaxation = noncommutative("real")
    assert relaxation.moment_matrices[0].as_arrays()[5] is None
    data = relaxation.localising_moment_matrices_inequalities[0][0].as_arrays()[5]
    assert data is not None and 2.0 in np.asarray(data).tolist()


def test_arrays_outlive_the_relaxation_and_its_matrix():
    x, y = generate_noncommutative_variables("x", 2, hermitian=True)
    arrays = get_relaxation([x, y], 3, x * y + y * x).moment_matrices[0].as_arrays()
    rows = np.asarray(arrays[3])  # a copy owned by the memoryview, not a view of the freed record
    assert rows.max() == 14 and len(arrays[0]) == len(np.asarray(arrays[1]))
