"""Long operations stop soon after a signal whose handler raises (Ctrl-C, an
alarm): the call raises the handler's exception instead of finishing. Under
a memory limit a product too large for it raises MemoryError. Either way
the interpreter stays usable.

Each case runs in a fresh interpreter: signal handlers and memory limits
are process-wide. Outside the sanitizer build the child also limits its
address space, so that a long operation that fails to stop ends in
MemoryError instead of taking the machine's memory.
"""

import os

import pytest

from helpers import run_fresh

UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")

PRELUDE = """
import resource, signal, time
from zerandol.polynomials.commutative_polynomials import generate_commutative_variables
from zerandol.polynomials.noncommutative_polynomials import generate_noncommutative_variables

def limit_memory(extra):
    with open("/proc/self/status") as status:
        size = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
    resource.setrlimit(resource.RLIMIT_AS, (size + extra, size + extra))
"""

INTERRUPT = PRELUDE + """
class Alarm(Exception):
    pass

def handler(signum, frame):
    raise ERROR("alarm")

ops = generate_{flavour}_variables("A", {number})
p = sum(ops)
big = p ** {big_power}
mapping = {{m: 1.0 for m in big.as_dict()}}
if {limit}:
    limit_memory(2 << 30)
signal.signal(signal.SIGALRM, handler)

# name, operation, exception raised by the handler; the operations that end
# in reasonable time are first timed without a signal.
for name, operation, ERROR, finishes in [
    ("power", lambda: p ** 8, KeyboardInterrupt, False),
    ("power", lambda: p ** 8, Alarm, False),
    ("product", lambda: big * big, Alarm, False),
    ("change_variables", lambda: big.change_variables(mapping), Alarm, True),
]:
    full = float("inf")
    if finishes:
        start = time.perf_counter()
        operation()
        full = time.perf_counter() - start
    result = None
    start = time.perf_counter()
    signal.setitimer(signal.ITIMER_REAL, 0.02)
    try:
        result = operation()
    except ERROR as e:
        print(name, type(e).__name__, result is None, time.perf_counter() - start, full)
    signal.setitimer(signal.ITIMER_REAL, 0)
print(str((ops[0] + 1) ** 2))
"""


@pytest.mark.parametrize("flavour, number, big_power, square", [
    ("commutative", 30, 5, "1 + 2 * A_(0) + A_(0)^2"),  # big: 278,256 terms
    ("noncommutative", 12, 5, "I + 2 * A(0) + A(0)A(0)"),  # big: 248,832 terms
])
def test_long_operations_stop_at_a_signal(flavour, number, big_power, square):
    script = INTERRUPT.format(flavour=flavour, number=number, big_power=big_power, limit=not UNDER_ASAN)
    out = run_fresh(script).splitlines()
    assert out[-1] == square
    stopped = [line.split() for line in out[:-1]]
    assert [(name, error, interrupted) for name, error, interrupted, _, _ in stopped] == [
        ("power", "KeyboardInterrupt", "True"),
        ("power", "Alarm", "True"),
        ("product", "Alarm", "True"),
        ("change_variables", "Alarm", "True"),
    ]
    # Polls come every few milliseconds after the signal at 0.02 s; the
    # margin is for loaded machines.
    for name, _, _, elapsed, full in stopped:
        assert float(elapsed) < min(2.0, float(full) / 2), name


@pytest.mark.skipif(UNDER_ASAN, reason="the sanitizer's allocator aborts instead of failing an allocation")
@pytest.mark.parametrize("flavour, terms", [("commutative", 4), ("noncommutative", 8)])
def test_product_beyond_a_memory_limit_raises_memory_error(flavour, terms):
    out = run_fresh(
        PRELUDE
        + f"""
ops = generate_{flavour}_variables("A", 200)
q = sum(ops) ** 2  # over 20,000 terms whose square has few coinciding products
limit_memory(256 << 20)
try:
    q * q
except MemoryError:
    print("MemoryError")
print(len(((ops[0] + ops[1]) ** 3).as_dict()))
"""
    )
    assert out.splitlines() == ["MemoryError", str(terms)]
