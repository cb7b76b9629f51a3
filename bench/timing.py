"""Timing shared by the benchmarks: the minimum over samples of a call."""

from __future__ import annotations

import gc
import time


def best_time(fn, samples, min_sample=0.02):
    """Minimum seconds per call of `fn` over `samples` samples of >= min_sample.

    One call first warms first-touch allocations and caches; the garbage
    collector runs before each sample, not inside it.
    """
    fn()
    calls = 1
    while True:
        gc.collect()
        start = time.perf_counter()
        for _ in range(calls):
            fn()
        elapsed = time.perf_counter() - start
        if elapsed >= min_sample:
            break
        calls *= 2
    best = elapsed / calls
    for _ in range(samples - 1):
        gc.collect()
        start = time.perf_counter()
        for _ in range(calls):
            fn()
        best = min(best, (time.perf_counter() - start) / calls)
    return best
