// Inserting distinct monomials into a Python dict. Monomials hash with few
// bits of their labels and ignore the kind flags, and their `==` builds a
// constraint, which is always true; so a dict takes two distinct monomials
// with the same hash for one key and would silently keep only the last.
// Exports that fill a dict with distinct monomials refuse that instead.
#pragma once
#include "python/support/convert.h"
#include "python/support/ref.h"

namespace zerandol::py {

// dict[key] = value, where `key` differs from every key already in `dict`;
// ValueError naming both monomials when the dict would merge it with one.
inline bool set_distinct_key(PyObject* dict, PyObject* key, PyObject* value) {
  // One lookup: setdefault hands back another value when a key matched.
  PyObject* kept = PyDict_SetDefault(dict, key, value);
  if (kept == nullptr) return false;
  if (kept == value) return true;
  // The dict matched `key` to a stored key by hash alone: find that one to name it.
  const Py_hash_t hash = PyObject_Hash(key);
  Py_ssize_t pos = 0;
  PyObject *stored = nullptr, *ignored = nullptr;
  while (PyDict_Next(dict, &pos, &stored, &ignored) && PyObject_Hash(stored) != hash) {
  }
  Ref first = Ref::steal(PyObject_Str(stored));
  Ref second = Ref::steal(PyObject_Str(key));
  if (!first || !second) return false;
  PyErr_Format(PyExc_ValueError,
               "the distinct monomials %U and %U have the same hash, so a dict would keep only one of them",
               first.get(), second.get());
  return false;
}

}  // namespace zerandol::py
