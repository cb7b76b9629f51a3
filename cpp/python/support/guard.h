// Entry points run their body under `guard`: a C++ exception never crosses
// into the interpreter; it becomes the fatal internal error type.
#pragma once
#include <type_traits>

#include "python/support/propagation.h"
#include "python/support/python.h"

namespace zerandol::py {

// Installs the core's interruption poll: it runs the interpreter's signal
// handlers and stops the loop when one raised, or when an exception waits
// to be raised (see defer_error).
void install_interrupt_poll();

// The fatal internal error type (derives from BaseException).
PyObject* fatal_error_type();
void raise_fatal(const char* message);

// A result given up for a deferred exception, which is raised instead. Out
// of line, so that the slots keep only a load and a branch for it.
[[gnu::cold]] PyObject* raise_deferred_error_instead(PyObject* result);

// The exception being handled, turned into the Python error it stands for
// (or left as the one already set), then any deferred error raised. Out of
// line and rethrowing, so that each guarded entry point keeps a single
// catch-all handler rather than one per exception type.
[[gnu::cold]] void raise_current_exception() noexcept;

template <class Body>
auto guard(Body&& body) noexcept -> decltype(body()) {
  using R = decltype(body());
  try {
    R result = body();
    if (error_deferred()) [[unlikely]] {
      if constexpr (std::is_pointer_v<R>) {
        return raise_deferred_error_instead(result);
      } else {
        raise_deferred_error();
        return static_cast<R>(-1);
      }
    }
    return result;
  } catch (...) {
    raise_current_exception();
  }
  if constexpr (std::is_pointer_v<R>) return nullptr;
  else return static_cast<R>(-1);
}

}  // namespace zerandol::py
