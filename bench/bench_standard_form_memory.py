"""Peak memory of standard_form with many moment constraints: 5 commutative
variables at level 5 (3,003 moment variables) with and without 4,000 moment
inequalities, each in a fresh interpreter (peak RSS from the kernel).

    PYTHONPATH=build/dev/tree python bench/bench_standard_form_memory.py
"""

import subprocess
import sys

BODY = """
import resource, itertools
from zerandol import generate_commutative_variables, get_relaxation
from zerandol.sdp import standard_form
x = generate_commutative_variables("x", 5, real=True)
terms = [a * b for a, b in itertools.combinations_with_replacement(x, 2)] + list(x)
constraints = [terms[i % len(terms)] + 0.5 * terms[(7 * i + 3) % len(terms)] >= -float(1 + i % 5) for i in range({count})]
relaxation = get_relaxation(x, 5, sum(x), moment_constraints=constraints)
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
form = standard_form(relaxation)
assert form.n_variables == 3003 and form.A_ge.shape[0] == {count}
print(before, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def main() -> None:
    for count in (0, 4000):
        before, after = map(int, subprocess.run([sys.executable, "-c", BODY.format(count=count)], capture_output=True,
                                                text=True, check=True).stdout.split())
        print(f"{count:5d} inequalities: peak RSS {after / 1024:6.1f} MB ({before / 1024:.1f} MB before standard_form)")


if __name__ == "__main__":
    main()
