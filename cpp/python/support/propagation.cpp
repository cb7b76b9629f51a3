#include "python/support/propagation.h"

#include "python/support/pending_error.h"

namespace zerandol::py {

namespace {

// Never destroyed: a reference released after the interpreter has gone
// would crash the process at exit.
PendingError& deferred() {
  static auto* error = new PendingError();
  return *error;
}

}  // namespace

bool is_ordinary_failure() {
  PyObject* type = PyErr_Occurred();
  return type != nullptr && PyErr_GivenExceptionMatches(type, PyExc_Exception) &&
         !PyErr_GivenExceptionMatches(type, PyExc_MemoryError) &&
         !PyErr_GivenExceptionMatches(type, PyExc_RecursionError);
}

void clear_ordinary_failure() {
  if (!is_ordinary_failure()) throw ErrorAlreadySet{};
  PyErr_Clear();
}

void defer_error() {
  if (detail::error_deferred) {
    PyErr_Clear();  // the first one wins
    return;
  }
  deferred() = PendingError::fetch();
  detail::error_deferred = static_cast<bool>(deferred());
}

void raise_deferred_error() {
  if (!detail::error_deferred) return;
  detail::error_deferred = false;
  PyErr_Clear();
  deferred().restore();
}

}  // namespace zerandol::py
