// A Python exception taken off the interpreter, to be raised later, and a
// scope that sets the pending exception aside while other Python code runs.
#pragma once
#include "python/support/ref.h"

namespace zerandol::py {

// Held as the exception object itself (normalised), as the interpreter
// holds it from 3.12 on.
class PendingError {
 public:
  static PendingError fetch() {
    PendingError e;
#if PY_VERSION_HEX >= 0x030C0000
    e.value_ = Ref::steal(PyErr_GetRaisedException());
#else
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    if (type == nullptr) return e;
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback != nullptr) PyException_SetTraceback(value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    e.value_ = Ref::steal(value);
#endif
    return e;
  }
  explicit operator bool() const { return static_cast<bool>(value_); }
  // The exception (borrowed); nullptr when there is none.
  PyObject* value() const { return value_.get(); }
  // New reference to str() of the exception; nullptr when it has none or
  // str() raised (that exception is then set).
  PyObject* text() const { return value_ ? PyObject_Str(value_.get()) : nullptr; }
  // Sets the exception again; returns nullptr for convenience.
  PyObject* restore() {
    if (!value_) return nullptr;
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_SetRaisedException(value_.release());
#else
    PyObject* value = value_.release();
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(value));
    Py_INCREF(type);
    PyErr_Restore(type, value, PyException_GetTraceback(value));
#endif
    return nullptr;
  }

 private:
  Ref value_;
};

// Sets the pending exception, if any, aside for the scope's life and sets
// it again at its end, in place of whatever the scope left pending: Python
// code called meanwhile (logging, say) starts with no exception set.
class ErrorStateScope {
 public:
  ErrorStateScope() : saved_(PendingError::fetch()) {}
  ErrorStateScope(const ErrorStateScope&) = delete;
  ErrorStateScope& operator=(const ErrorStateScope&) = delete;
  ~ErrorStateScope() {
    if (saved_) saved_.restore();
  }

 private:
  PendingError saved_;
};

}  // namespace zerandol::py
