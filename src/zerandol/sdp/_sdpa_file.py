"""Relaxations as SDPA sparse files (.dat-s), and a reader for such files.

The file holds the reduced problem (equalities solved, see _lmi) as SDPA's
primal  minimise c'x  s.t.  F_1 x_1 + ... + F_m x_m - F_0 positive
semidefinite: one diagonal block of the moment inequalities (if any) first,
then one block per PSD block, complex ones through their real embedding.
Each x_k is one moment variable (the real or imaginary part of a canonical
moment); the comment lines at the top name them and give the constant that
the objective of the relaxation adds to c'x.
"""

import os
import re
import tempfile
from dataclasses import dataclass
from typing import Any

import numpy as np
import scipy.sparse as sparse

from zerandol.sdp._arguments import sense_sign
from zerandol.sdp._lmi import reduce
from zerandol.sdp._forms import as_standard_form
from zerandol.sdp._standard_form import StandardForm

_CONSTANT = "* objective constant: "


def _variable_names(form: StandardForm, free: np.ndarray) -> list[str]:
    names = {}
    for monomial, re_, im in zip(form.monomials, form.real_index.tolist(), form.imag_index.tolist()):
        names[re_] = f"Re <{monomial}>" if im >= 0 else f"<{monomial}>"
        if im >= 0:
            names[im] = f"Im <{monomial}>"
    return [names[int(k)] for k in free]


def _entries(block: int, affine: sparse.spmatrix, size: int, diagonal: bool) -> list[str]:
    coo = affine.tocoo()
    if diagonal:
        i = j = coo.row + 1
        keep = np.ones(len(coo.row), dtype=bool)
    else:
        r, c = np.divmod(coo.row, size)
        keep = r <= c
        i, j = r[keep] + 1, c[keep] + 1
    data = coo.data[keep]
    matrix = coo.col[keep]
    data = np.where(matrix == 0, -data, data)  # F_0 enters with a minus sign
    return [f"{k} {block} {a} {b} {v!r}" for k, a, b, v in zip(matrix.tolist(), i.tolist(), j.tolist(), data.tolist()) if v != 0]


def _comment(text: str) -> str:
    """Text for one comment line: control characters (line breaks among them) escaped."""
    return "".join(ch if ch.isprintable() else ch.encode("unicode_escape").decode("ascii") for ch in text)


def _check_path(path: Any) -> str | bytes:
    """A path or path-like, not a file descriptor or anything else."""
    if isinstance(path, (int, bool)) or not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"path must be a str, bytes or os.PathLike, not {type(path).__name__}")
    return os.fspath(path)


def _replace_atomically(path: str | bytes, text: str) -> None:
    """Write `text` to a temporary file beside `path`, then rename it over `path`: a reader, a full
    disk or Ctrl-C never leaves a partial or empty file under the name."""
    directory = os.path.dirname(os.path.abspath(path))
    descriptor, temporary = tempfile.mkstemp(dir=directory, prefix=".zerandol-", suffix=".tmp")
    try:
        with os.fdopen(descriptor, "w", encoding="utf-8", newline="\n") as file:
            file.write(text)
            file.flush()
            os.fsync(file.fileno())
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def write_sdpa(problem: Any, path: str | os.PathLike, *, sense: str = "min") -> None:
    """Write a relaxation (or its StandardForm) to `path` in the SDPA sparse format.

    The file is written in UTF-8 (moment names in the comments may hold any
    label; control characters are escaped) and replaces `path` only once it
    is complete.
    """
    path = _check_path(path)
    sign = sense_sign(sense)
    form = as_standard_form(problem)
    # the format has no equality constraints
    lmi = reduce(form, eliminate=True)
    if lmi.infeasible_equalities:
        raise ValueError("the equality constraints of the relaxation are inconsistent")
    objective = sign * lmi.objective
    bound = "objective + constant" if sense == "min" else "-(objective + constant)"
    lines = [f'"zerandol relaxation; its optimum is {bound} at the optimum of this file', f"{_CONSTANT}{float(objective[0])!r}"]
    lines += [f"* x{k + 1} = {_comment(name)}" for k, name in enumerate(_variable_names(form, lmi.free))]
    blocks = [b.real() for b in lmi.blocks]
    structure = ([-lmi.linear.shape[0]] if lmi.linear.shape[0] else []) + [b.size for b in blocks]
    lines += [str(lmi.n_free), str(len(structure)), " ".join(map(str, structure))]
    lines.append(" ".join(repr(float(v)) for v in objective[1:]))
    number = 1
    if lmi.linear.shape[0]:
        lines += _entries(number, lmi.linear, 0, diagonal=True)
        number += 1
    for block in blocks:
        lines += _entries(number, block.affine, block.size, diagonal=False)
        number += 1
    _replace_atomically(path, "\n".join(lines) + "\n")


@dataclass(frozen=True, eq=False)
class SdpaProblem:
    """An SDPA sparse file: minimise c @ x  s.t.  sum_k x_k F_k - F_0 PSD per block.

    blocks[b] is (size, F) with F a scipy COO matrix of shape (d * d,
    1 + len(c)), d = abs(size): column k holds the row-major vec of F_k,
    column 0 that of F_0 (COO, so that memory follows the entries in the
    file, not the claimed sizes). A negative size is a diagonal block of d
    rows. objective_constant is the one a file written by write_sdpa names,
    else 0.
    """

    c: np.ndarray
    blocks: list[tuple[int, sparse.coo_matrix]]
    objective_constant: float


_SEPARATORS = re.compile(r"[\s,(){}]+")
_INTEGER = re.compile(r"[+-]?[0-9]+")
_REAL = re.compile(r"[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?")
# A size beyond this cannot be a block any solver takes, and d * d must fit in 64 bits.
MAX_BLOCK_SIZE = 2**31 - 1


class _Tokens:
    """The tokens of the file after its comment lines, each with its line number."""

    def __init__(self, lines: list[str], start: int) -> None:
        self.lines = lines
        self.line = start  # index of the line being read
        self.pending: list[str] = []

    def next(self, what: str) -> tuple[str, int]:
        while not self.pending:
            if self.line >= len(self.lines):
                raise ValueError(f"line {max(1, len(self.lines))}: the file ends before {what}")
            self.pending = [t for t in _SEPARATORS.split(self.lines[self.line]) if t]
            self.pending.reverse()
            self.line += 1
        return self.pending.pop(), self.line

    def end_of_line(self) -> None:
        """The line read last holds nothing more, but for a remark such as "=mdim"."""
        if self.pending and self.pending[-1][0] in '=*"':
            self.pending = []
        if self.pending:
            raise ValueError(f"line {self.line}: unexpected {self.pending[-1]!r}")


def _integer(token: str, line: int, what: str, low: int, high: int) -> int:
    if not _INTEGER.fullmatch(token):
        raise ValueError(f"line {line}: {what} must be an integer, not {token!r}")
    value = int(token)
    if not low <= value <= high:
        raise ValueError(f"line {line}: {what} must be from {low} to {high}, not {value}")
    return value


def _real(token: str, line: int, what: str) -> float:
    if not _REAL.fullmatch(token):
        raise ValueError(f"line {line}: {what} must be a finite decimal number, not {token!r}")
    value = float(token)
    if not np.isfinite(value):
        raise ValueError(f"line {line}: {what} {token!r} is not finite")
    return value


def read_sdpa(path: str | os.PathLike) -> SdpaProblem:
    """Read an SDPA sparse file; ValueError with the line number for anything malformed."""
    path = _check_path(path)
    with open(path, "rb") as file:
        raw = file.read()
    try:
        lines = raw.decode("utf-8").splitlines()
    except UnicodeDecodeError as error:
        line = raw.count(b"\n", 0, error.start) + 1
        raise ValueError(f"line {line}: the file is not UTF-8 text") from None
    constant = 0.0
    start = 0
    while start < len(lines) and (not lines[start].strip() or lines[start][0] in '"*'):
        if lines[start].startswith(_CONSTANT):
            constant = _real(lines[start][len(_CONSTANT):].strip(), start + 1, "the objective constant")
        start += 1
    tokens = _Tokens(lines, start)
    m = _integer(*tokens.next("the number of variables"), "the number of variables", 0, 2**31 - 1)
    tokens.end_of_line()
    count = _integer(*tokens.next("the number of blocks"), "the number of blocks", 1, 2**63 - 1)
    tokens.end_of_line()
    sizes = []
    for _ in range(count):  # each size is a token of the file: memory follows the file
        size = _integer(*tokens.next("the block sizes"), "a block size", -MAX_BLOCK_SIZE, MAX_BLOCK_SIZE)
        if size == 0:
            raise ValueError(f"line {tokens.line}: a block size must not be 0")
        sizes.append(size)
    tokens.end_of_line()
    c = np.array([_real(*tokens.next("the objective vector"), "an objective coefficient") for _ in range(m)])
    tokens.end_of_line()

    matrix, block, row, col, value = [], [], [], [], []
    seen: dict[tuple[int, int, int, int], int] = {}
    for number in range(tokens.line + 1, len(lines) + 1):
        fields = [t for t in _SEPARATORS.split(lines[number - 1]) if t]
        if not fields:
            continue
        if len(fields) != 5:
            raise ValueError(f"line {number}: an entry has 5 fields (matrix, block, row, column, value), not {len(fields)}")
        k = _integer(fields[0], number, "the matrix number", 0, m)
        b = _integer(fields[1], number, "the block number", 1, count)
        d = abs(sizes[b - 1])
        i = _integer(fields[2], number, "the row", 1, d)
        j = _integer(fields[3], number, "the column", 1, d)
        v = _real(fields[4], number, "the value")
        if sizes[b - 1] < 0 and i != j:
            raise ValueError(f"line {number}: block {b} is diagonal, so an entry off its diagonal ({i}, {j}) is not allowed")
        key = (k, b, min(i, j), max(i, j))
        if key in seen:
            raise ValueError(
                f"line {number}: the entry ({i}, {j}) of matrix {k} in block {b} was already given on line {seen[key]}"
            )
        seen[key] = number
        matrix.append(k)
        block.append(b)
        row.append(i - 1)
        col.append(j - 1)
        value.append(v)

    matrix_, block_, row_, col_, value_ = (np.array(x, dtype=t) for x, t in zip(
        (matrix, block, row, col, value), (np.int64, np.int64, np.int64, np.int64, np.float64)))
    order = np.argsort(block_, kind="stable")
    bounds = np.searchsorted(block_[order], np.arange(1, count + 2))
    blocks = []
    for b, size in enumerate(sizes):
        mine = order[bounds[b]:bounds[b + 1]]
        d = abs(size)
        r, s, k, v = row_[mine], col_[mine], matrix_[mine], value_[mine]
        off = r != s
        positions = np.concatenate([r * d + s, (s * d + r)[off]])
        F = sparse.coo_matrix((np.concatenate([v, v[off]]), (positions, np.concatenate([k, k[off]]))), shape=(d * d, m + 1))
        blocks.append((size, F))
    return SdpaProblem(c, blocks, constant)
