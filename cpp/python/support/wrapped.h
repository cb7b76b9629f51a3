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
  auto* obj = static_cast<Wrapped<V>*>(PyObject_Malloc(sizeof(Wrapped<V>)));
  if (obj == nullptr) return PyErr_NoMemory();
  PyObject_Init(reinterpret_cast<PyObject*>(obj), type);  // takes a reference to the heap type
  new (&obj->value) V(std::forward<T>(value));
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
