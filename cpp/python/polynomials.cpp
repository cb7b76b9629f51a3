// The four polynomial classes.
#include <array>

#include "core/arithmetic.h"
#include "core/commutative.h"
#include "core/interrupt.h"
#include "core/noncommutative.h"
#include "core/polynomial_text.h"
#include "core/queries.h"
#include "python/change_variables.h"
#include "python/classes.h"
#include "python/names.h"
#include "python/number_protocol.h"
#include "python/support/args.h"
#include "python/support/distinct_keys.h"
#include "python/support/guard.h"
#include "python/support/ref.h"
#include "python/support/type_builder.h"

namespace zerandol::py {

namespace {

// One Python class per flavour and coefficient type. Each method reads the wrapped polynomial
// through self_value and returns new objects, leaving self unchanged.
template <class F, class C>
struct PolynomialClass {
  using Value = Polynomial<F, C>;
  using N = PolynomialNames<F, C>;
  // The same value is reported by is_real for every instance of the class.
  static constexpr bool kReal = std::is_same_v<C, double>;

  static const Value& self_value(PyObject* self) { return value_of<Value>(self); }

  static PyObject* str(PyObject* self) {
    // The same text function also serves as repr.
    return guard([&] { return to_python(text(self_value(self))); });
  }

  static PyObject* chop_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
      static const Signature<1> signature{"chop", {{{"delta"}}}};
      std::array<PyObject*, 1> a;
      if (!signature.parse(args, nargs, kwnames, a)) return nullptr;
      // Without a delta argument, chop uses 1e-10.
      double delta = 1e-10;
      if (a[0] && !arg_real(a[0], "delta", delta)) return nullptr;
      return new_object(chop(self_value(self), delta));
    });
  }

  static PyObject* is_zero_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
      static const Signature<1> signature{"is_zero", {{{"delta"}}}};
      std::array<PyObject*, 1> a;
      if (!signature.parse(args, nargs, kwnames, a)) return nullptr;
      // With no delta or None, the stored terms are tested exactly; a given delta chops a copy
      // first, so tiny coefficients then count as zero.
      if (a[0] == nullptr || a[0] == Py_None) return PyBool_FromLong(self_value(self).is_zero());
      double delta = 0;
      if (!arg_real(a[0], "delta", delta)) return nullptr;
      return PyBool_FromLong(chop(self_value(self), delta).is_zero());
    });
  }

  static PyObject* degree_method(PyObject* self, PyObject*) { return PyLong_FromLong(degree(self_value(self))); }

  static PyObject* adjoint_method(PyObject* self, PyObject*) {
    return guard([&] { return new_object(adjoint(self_value(self))); });
  }

  static PyObject* as_dict(PyObject* self, PyObject*) {
    return guard([&]() -> PyObject* {
      Ref dict = Ref::steal(PyDict_New());
      if (!dict) return nullptr;
      interrupt::Checkpoint checkpoint;
      // The checkpoint is stepped once per term, so a long conversion can be interrupted. On any
      // failure the Refs release what was built.
      for (const auto& [m, c] : self_value(self).terms) {
        checkpoint.step();
        // Keys are the decoded monomials, and values are the coefficients converted to Python
        // numbers.
        Ref key = Ref::steal(new_object(m.decode()));
        Ref value = Ref::steal(to_python(c));
        if (!key || !value || !set_distinct_key(dict.get(), key.get(), value.get())) return nullptr;
      }
      // Ownership of the dictionary passes to the caller.
      return dict.release();
    });
  }

  static PyObject* by_moment_matrix_id_method(PyObject* self, PyObject*) {
    return guard([&]() -> PyObject* {
      Ref dict = Ref::steal(PyDict_New());
      if (!dict) return nullptr;
      // Each part is moved into its new object; keys are the ids as Python ints.
      for (auto& [id, part] : by_moment_matrix_id(self_value(self))) {
        Ref key = Ref::steal(PyLong_FromLong(id));
        Ref value = Ref::steal(new_object(std::move(part)));
        if (!key || !value || PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) return nullptr;
      }
      return dict.release();
    });
  }

  static PyObject* is_real(PyObject*, void*) { return PyBool_FromLong(kReal); }

  // Every term is looked up and multiplied; then the results are summed
  // left to right, and the first failure in term order is raised. Only a
  // control-flow exception (see propagation.h) gets out at once.
  [[gnu::cold]] static PyObject* change_variables_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                           PyObject* kwnames) {
    return guard([&]() -> PyObject* {
      static const Signature<1> signature{"change_variables", {{{"mapping", true}}}};
      std::array<PyObject*, 1> a;
      if (!signature.parse(args, nargs, kwnames, a)) return nullptr;
      PyObject* mapping = a[0];
      // The mapping must be a dict instance.
      if (!arg_instance(mapping, &PyDict_Type, "mapping")) return nullptr;
      // The lambda wraps each monomial as a Python object to look it up in the mapping, returning
      // an empty Ref when that object can't be built.
      return change_variables(self_value(self), AfterFailedTerm::EvaluateTheRest, [&](const Monomial<F>& m) {
        Ref key = Ref::steal(new_object(m));
        return key ? look_up(mapping, key.get(), m) : Ref();
      });
    });
  }

  [[gnu::cold]] static PyTypeObject* create() {
    // The builder is made once, on the first call, by this lambda; later calls only call build()
    // on it.
    static TypeBuilder type = [] {
      auto b = TypeBuilder::of<Value>(N::kName, N::kDoc);
      // tp_hash is PyObject_HashNotImplemented, so instances are unhashable.
      b.slot_fn(Py_tp_str, &str)
          .slot_fn(Py_tp_repr, &str)
          .slot_fn(Py_tp_hash, &PyObject_HashNotImplemented)
          .method("chop", &chop_method, N::kChopDoc)
          .method("degree", &degree_method, METH_NOARGS, N::kDegreeDoc)
          .method("adjoint", &adjoint_method, METH_NOARGS, FlavourNames<F>::kPolynomialAdjointDoc)
          .method("as_dict", &as_dict, METH_NOARGS, "as_dict($self)\n--\n\n")
          .method("by_moment_matrix_id", &by_moment_matrix_id_method, METH_NOARGS,
                  "by_moment_matrix_id($self)\n--\n\n")
          .method("is_zero", &is_zero_method,
                  "is_zero($self, delta=None)\n--\n\nCheck if this polynomial is nil. Additionally chop it using its "
                  "chop method beforehand if\nthe delta parameter is specified")
          .method("change_variables", &change_variables_method, N::kChangeVariablesDoc)
          .getter("is_real", &is_real, nullptr);
      // The arithmetic and comparison slots come last, from the shared number protocol.
      NumberProtocol<F>::install(b);
      return b;
    }();
    return type.build();
  }
};

}  // namespace

template <class F, class C>
PyTypeObject* create_polynomial_type() {
  return PolynomialClass<F, C>::create();
}

// These four explicit instantiations are the only variants defined here for other files to link
// to.
template PyTypeObject* create_polynomial_type<NonCommutative, double>();
template PyTypeObject* create_polynomial_type<NonCommutative, Complex>();
template PyTypeObject* create_polynomial_type<Commutative, double>();
template PyTypeObject* create_polynomial_type<Commutative, Complex>();

}  // namespace zerandol::py
