"""CPU time of standard_form: the I3322 relaxation at level 5 (one large
moment matrix, a short objective) and 5 commutative variables at level 5
(3,003 moment variables) with 4,000 moment inequalities of two terms each,
where the lookup of each constraint's moments is what costs, made by
get_relaxation and by get_block_relaxation. Minimum CPU time (process_time)
over --repeat calls.

Run:  PYTHONPATH=build/dev/tree python bench/bench_standard_form.py [--repeat 5]
"""

from __future__ import annotations

import argparse
import itertools
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "examples"))

from i3322 import i3322_relaxation  # noqa: E402

from zerandol import generate_commutative_variables, get_block_relaxation, get_relaxation  # noqa: E402
from zerandol.sdp import standard_form  # noqa: E402


def many_inequalities(count: int = 4000, build=get_relaxation):
    x = generate_commutative_variables("x", 5, real=True)
    terms = [a * b for a, b in itertools.combinations_with_replacement(x, 2)] + list(x)
    constraints = [terms[i % len(terms)] + 0.5 * terms[(7 * i + 3) % len(terms)] >= -float(1 + i % 5) for i in range(count)]
    return build(x, 5, sum(x), moment_constraints=constraints)


def best_cpu(action, repeat: int) -> float:
    times = []
    for _ in range(repeat):
        start = time.process_time()
        action()
        times.append(time.process_time() - start)
    return min(times)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    cases = (
        ("I3322 level 5", i3322_relaxation(5)),
        ("4,000 moment inequalities", many_inequalities()),
        ("4,000 moment inequalities, block relaxation", many_inequalities(build=get_block_relaxation)),
    )
    for name, relaxation in cases:
        print(f"{name}: standard_form {best_cpu(lambda: standard_form(relaxation), args.repeat) * 1e3:.1f} ms CPU")


if __name__ == "__main__":
    main()
