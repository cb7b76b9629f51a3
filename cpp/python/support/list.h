// A new Python list filled in one pass, without appends.
#pragma once
#include <cstddef>
#include <vector>

#include "python/support/ref.h"

namespace zerandol::py {

// A list of `n` items made by `make(i)` (each a new reference, or nullptr
// with an exception set, which drops the items made so far).
template <class Make>
PyObject* new_list(std::size_t n, Make&& make) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(n)));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    PyObject* item = make(i);
    if (item == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

// A list of `make(item)` over a vector's items.
template <class T, class Make>
PyObject* list_of(const std::vector<T>& items, Make&& make) {
  return new_list(items.size(), [&](std::size_t i) { return make(items[i]); });
}

}  // namespace zerandol::py
