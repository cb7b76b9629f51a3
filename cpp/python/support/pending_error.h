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
  // Sets the exception again; returns nullptr for convenience.
  PyObject* restore() {
    PyErr_Restore(type_.release(), value_.release(), traceback_.release());
    return nullptr;
  }

 private:
  Ref type_, value_, traceback_;
};

}  // namespace zerandol::py
