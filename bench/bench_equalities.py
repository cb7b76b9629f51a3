"""Operator equalities at scale: preparing the solver input against the solve.

Workload: the Heisenberg ring of N sites at level 2 with the Pauli algebra
stated as complex operator equalities (tests/problems.py, heisenberg_ring),
so that the localising matrices of the equalities give thousands of
equality rows on the moments. Per N and solver, CPU times (process_time,
which a busy machine inflates less than wall time) of:

- build: get_relaxation;
- form: standard_form (export, sparse assembly, data checks);
- input: the equalities handled as that solver needs them (zerandol.sdp._lmi:
  "auto" is what `solve` does, "rows" keeps a basis of the rows, "eliminate"
  eliminates them) and the solver's own input;
- solve: the solver's run alone (after a warm-up solve of the ring of 3
  sites in each mode, which imports the solver and compiles what it
  compiles on first use);

and the ratio (form + input) / solve, whose target is at most 0.2. Solvers
that run in a child process (see _isolated.py) show no solve CPU time here.

Run:  PYTHONPATH=build/dev/tree python bench/bench_equalities.py [--sites 4 6] [--solvers qics ...] [--modes auto rows]
"""

from __future__ import annotations

import argparse
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests"))

from problems import heisenberg_ground_energy, heisenberg_ring  # noqa: E402

from zerandol.sdp import standard_form  # noqa: E402
from zerandol.sdp._lmi import reduce  # noqa: E402
from zerandol.sdp._solve import prepare_run  # noqa: E402
from zerandol.sdp._solvers import SOLVERS  # noqa: E402
from zerandol.sdp._threads import limited_threads  # noqa: E402

MODES = {"auto": None, "rows": False, "eliminate": True}


def cpu(action):
    start = time.process_time()
    result = action()
    return time.process_time() - start, result


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sites", type=int, nargs="+", default=[4, 6])
    parser.add_argument("--solvers", nargs="+", default=["qics"])
    parser.add_argument("--modes", nargs="+", default=["auto"], choices=list(MODES))
    args = parser.parse_args()

    def prepare(form, name, mode):
        if mode == "auto":
            return prepare_run(form, name, {})
        lmi = reduce(form, eliminate=MODES[mode])
        return lmi, SOLVERS[name].prepare(lmi, {})

    warm_up = standard_form(heisenberg_ring(3, 2))
    for name in args.solvers:
        for mode in args.modes:
            with limited_threads(1):
                prepare(warm_up, name, mode)[1]()
    print(f"{'N':>3} {'solver':>8} {'mode':>9} {'build':>7} {'form':>7} {'input':>7} {'solve':>8} {'prep/solve':>10}  "
          "free moments, equality rows, bound (exact)")
    for n in args.sites:
        build, relaxation = cpu(lambda: heisenberg_ring(n, 2))
        exact = heisenberg_ground_energy(n)
        for name in args.solvers:
            for mode in args.modes:
                form_time, form = cpu(lambda: standard_form(relaxation))
                with limited_threads(1):
                    input_time, (lmi, run) = cpu(lambda: prepare(form, name, mode))
                    solve_time, outcome = cpu(run)
                value = float(form.c @ (lmi.y_map @ [1.0, *outcome.z])) if outcome.z is not None else float("nan")
                ratio = (form_time + input_time) / solve_time if solve_time else float("nan")
                print(
                    f"{n:>3} {name:>8} {mode:>9} {build:7.2f} {form_time:7.2f} {input_time:7.2f} {solve_time:8.2f} "
                    f"{ratio:10.3f}  {lmi.n_free}, {lmi.equalities.shape[0]}, {value:.6f} ({exact:.6f}) [{outcome.status}]",
                    flush=True,
                )


if __name__ == "__main__":
    main()
