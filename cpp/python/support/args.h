// Argument parsing for METH_FASTCALL | METH_KEYWORDS functions, with the
// interpreter's usual TypeError texts.
#pragma once
#include <array>
#include <cstddef>
#include <initializer_list>

#include "python/support/python.h"

namespace zerandol::py {

struct Param {
  const char* name;
  bool required = false;
  bool keyword_only = false;
};

// Fills `out` (one borrowed slot per parameter, nullptr when absent);
// false with a TypeError set on a bad call.
bool parse_args(const char* function, const Param* params, std::size_t count, PyObject* const* args,
                Py_ssize_t nargs, PyObject* kwnames, PyObject** out);

template <std::size_t N>
struct Signature {
  const char* function;
  std::array<Param, N> params;

  bool parse(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, std::array<PyObject*, N>& out) const {
    return parse_args(function, params.data(), N, args, nargs, kwnames, out.data());
  }
};

}  // namespace zerandol::py
