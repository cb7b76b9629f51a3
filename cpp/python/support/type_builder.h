// Declarative construction of a heap type: slots, methods and properties
// are listed once; the tables live as long as the type (the process).
#pragma once
#include <vector>

#include "python/support/python.h"
#include "python/support/wrapped.h"

namespace zerandol::py {

using FastMethod = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

class TypeBuilder {
 public:
  // `name` is the dotted name, whose prefix becomes __module__; it must be
  // a literal since the interpreter keeps pointing at it.
  template <class Value>
  static TypeBuilder of(const char* name, const char* doc) {
    TypeBuilder b(name, static_cast<int>(sizeof(Wrapped<Value>)));
    b.slot(Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<Value>));
    if (doc != nullptr) b.slot(Py_tp_doc, const_cast<char*>(doc));
    return b;
  }

  // The table entries are added out of line and optimised for size: each
  // class's creation lists dozens, once per process.
  [[gnu::cold]] TypeBuilder& slot(int id, void* fn);
  template <class Fn>
  TypeBuilder& slot_fn(int id, Fn* fn) {
    return slot(id, reinterpret_cast<void*>(fn));
  }
  [[gnu::cold]] TypeBuilder& method(const char* name, PyCFunction fn, int flags, const char* doc);
  [[gnu::cold]] TypeBuilder& method(const char* name, FastMethod fn, const char* doc);
  [[gnu::cold]] TypeBuilder& getter(const char* name, getter fn, const char* doc);
  // A class attribute holding an object made from the new type (an
  // instance, typically): `make` returns a new reference, or nullptr with
  // an exception set, which fails the build.
  [[gnu::cold]] TypeBuilder& class_attribute(const char* name, PyObject* (*make)(PyTypeObject* type));
  // Only the relaxation classes may be subclassed.
  TypeBuilder& subclassable() {
    flags_ |= Py_TPFLAGS_BASETYPE;
    return *this;
  }

  // Builds the type; the builder must outlive it (keep it static).
  PyTypeObject* build();

 private:
  struct ClassAttribute {
    const char* name;
    PyObject* (*make)(PyTypeObject*);
  };
  PyTypeObject* finish(PyObject* type);

  TypeBuilder(const char* name, int basicsize) : name_(name), basicsize_(basicsize) {}

  const char* name_;
  int basicsize_;
  unsigned flags_ = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE;
  std::vector<PyType_Slot> slots_;
  std::vector<PyMethodDef> methods_;
  std::vector<PyGetSetDef> getsets_;
  std::vector<ClassAttribute> class_attributes_;
  PyType_Spec spec_{};
};

}  // namespace zerandol::py
