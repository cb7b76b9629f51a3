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

// New reference to a fresh object of `type` holding a V made from `args`
// (none: a default-initialised V, which the caller may fill in place; its
// inline storage is not zeroed first, only what its constructor sets).
template <class V, class... Args>
PyObject* wrap_emplace(PyTypeObject* type, Args&&... args) {
  if (type == nullptr) return nullptr;  // creating the type failed, and raised
  auto* obj = static_cast<Wrapped<V>*>(PyObject_Malloc(sizeof(Wrapped<V>)));
  if (obj == nullptr) return PyErr_NoMemory();
  // The value first: if copying it throws, nothing but the memory is held.
  try {
    if constexpr (sizeof...(Args) == 0) new (&obj->value) V;
    else new (&obj->value) V(std::forward<Args>(args)...);
  } catch (...) {
    PyObject_Free(obj);
    throw;
  }
  PyObject_Init(reinterpret_cast<PyObject*>(obj), type);  // takes a reference to the heap type
  return reinterpret_cast<PyObject*>(obj);
}

// New reference to a fresh object of `type` holding `value`.
template <class T>
PyObject* wrap(PyTypeObject* type, T&& value) {
  return wrap_emplace<std::decay_t<T>>(type, std::forward<T>(value));
}

template <class T>
void dealloc(PyObject* o) {
  PyTypeObject* type = Py_TYPE(o);
  value_of<T>(o).~T();
  PyObject_Free(o);
  Py_DECREF(type);
}

}  // namespace zerandol::py
