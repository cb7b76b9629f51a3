// Which Python exceptions the binding layer may swallow, and how the others
// reach the user. Where a conversion is tried and may fail (a number read
// from a user object, a key looked up in a dict), only ordinary failures
// are cleared: instances of Exception other than MemoryError and
// RecursionError. KeyboardInterrupt, SystemExit, MemoryError,
// RecursionError and the fatal internal error always get out unchanged.
#pragma once
#include "python/support/python.h"

namespace zerandol::py {

// Thrown while a Python exception is set that must reach the user as it
// is: the stack unwinds to the entry point's guard, which returns the
// error indicator.
struct ErrorAlreadySet {};

// True when the pending exception is an ordinary failure.
bool is_ordinary_failure();

// After a failed attempt: clears an ordinary failure; throws ErrorAlreadySet
// (with the exception still set) for any other.
void clear_ordinary_failure();

// An exception that must not be swallowed but is raised where it cannot be
// passed up (inside a log handler, under code that carries on) is taken off
// the interpreter and kept here. The interruption poll then stops the
// running operation at its next checkpoint, and the entry point's guard
// raises the kept exception instead of returning a result.
void defer_error();
// Sets the kept exception again, replacing any other pending one.
void raise_deferred_error();

namespace detail {
inline bool error_deferred = false;  // guarded by the interpreter lock
}  // namespace detail

inline bool error_deferred() { return detail::error_deferred; }

}  // namespace zerandol::py
