// Instance layout of every class: the object header followed by one C++
// value, constructed in place and destroyed with the object.
#pragma once
#include <new>
#include <utility>

#include "python/support/python.h"

namespace zerandol::py {

template <class T>
struct Wrapped {
  PyObject_HEAD T value;
};

template <class T>
T& value_of(PyObject* o) {
  return reinterpret_cast<Wrapped<T>*>(o)->value;
}

// New reference to a fresh object of `type` holding `value`.
template <class T>
PyObject* wrap(PyTypeObject* type, T&& value) {
  using V = std::decay_t<T>;
  if (type == nullptr) return nullptr;  // creating the type failed, and raised
  auto* obj = static_cast<Wrapped<V>*>(PyObject_Malloc(sizeof(Wrapped<V>)));
  if (obj == nullptr) return PyErr_NoMemory();
  // The value first: if copying it throws, nothing but the memory is held.
  try {
    new (&obj->value) V(std::forward<T>(value));
  } catch (...) {
    PyObject_Free(obj);
    throw;
  }
  PyObject_Init(reinterpret_cast<PyObject*>(obj), type);  // takes a reference to the heap type
  return reinterpret_cast<PyObject*>(obj);
}

// New reference to a fresh object of `type` holding a default T, which
// the caller fills in place.
template <class T>
PyObject* wrap_default(PyTypeObject* type) {
  if (type == nullptr) return nullptr;  // creating the type failed, and raised
  auto* obj = static_cast<Wrapped<T>*>(PyObject_Malloc(sizeof(Wrapped<T>)));
  if (obj == nullptr) return PyErr_NoMemory();
  new (&obj->value) T();
  PyObject_Init(reinterpret_cast<PyObject*>(obj), type);
  return reinterpret_cast<PyObject*>(obj);
}

template <class T>
void dealloc(PyObject* o) {
  PyTypeObject* type = Py_TYPE(o);
  value_of<T>(o).~T();
  PyObject_Free(o);
  Py_DECREF(type);
}

}  // namespace zerandol::py
