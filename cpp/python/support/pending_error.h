// A Python exception taken off the interpreter, to be raised later.
#pragma once
#include "python/support/ref.h"

namespace zerandol::py {

class PendingError {
 public:
  static PendingError fetch() {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PendingError e;
    e.type_ = Ref::steal(type);
    e.value_ = Ref::steal(value);
    e.traceback_ = Ref::steal(traceback);
    return e;
  }
  explicit operator bool() const { return static_cast<bool>(type_); }
  // New reference to str() of the exception; nullptr when it has none or
  // str() raised (that exception is then set).
  PyObject* text() {
    PyObject *type = type_.release(), *value = value_.release(), *traceback = traceback_.release();
    PyErr_NormalizeException(&type, &value, &traceback);
    type_ = Ref::steal(type);
    value_ = Ref::steal(value);
    traceback_ = Ref::steal(traceback);
    return value != nullptr ? PyObject_Str(value) : nullptr;
  }
  // Sets the exception again; returns nullptr for convenience.
  PyObject* restore() {
    PyErr_Restore(type_.release(), value_.release(), traceback_.release());
    return nullptr;
  }

 private:
  Ref type_, value_, traceback_;
};

}  // namespace zerandol::py
