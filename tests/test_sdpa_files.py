"""write_sdpa and read_sdpa: the file holds the reduced problem exactly, and
a solver that reads SDPA files finds the relaxation's bound in it."""

import errno
import os
import re
import tracemalloc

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
    lmi = reduce(form, eliminate=True)
    sign = 1.0 if sense == "min" else -1.0
    assert np.array_equal(problem.c, sign * lmi.objective[1:]) and problem.objective_constant == sign * lmi.objective[0]
    blocks = [b.real() for b in lmi.blocks]
    expected = ([(-lmi.linear.shape[0], lmi.linear)] if lmi.linear.shape[0] else []) + [(b.size, b.affine) for b in blocks]
    assert [size for size, _ in problem.blocks] == [size for size, _ in expected]
    for (size, F), (_, affine) in zip(problem.blocks, expected):
        F = F.tocsc()
        if size < 0:  # diagonal block: inequality r sits at (r, r)
            F = F.tocsr()[np.arange(-size) * (-size + 1)]
        constant = -F[:, [0]].toarray()  # the file holds F_0 with the opposite sign
        assert np.array_equal(constant, affine[:, [0]].toarray())  # exact: repr of floats round-trips
        assert np.array_equal(F[:, 1:].toarray(), affine[:, 1:].toarray())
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


HEAD = "1\n1\n2\n1.0\n"  # one variable, one 2 x 2 block, c = [1]


@pytest.mark.parametrize("text, message", [
    ("", "line 1: the file ends before the number of variables"),
    ('"title\n* a comment\n', "line 2: the file ends before the number of variables"),
    ("2\n1\n2\n1.0\n", "line 4: the file ends before the objective vector"),
    ("1\n2\n2\n", "line 3: the file ends before the block sizes"),
    (HEAD + "0 1 1 1\n", "line 5: an entry has 5 fields (matrix, block, row, column, value), not 4"),
    (HEAD + "0 0 1 1 1.0\n", "line 5: the block number must be from 1 to 1, not 0"),
    (HEAD + "0 -1 1 1 1.0\n", "line 5: the block number must be from 1 to 1, not -1"),
    (HEAD + "0 2 1 1 1.0\n", "line 5: the block number must be from 1 to 1, not 2"),
    (HEAD + "2 1 1 1 1.0\n", "line 5: the matrix number must be from 0 to 1, not 2"),
    (HEAD + "0 1 3 1 1.0\n", "line 5: the row must be from 1 to 2, not 3"),
    (HEAD + "1.9 1 1 1 1.0\n", "line 5: the matrix number must be an integer, not '1.9'"),
    ("2_0\n1\n2\n1.0 1.0\n", "line 1: the number of variables must be an integer, not '2_0'"),
    (HEAD + "0 1 1 1 2_0\n", "line 5: the value must be a finite decimal number, not '2_0'"),
    (HEAD + "0 1 1 1 nan\n", "line 5: the value must be a finite decimal number, not 'nan'"),
    (HEAD + "0 1 1 1 -inf\n", "line 5: the value must be a finite decimal number, not '-inf'"),
    ("1\n1\n2\ninf\n", "line 4: an objective coefficient must be a finite decimal number, not 'inf'"),
    ("1\n1\n-2\n1.0\n0 1 1 2 1.0\n", "line 5: block 1 is diagonal, so an entry off its diagonal (1, 2) is not allowed"),
    (HEAD + "0 1 1 2 1.0\n0 1 2 1 1.0\n", "line 6: the entry (2, 1) of matrix 0 in block 1 was already given on line 5"),
    (HEAD + "1 1 2 2 1.0\n\n1 1 2 2 3.0\n", "line 7: the entry (2, 2) of matrix 1 in block 1 was already given on line 5"),
    ("1\n1\n0\n1.0\n", "line 3: a block size must not be 0"),
    ("1\n1\n2 3\n1.0\n", "line 3: unexpected '3'"),
], ids=["empty", "comments-only", "truncated-objective", "truncated-sizes", "truncated-entry", "block-0",
        "negative-block", "block-past-count", "matrix-past-count", "row-past-size", "float-for-integer",
        "underscore-integer", "underscore-value", "nan", "inf", "inf-objective", "off-diagonal-in-diagonal-block",
        "both-triangles", "twice", "size-0", "extra-size"])
def test_malformed_files_are_refused_with_the_line(tmp_path, text, message):
    path = tmp_path / "bad.dat-s"
    path.write_text(text)
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        read_sdpa(path)


def test_a_file_that_is_not_text_is_refused_with_the_line(tmp_path):
    path = tmp_path / "binary.dat-s"
    path.write_bytes(b"1\n1\n\xff\xfe\n")
    with pytest.raises(ValueError, match="^line 3: the file is not UTF-8 text$"):
        read_sdpa(path)


def test_the_header_remarks_of_common_files_are_read(tmp_path):
    path = tmp_path / "remarks.dat-s"
    path.write_text('"a title\n1 =mdim\n2 =nblocks\n{2, -1}\n{1.5}\n1 1 1 2 0.5\n0 2 1 1 -1e-3\n')
    problem = read_sdpa(path)
    assert problem.c.tolist() == [1.5] and [size for size, _ in problem.blocks] == [2, -1]
    assert problem.blocks[0][1].toarray()[:, 1].tolist() == [0.0, 0.5, 0.5, 0.0]
    assert problem.blocks[1][1].toarray().tolist() == [[-1e-3, 0.0]]


def test_memory_follows_the_file_not_the_claimed_sizes(tmp_path):
    # 20,000 blocks and 10,000 variables in 85 KB, and a block claiming 2**31 - 1 rows
    m, count = 10_000, 20_000
    lines = [str(m), str(count), " ".join(["1"] * (count - 1) + [str(2**31 - 1)]), " ".join(["0"] * m)]
    lines += [f"0 {b} 1 1 1" for b in range(1, 2001)] + [f"{m} {count} {2**31 - 1} {2**31 - 1} 2.5"]
    path = tmp_path / "many-blocks.dat-s"
    path.write_text("\n".join(lines) + "\n")
    tracemalloc.start()
    try:
        problem = read_sdpa(path)
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert len(problem.blocks) == count and problem.blocks[-1][1].nnz == 1
    assert peak < 100 * 2**20, peak


def plain_operators():
    """Non-hermitian operators (names with a dagger) and labels that need UTF-8 or escaping."""
    (a,) = generate_noncommutative_variables("α", 1, hermitian=True)
    (b,) = generate_noncommutative_variables("\n", 1)
    (c,) = generate_noncommutative_variables("\r", 1, hermitian=True)
    return get_relaxation([a, b, c], 1, a + b * b.adjoint() + c)


def test_any_label_writes_a_file_that_reads_back(tmp_path):
    path = tmp_path / "labels.dat-s"
    write_sdpa(plain_operators(), path)
    text = path.read_text(encoding="utf-8")
    assert "α(0)" in text and "\\n(0)^†" in text and "\\r(0)" in text
    assert all(line.startswith(("*", '"')) for line in text.splitlines()[:2])
    assert len(read_sdpa(path).c) == reduce(standard_form(plain_operators()), eliminate=True).n_free


@pytest.mark.parametrize("failure", [OSError(errno.ENOSPC, "No space left on device"), KeyboardInterrupt()],
                         ids=["disk-full", "ctrl-c"])
def test_a_failed_write_keeps_the_old_file(tmp_path, monkeypatch, failure):
    path = tmp_path / "kept.dat-s"
    path.write_text("the old file\n")

    def fail(descriptor):
        raise failure

    monkeypatch.setattr(os, "fsync", fail)
    with pytest.raises(type(failure)):
        write_sdpa(constrained(), path)
    assert path.read_text() == "the old file\n" and os.listdir(tmp_path) == ["kept.dat-s"]


@pytest.mark.parametrize("path", [1, 1.5, None], ids=["descriptor", "float", "none"])
def test_only_paths_are_taken(path):
    with pytest.raises(TypeError, match=f"^path must be a str, bytes or os.PathLike, not {type(path).__name__}$"):
        write_sdpa(constrained(), path)
    with pytest.raises(TypeError, match=f"^path must be a str, bytes or os.PathLike, not {type(path).__name__}$"):
        read_sdpa(path)
    os.fstat(1)  # the descriptor is still open
