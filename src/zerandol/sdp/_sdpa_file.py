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
from dataclasses import dataclass
from typing import Any

import numpy as np
import scipy.sparse as sparse

from zerandol.sdp._lmi import reduce
from zerandol.sdp._standard_form import StandardForm, standard_form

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


def write_sdpa(problem: Any, path: str | os.PathLike, *, sense: str = "min") -> None:
    """Write a relaxation (or its StandardForm) to `path` in the SDPA sparse format."""
    if sense not in ("min", "max"):
        raise ValueError(f"sense must be 'min' or 'max', not {sense!r}")
    form = problem if isinstance(problem, StandardForm) else standard_form(problem)
    lmi = reduce(form)
    if lmi.infeasible_equalities:
        raise ValueError("the equality constraints of the relaxation are inconsistent")
    sign = 1.0 if sense == "min" else -1.0
    objective = sign * lmi.objective
    bound = "objective + constant" if sense == "min" else "-(objective + constant)"
    lines = [f'"zerandol relaxation; its optimum is {bound} at the optimum of this file', f"{_CONSTANT}{float(objective[0])!r}"]
    lines += [f"* x{k + 1} = {name}" for k, name in enumerate(_variable_names(form, lmi.free))]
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
    with open(path, "w", encoding="ascii") as file:
        file.write("\n".join(lines) + "\n")


@dataclass(frozen=True, eq=False)
class SdpaProblem:
    """An SDPA sparse file: minimise c @ x  s.t.  sum_k x_k F_k - F_0 PSD per block.

    blocks[b] is (size, F) with F of shape (size * size, 1 + len(c)): column
    k holds the row-major vec of F_k, column 0 that of F_0. A negative size
    is a diagonal block of abs(size) rows. objective_constant is the one a
    file written by write_sdpa names, else 0.
    """

    c: np.ndarray
    blocks: list[tuple[int, sparse.csc_matrix]]
    objective_constant: float


def _numbers(text: str) -> list[str]:
    return [t for t in re.split(r"[\s,(){}]+", text) if t]


def read_sdpa(path: str | os.PathLike) -> SdpaProblem:
    """Read an SDPA sparse file."""
    with open(path, encoding="ascii") as file:
        lines = file.read().splitlines()
    constant = 0.0
    start = 0
    while start < len(lines) and (not lines[start].strip() or lines[start][0] in '"*'):
        if lines[start].startswith(_CONSTANT):
            constant = float(lines[start][len(_CONSTANT):])
        start += 1
    tokens = iter(_numbers(" ".join(lines[start:])))
    m = int(next(tokens))
    count = int(next(tokens))
    sizes = [int(next(tokens)) for _ in range(count)]
    c = np.array([float(next(tokens)) for _ in range(m)])
    rest = np.array(list(tokens), dtype=np.float64).reshape(-1, 5)
    matrix, block, i, j = (rest[:, k].astype(np.int64) for k in range(4))
    value = rest[:, 4]
    blocks = []
    for b, size in enumerate(sizes, start=1):
        mine = block == b
        d = abs(size)
        r, col, k, v = i[mine] - 1, j[mine] - 1, matrix[mine], value[mine]
        off = r != col
        rows = np.concatenate([r * d + col, (col * d + r)[off]])
        F = sparse.csc_matrix((np.concatenate([v, v[off]]), (rows, np.concatenate([k, k[off]]))), shape=(d * d, m + 1))
        blocks.append((size, F))
    return SdpaProblem(c, blocks, constant)
