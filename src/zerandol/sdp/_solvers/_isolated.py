"""Running a solver in a child process, for the solvers that can take the
interpreter down or that no signal stops.

SDPA's binding calls exit() when its factorisation fails ("cannot decomp"),
which no check of the data in advance can rule out for every problem, and
neither SDPA nor DSDP looks at signals, so Ctrl-C waited for the end of the
run; SCS catches SIGINT itself and reports an "interrupted" status that an
`except Exception` swallows. Run in a forked child, such a solver can end
only the child: the parent waits on a pipe, where Ctrl-C raises
KeyboardInterrupt at once; the child is then killed and reaped. The child
sends back the Outcome, or the exception it raised, pickled.

The cost is one fork and one pickled Outcome per solve: about 16 ms
(bench/bench_isolation.py, CHSH, against 0.6 ms for the solve itself), which
is small beside the seconds a solve takes where these solvers are used.
Clarabel runs here too: it looks at signals only between iterations, which
took 24 s to see Ctrl-C on I3322 level 3. QICS and CVXOPT stop on Ctrl-C by
themselves and never end the process, so they stay in the interpreter (QICS
is the default solver, so the usual path pays no fork). Where the platform
has no fork, every solver runs in the interpreter.

A thread pool does not survive a fork: the child inherits the pool's
bookkeeping but none of its threads, and waits for them forever. Clarabel
keeps one for the whole process once it has run with several threads (in
the interpreter, through cvxpy say), so it runs in a child only with one
thread, and with more it runs in the interpreter, where Ctrl-C waits for
its next check.
"""

import os
import pickle
import signal
import sys
from collections.abc import Callable

from zerandol.sdp._lmi import LmiForm
from zerandol.sdp._result import SolverError
from zerandol.sdp._solvers._outcome import Outcome

Prepare = Callable[[LmiForm, dict], Callable[[], Outcome]]


def _child(run: Callable[[], Outcome], pipe: int) -> None:
    """The child's whole life: run, send the pickled result, leave without any cleanup of the parent's."""
    status = 0
    try:
        signal.signal(signal.SIGINT, signal.SIG_IGN)  # the parent decides what Ctrl-C ends
        try:
            payload = pickle.dumps((True, run()))
        except BaseException as error:  # noqa: BLE001 - every failure goes back to the parent
            try:
                payload = pickle.dumps((False, error))
            except Exception:  # an exception that does not pickle
                payload = pickle.dumps((False, SolverError(f"{type(error).__name__}: {error}")))
        view = memoryview(payload)
        while view:
            view = view[os.write(pipe, view):]
    except BaseException:  # noqa: BLE001 - nothing may unwind into the parent's code
        status = 1
    finally:
        os._exit(status)


def _read_all(pipe: int) -> bytes:
    chunks = []
    while chunk := os.read(pipe, 1 << 20):
        chunks.append(chunk)
    return b"".join(chunks)


def _ended(name: str, status: int) -> SolverError:
    if os.WIFSIGNALED(status):
        how = f"was killed by signal {os.WTERMSIG(status)}"
    else:
        how = f"exited with status {os.waitstatus_to_exitcode(status)}"
    return SolverError(f"{name} ended its process without an answer (it {how}); the problem is likely badly scaled")


def run_in_child(name: str, run: Callable[[], Outcome]) -> Outcome:
    """run() in a forked child; its Outcome, or the exception it raised, or SolverError if it died."""
    sys.stdout.flush()
    sys.stderr.flush()
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read)
        _child(run, write)
    os.close(write)
    finished = False
    try:
        with os.fdopen(read, "rb", buffering=0) as pipe:
            payload = _read_all(pipe.fileno())
        _, status = os.waitpid(pid, 0)
        finished = True
    finally:
        if not finished:  # Ctrl-C or another error while waiting: stop the child and reap it
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            os.waitpid(pid, 0)
    try:
        ok, value = pickle.loads(payload)
    except Exception:  # nothing, or a part: the child died before it had written all
        raise _ended(name, status) from None
    if not ok:
        raise value
    return value


def isolated(name: str, prepare: Prepare, forks_safely: Callable[[dict], bool] = lambda options: True) -> Prepare:
    """`prepare` whose run function runs in a child process where the platform
    can fork and `forks_safely(options)` holds."""
    if not hasattr(os, "fork"):
        return prepare

    def prepare_isolated(lmi: LmiForm, options: dict) -> Callable[[], Outcome]:
        run = prepare(lmi, options)
        if not forks_safely(options):
            return run
        return lambda: run_in_child(name, run)

    return prepare_isolated
