/*
 * Turns a C++ exception caught by a guarded entry point into the matching Python error, and
 * afterwards raises any deferred error in its place. It also installs the interruption poll and
 * creates the fatal error type on first use.
 */
#include "python/support/guard.h"

#include <exception>
#include <new>

#include "core/interrupt.h"
#include "core/too_large.h"

namespace zerandol::py {

void install_interrupt_poll() {
  interrupt::install([] { return error_deferred() || PyErr_CheckSignals() != 0; });
}

void raise_current_exception() noexcept {
  try {
    // Rethrows the exception in flight so that it can be dispatched on its type; this works only
    // when called from inside a catch handler.
    throw;
  } catch (const interrupt::Interrupted&) {
    // The poll left the signal handler's exception set, or one is deferred.
  } catch (const ErrorAlreadySet&) {
  } catch (const TooLarge& e) {
    PyErr_SetString(PyExc_MemoryError, e.what());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    raise_fatal(e.what());
  } catch (...) {
    raise_fatal("unknown internal error");
  }
  // Runs after every branch, so a kept exception replaces whatever was set above.
  raise_deferred_error();
}

PyObject* raise_deferred_error_instead(PyObject* result) {
  Py_XDECREF(result);
  raise_deferred_error();
  return nullptr;
}

PyObject* fatal_error_type() {
  // Created once, on the first call; if creation fails, the static stays nullptr and raise_fatal
  // falls back to SystemError.
  static PyObject* type = PyErr_NewExceptionWithDoc(
      "zerandol.FatalInternalError",
      "A broken internal invariant of zerandol. Derives from BaseException so that ordinary\n"
      "`except Exception` handlers do not swallow it; please report it.",
      PyExc_BaseException, nullptr);
  return type;
}

void raise_fatal(const char* message) {
  PyObject* type = fatal_error_type();
  PyErr_SetString(type != nullptr ? type : PyExc_SystemError, message);
}

}  // namespace zerandol::py
