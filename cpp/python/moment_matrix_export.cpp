// The bulk export of moment and localising matrices (see the header): one
// copy of each flat array of the record into a bytes object, viewed with its
// element type, and one monomial object per entry.
#include "python/moment_matrix_export.h"

#include <complex>
#include <cstdint>
#include <vector>

#include "core/commutative.h"
#include "core/interrupt.h"
#include "core/noncommutative.h"
#include "python/classes.h"
#include "python/support/guard.h"
#include "python/support/list.h"
#include "python/support/ref.h"
#include "python/support/wrapped.h"
#include "relax/moment_matrix.h"

namespace zerandol::py {

// Builds the tuple in the docstring's order. keys[e] is a new monomial made from mm.key(e), and
// each flat array of mm.parts() is copied once by typed_view. Any failed allocation returns
// nullptr with the Python error set.
template <class F, class C>
PyObject* moment_matrix_as_arrays(PyObject* self, PyObject*) {
  return guard([&]() -> PyObject* {
    const MomentMatrix<F, C>& mm = value_of<MomentMatrix<F, C>>(self);
    const auto& parts = mm.parts();
    interrupt::Checkpoint checkpoint;
    // The checkpoint steps once per entry, so a long key list can be interrupted.
    Ref keys = Ref::steal(new_list(mm.entry_count(), [&](std::size_t e) {
      checkpoint.step();
      return new_object(mm.key(static_cast<typename MomentMatrix<F, C>::Entry>(e)));
    }));
    if (!keys) return nullptr;
    Ref complex = Ref::steal(typed_view(parts.complex, "B"));
    Ref bounds = Ref::steal(typed_view(parts.bounds, "Q"));
    Ref rows = Ref::steal(typed_view(parts.rows, "I"));
    Ref cols = Ref::steal(typed_view(parts.cols, "I"));
    if (!complex || !bounds || !rows || !cols) return nullptr;
    // An empty coefficient array is exported as None instead of as an empty view.
    Ref data = parts.data.empty() ? Ref::borrow(Py_None) : Ref::steal(typed_view(parts.data, "d"));
    if (!data) return nullptr;
    return PyTuple_Pack(6, keys.get(), complex.get(), bounds.get(), rows.get(), cols.get(), data.get());
  });
}

// Gives, for each entry of other, the entry of self with the same key, or -1 if self has no such
// key. Example: other's keys [x, y], with self holding y as entry 3 and no x, gives [-1, 3].
template <class F, class C>
PyObject* moment_matrix_entries_of(PyObject* self, PyObject* other) {
  return guard([&]() -> PyObject* {
    // Both objects are read below as the same MomentMatrix<F, C>, so other must have self's type
    // or a subtype of it.
    if (!PyObject_TypeCheck(other, Py_TYPE(self))) {
      PyErr_Format(PyExc_TypeError, "entries_of() argument 'matrix' must be %s, not %s", Py_TYPE(self)->tp_name,
                   Py_TYPE(other)->tp_name);
      return nullptr;
    }
    const MomentMatrix<F, C>& mm = value_of<MomentMatrix<F, C>>(self);
    const MomentMatrix<F, C>& keys = value_of<MomentMatrix<F, C>>(other);
    // Signed 64-bit, so the -1 marker fits beside every entry index.
    std::vector<std::int64_t> entries(keys.entry_count());
    interrupt::Checkpoint checkpoint;
    for (std::size_t e = 0; e < entries.size(); ++e) {
      checkpoint.step();
      const auto found = mm.find(keys.key(static_cast<typename MomentMatrix<F, C>::Entry>(e)));
      entries[e] = found ? static_cast<std::int64_t>(*found) : -1;
    }
    // Format "q" is a native long long, and this ties its width to the vector's elements.
    static_assert(sizeof(long long) == sizeof(std::int64_t));
    return typed_view(entries, "q");
  });
}

// Explicit instantiations for the four flavour and coefficient pairs, so callers that see only a
// declaration link against them.
template PyObject* moment_matrix_entries_of<NonCommutative, double>(PyObject*, PyObject*);
template PyObject* moment_matrix_entries_of<NonCommutative, Complex>(PyObject*, PyObject*);
template PyObject* moment_matrix_entries_of<Commutative, double>(PyObject*, PyObject*);
template PyObject* moment_matrix_entries_of<Commutative, Complex>(PyObject*, PyObject*);

template PyObject* moment_matrix_as_arrays<NonCommutative, double>(PyObject*, PyObject*);
template PyObject* moment_matrix_as_arrays<NonCommutative, Complex>(PyObject*, PyObject*);
template PyObject* moment_matrix_as_arrays<Commutative, double>(PyObject*, PyObject*);
template PyObject* moment_matrix_as_arrays<Commutative, Complex>(PyObject*, PyObject*);

}  // namespace zerandol::py
