// The four moment-matrix classes: read access to one moment or localising
// matrix of a relaxation (its size, the positions of one moment, canonical
// forms, the whole matrix as (rows, cols, data) triplets per moment).
#include <array>
#include <string>
#include <vector>

#include "core/commutative.h"
#include "core/interrupt.h"
#include "core/noncommutative.h"
#include "core/text.h"
#include "python/coercion.h"
#include "python/moment_matrix_export.h"
#include "python/support/args.h"
#include "python/support/distinct_keys.h"
#include "python/support/guard.h"
#include "python/support/list.h"
#include "python/support/ref.h"
#include "python/support/type_builder.h"
#include "relax/moment_matrix.h"

namespace zerandol::py {

namespace {

template <class F, class C>
struct MomentMatrixName;
template <>
struct MomentMatrixName<Commutative, double> {
  static constexpr const char* kName = "zerandol.relaxations.RealValuedCommutativeMomentMatrix";
};
template <>
struct MomentMatrixName<Commutative, Complex> {
  static constexpr const char* kName = "zerandol.relaxations.ComplexValuedCommutativeMomentMatrix";
};
template <>
struct MomentMatrixName<NonCommutative, double> {
  static constexpr const char* kName = "zerandol.relaxations.RealValuedNonCommutativeMomentMatrix";
};
template <>
struct MomentMatrixName<NonCommutative, Complex> {
  static constexpr const char* kName = "zerandol.relaxations.ComplexValuedNonCommutativeMomentMatrix";
};

// Python ints 0 .. n-1, made once for a whole export: rows and columns
// repeat every index many times, and the interpreter caches only ints up
// to 256. Equal ints may thus be one object, which nothing relies on.
class IndexObjects {
 public:
  bool fill(std::size_t n) {
    objects_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      objects_.push_back(Ref::steal(PyLong_FromSize_t(i)));
      if (!objects_.back()) return false;
    }
    return true;
  }
  PyObject* operator()(std::uint32_t i) const { return Py_NewRef(objects_[i].get()); }

 private:
  std::vector<Ref> objects_;
};

// Pauses the cyclic garbage collector for a loop that only creates objects
// and calls no Python code. A big export creates millions of lists and
// tuples; each batch of them would trigger a collection, and the full ones
// walk the whole heap again and again. Nothing the loop makes can be
// garbage before it returns, so pausing changes nothing but the time.
class GcPause {
 public:
  GcPause() : was_enabled_(PyGC_Disable() != 0) {}
  ~GcPause() {
    if (was_enabled_) PyGC_Enable();
  }
  GcPause(const GcPause&) = delete;
  GcPause& operator=(const GcPause&) = delete;

 private:
  bool was_enabled_;
};

PyObject* new_index(std::uint32_t i) { return PyLong_FromUnsignedLong(i); }

// The (rows, cols, data) tuple of one moment's positions.
template <class C, class Index>
PyObject* triplet(const Triplets<C>& t, const Index& index) {
  Ref rows = Ref::steal(new_list(t.rows.size(), [&](std::size_t i) { return index(t.rows[i]); }));
  if (!rows) return nullptr;
  Ref cols = Ref::steal(new_list(t.cols.size(), [&](std::size_t i) { return index(t.cols[i]); }));
  if (!cols) return nullptr;
  Ref data = Ref::steal(new_list(t.data.size(), [&](std::size_t i) { return to_python(t.data[i]); }));
  if (!data) return nullptr;
  return PyTuple_Pack(3, rows.get(), cols.get(), data.get());
}

template <class F, class C>
struct MomentMatrixClass {
  using Value = MomentMatrix<F, C>;
  using Entry = typename MomentMatrix<F, C>::Entry;

  static const MomentMatrix<F, C>& matrix(PyObject* self) { return value_of<Value>(self); }

  // The entry holding the given monomial's own moment, and whether that
  // moment is the entry's adjoint one; the adjoint is taken plainly, without
  // substitution rules.
  struct Found {
    Entry entry;
    bool adjoint;
  };
  static std::optional<Found> find(const MomentMatrix<F, C>& mm, const Monomial<F>& m) {
    if (auto e = mm.find(m)) return Found{*e, false};
    if (auto e = mm.find(F::adjoint(m))) return Found{*e, mm.has_adjoint_positions(*e)};
    return std::nullopt;
  }

  static PyObject* size(PyObject* self, void*) { return PyLong_FromSize_t(matrix(self).size()); }

  static PyObject* subscript(PyObject* self, PyObject* key) {
    return guard([&]() -> PyObject* {
      auto m = extract_monomial<F>(key);
      if (!m) return nullptr;
      const MomentMatrix<F, C>& mm = matrix(self);
      const auto found = find(mm, *m);
      if (!found) {
        Ref message = Ref::steal(to_python(cat("Couldn't find monomial ", *m, " in the moment matrix.")));
        if (message) PyErr_SetObject(PyExc_KeyError, message.get());
        return nullptr;
      }
      return triplet(found->adjoint ? mm.adjoint_positions(found->entry) : mm.positions(found->entry), new_index);
    });
  }

  // True exactly when subscription would give a triplet.
  static int contains(PyObject* self, PyObject* key) {
    return guard([&]() -> int {
      auto m = coerce_monomial<F>(key);
      return m && find(matrix(self), *m) ? 1 : 0;
    });
  }

  static PyObject* get_canonical(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
      static const Signature<1> signature{"get_canonical", {{{"monomial", true}}}};
      std::array<PyObject*, 1> a;
      if (!signature.parse(args, nargs, kwnames, a)) return nullptr;
      if (!arg_instance(a[0], monomial_type<F>(), "monomial")) return nullptr;
      static const Rewriter<F> plain_adjoint;  // strategy None, no rules
      auto canonical = matrix(self).get_canonical(value_of<Monomial<F>>(a[0]), plain_adjoint);
      if (!canonical) return raise_value_error(canonical.error());
      Ref monomial = Ref::steal(new_object(std::move(canonical->monomial)));
      if (!monomial) return nullptr;
      return PyTuple_Pack(3, monomial.get(), canonical->found_as_adjoint ? Py_True : Py_False,
                          canonical->real ? Py_True : Py_False);
    });
  }

  static PyObject* as_row_col_data_format(PyObject* self, PyObject*) {
    return guard([&]() -> PyObject* {
      const MomentMatrix<F, C>& mm = matrix(self);
      GcPause pause;
      IndexObjects index;
      if (!index.fill(mm.size())) return nullptr;
      Ref dict = Ref::steal(PyDict_New());
      if (!dict) return nullptr;
      interrupt::Checkpoint checkpoint;
      for (Entry e = 0; e < mm.entry_count(); ++e) {
        checkpoint.step();
        Ref key = Ref::steal(new_object(mm.key(e)));
        Ref positions = Ref::steal(triplet(mm.positions(e), index));
        if (!key || !positions) return nullptr;
        Ref adjoint = mm.has_adjoint_positions(e) ? Ref::steal(triplet(mm.adjoint_positions(e), index))
                                                  : Ref::borrow(Py_None);
        if (!adjoint) return nullptr;
        Ref value = Ref::steal(PyTuple_Pack(2, positions.get(), adjoint.get()));
        if (!value || !set_distinct_key(dict.get(), key.get(), value.get())) return nullptr;
      }
      return dict.release();
    });
  }

  [[gnu::cold]] static PyTypeObject* create() {
    static TypeBuilder type = [] {
      auto b = TypeBuilder::of<Value>(MomentMatrixName<F, C>::kName, nullptr);
      b.slot_fn(Py_mp_subscript, &subscript)
          .slot_fn(Py_sq_contains, &contains)
          .getter("size", &size, nullptr)
          .method("get_canonical", &get_canonical, "get_canonical($self, monomial)\n--\n\n")
          .method("as_row_col_data_format", &as_row_col_data_format, METH_NOARGS,
                  "as_row_col_data_format($self)\n--\n\n")
          .method("as_arrays", &moment_matrix_as_arrays<F, C>, METH_NOARGS, kAsArraysDoc)
          .method("entries_of", &moment_matrix_entries_of<F, C>, METH_O, kEntriesOfDoc);
      return b;
    }();
    return type.build();
  }
};

}  // namespace

template <class F, class C>
PyTypeObject* create_moment_matrix_type() {
  return MomentMatrixClass<F, C>::create();
}

template PyTypeObject* create_moment_matrix_type<NonCommutative, double>();
template PyTypeObject* create_moment_matrix_type<NonCommutative, Complex>();
template PyTypeObject* create_moment_matrix_type<Commutative, double>();
template PyTypeObject* create_moment_matrix_type<Commutative, Complex>();

}  // namespace zerandol::py
