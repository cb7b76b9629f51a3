"""The arguments of `solve`, checked before any work: sense, solver, threads
and the solver's options (names, and types where a solver would fail late or
obscurely on a bad one)."""

import inspect
import numbers
import operator
from typing import Any

from zerandol.sdp._result import SolverError
from zerandol.sdp._solvers import SOLVERS, choose
from zerandol.sdp._solvers import _installed as installed

# More threads than this is a mistake, not a machine; BLAS libraries take a C int.
MAX_THREADS = 1024

# Options that the solver's call ignores silently, or reads under another name, when unknown.
_CVXOPT_OPTIONS = {"show_progress", "maxiters", "abstol", "reltol", "feastol", "refinement", "kktsolver"}
_DSDP_OPTIONS = {"DSDP_Monitor", "DSDP_MaxIts", "DSDP_GapTolerance"}
# SCS refuses unknown ones, but only once it runs, after the build.
_SCS_OPTIONS = {
    "normalize", "scale", "adaptive_scale", "rho_x", "max_iters", "eps_abs", "eps_rel", "eps_infeas", "alpha",
    "time_limit_secs", "verbose", "acceleration_lookback", "acceleration_interval", "warm_start",
    "write_data_filename", "log_csv_filename", "use_indirect", "gpu", "mkl",
}


def _known_options(solver: str) -> dict[str, Any]:
    """Option name -> its default (None when unknown) for the named, installed solver."""
    if solver == "cvxopt":
        return dict.fromkeys(_CVXOPT_OPTIONS)
    if solver == "dsdp":
        return dict.fromkeys(_DSDP_OPTIONS)
    if solver == "clarabel":
        import clarabel

        settings = clarabel.DefaultSettings()
        return {name: getattr(settings, name) for name in dir(settings) if not name.startswith("_") and name != "default"}
    if solver == "qics":
        import qics

        return {name: None for name in inspect.signature(qics.Solver).parameters if name != "model"}
    if solver == "sdpa":
        from sdpap import param

        return dict(param({}))
    return dict.fromkeys(_SCS_OPTIONS)


def _check_option(solver: str, name: str, value: Any, default: Any) -> None:
    if isinstance(default, bool):
        if not isinstance(value, bool):
            raise TypeError(f"the option {name!r} of {solver!r} must be a bool, not {type(value).__name__}")
    elif isinstance(default, int):
        if isinstance(value, bool) or not isinstance(value, numbers.Integral):
            raise TypeError(f"the option {name!r} of {solver!r} must be an int, not {type(value).__name__}")
        if not 0 <= value < 2**32:
            raise ValueError(f"the option {name!r} of {solver!r} must be an int from 0 to 2**32 - 1, not {value}")
    elif isinstance(default, float):
        if isinstance(value, bool) or not isinstance(value, numbers.Real):
            raise TypeError(f"the option {name!r} of {solver!r} must be a number, not {type(value).__name__}")


def sense_sign(sense: Any) -> float:
    """1.0 for "min", -1.0 for "max" (the sign that makes the objective one to minimise); ValueError otherwise."""
    if isinstance(sense, str) and sense in ("min", "max"):
        return 1.0 if sense == "min" else -1.0
    raise ValueError(f"sense must be 'min' or 'max', not {sense!r}")


def check_arguments(sense: Any, solver: Any, threads: Any = 1, options: dict | None = None) -> str:
    """The solver to use, after refusing a bad sense, solver, threads or option before any work."""
    sense_sign(sense)
    if solver is not None:
        if not isinstance(solver, str):
            raise TypeError(f"solver must be a str or None, not {type(solver).__name__}")
        if solver not in SOLVERS:
            raise ValueError(f"unknown solver {solver!r}; the solvers are {', '.join(SOLVERS)}")
        if not installed(SOLVERS[solver].module):
            raise SolverError(
                f"the solver {solver!r} is not installed; install it with: pip install {SOLVERS[solver].package}"
            )
    if isinstance(threads, bool):
        raise TypeError("threads must be an int, not bool")
    try:
        threads = operator.index(threads)
    except TypeError:
        raise TypeError(f"threads must be an int, not {type(threads).__name__}") from None
    if not 1 <= threads <= MAX_THREADS:
        raise ValueError(f"threads must be from 1 to {MAX_THREADS}, not {threads}")
    name = solver or choose()
    known = _known_options(name)
    for key, value in (options or {}).items():
        if key not in known:
            raise ValueError(f"unknown option {key!r} for the solver {name!r}; its options are {', '.join(sorted(known))}")
        _check_option(name, key, value, known.get(key))
    return name
