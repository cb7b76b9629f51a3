"""The cost of running a solver in a child process (zerandol.sdp._solvers._isolated):
the same Clarabel run on the CHSH relaxation in the interpreter and in a forked
child, interleaved, wall time per solve.

    PYTHONPATH=build/dev/tree python bench/bench_isolation.py
"""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))

from problems import example  # noqa: E402

from zerandol.sdp import standard_form  # noqa: E402
from zerandol.sdp._lmi import reduce  # noqa: E402
from zerandol.sdp._solvers import _conic, _isolated  # noqa: E402

ROUNDS, RUNS = 3, 20


def main() -> None:
    lmi = reduce(standard_form(example("chsh").projector_form()))
    run = _conic.prepare_clarabel(lmi, {})
    best = {"in-process": float("inf"), "child": float("inf")}
    for _ in range(ROUNDS):
        for label, call in (("in-process", run), ("child", lambda: _isolated.run_in_child("Clarabel", run))):
            started = time.perf_counter()
            for _ in range(RUNS):
                call()
            best[label] = min(best[label], (time.perf_counter() - started) / RUNS)
    for label, seconds in best.items():
        print(f"{label:10s} {seconds * 1e3:7.2f} ms per solve")
    print(f"child - in-process: {(best['child'] - best['in-process']) * 1e3:.2f} ms")


if __name__ == "__main__":
    main()
