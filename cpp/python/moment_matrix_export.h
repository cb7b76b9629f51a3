// Bulk export of a moment or localising matrix: its flat storage as typed
// buffers that numpy reads without a Python object per position.
#pragma once
#include <complex>
#include <cstdint>
#include <vector>

#include "core/coefficient.h"
#include "python/support/python.h"
#include "python/support/ref.h"

namespace zerandol::py {

inline constexpr const char* kAsArraysDoc =
    "as_arrays($self)\n--\n\n"
    "The matrix as flat arrays: a tuple (keys, complex, bounds, rows, cols, data).\n\n"
    "keys lists the canonical monomials in ascending order; entry e is keys[e].\n"
    "complex holds one byte per entry, 1 when the entry has adjoint positions.\n"
    "bounds (unsigned 64-bit) has 2 * len(keys) + 1 offsets into rows, cols and\n"
    "data: entry e's positions are bounds[2e]:bounds[2e + 1], its adjoint\n"
    "positions bounds[2e + 1]:bounds[2e + 2], each in ascending (row, column)\n"
    "order. rows and cols are unsigned 32-bit; data holds the coefficients as\n"
    "64-bit floats (real and imaginary parts interleaved in complex-valued\n"
    "relaxations), or is None when every coefficient is 1. The arrays are\n"
    "memoryviews: numpy.asarray reads them without copying.";

// memoryview.cast takes native struct formats only.
static_assert(sizeof(unsigned) == sizeof(std::uint32_t) && sizeof(unsigned long long) == sizeof(std::uint64_t));
static_assert(sizeof(Complex) == 2 * sizeof(double));

// One flat array copied into a bytes object, viewed with its element type
// (a struct format: "B", "I", "Q", "d").
template <class T>
PyObject* typed_view(const std::vector<T>& values, const char* format) {
  Ref bytes = Ref::steal(PyBytes_FromStringAndSize(values.empty() ? nullptr : reinterpret_cast<const char*>(values.data()),
                                                   static_cast<Py_ssize_t>(values.size() * sizeof(T))));
  if (!bytes) return nullptr;
  Ref view = Ref::steal(PyMemoryView_FromObject(bytes.get()));
  if (!view) return nullptr;
  return PyObject_CallMethod(view.get(), "cast", "s", format);
}

// The method `as_arrays` of the four moment-matrix classes.
template <class F, class C>
PyObject* moment_matrix_as_arrays(PyObject* self, PyObject*);

}  // namespace zerandol::py
