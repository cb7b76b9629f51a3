#include "python/support/guard.h"

namespace zerandol::py {

void install_interrupt_poll() {
  interrupt::install([] { return error_deferred() || PyErr_CheckSignals() != 0; });
}

PyObject* raise_deferred_error_instead(PyObject* result) {
  Py_XDECREF(result);
  raise_deferred_error();
  return nullptr;
}

PyObject* fatal_error_type() {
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
