// The operator and monomial classes of both flavours.
#include <string>

#include "core/arithmetic.h"
#include "core/commutative.h"
#include "core/noncommutative.h"
#include "core/text.h"
#include "python/classes.h"
#include "python/names.h"
#include "python/number_protocol.h"
#include "python/support/guard.h"
#include "python/support/type_builder.h"

namespace zerandol::py {

namespace {

// Members shared by operators and monomials: text, hash, adjoint, index.
template <class F, class Value>
struct TermSlots {
  // Serves as both tp_str and tp_repr (see builder), so repr and str of a term give the same text.
  static PyObject* str(PyObject* self) {
    return guard([&] {
      const Value& v = value_of<Value>(self);
      // Most texts fit a buffer on the stack: nothing but the str is
      // allocated. Most are ASCII, found while writing: then the str is
      // made without a second look at the text.
      constexpr std::size_t kOnStack = 1024;
      // F::max_text bounds the text's length: with a bound of 1024 the stack buffer is used, with
      // 1025 the text goes through cat into a heap string instead.
      if (F::max_text(v) <= kOnStack) {
        char text[kOnStack];
        if (const char* end = F::write_ascii_text(text, v))
          return ascii_to_python(std::string_view(text, static_cast<std::size_t>(end - text)));
        // A null end from write_ascii_text sends the text through write_text again, into the same
        // buffer, then through the general str conversion.
        return to_python(std::string_view(text, static_cast<std::size_t>(F::write_text(text, v) - text)));
      }
      return to_python(cat(v));
    });
  }
  static Py_hash_t hash(PyObject* self) { return python_hash(F::hash(value_of<Value>(self))); }
  static PyObject* adjoint(PyObject* self, PyObject*) {
    return guard([&] {
      const Value& v = value_of<Value>(self);
      // Operators take their adjoint as a member, monomials through the flavour; if constexpr
      // compiles only the branch matching Value.
      if constexpr (std::is_same_v<Value, Operator<F>>) return new_object(v.adjoint());
      else return new_object(F::adjoint(v));
    });
  }
  static PyObject* moment_matrix_id(PyObject* self, void*) {
    // The same split: a member function on operators, a plain field on monomials.
    if constexpr (std::is_same_v<Value, Operator<F>>) return PyLong_FromLong(value_of<Value>(self).moment_matrix_id());
    else return PyLong_FromLong(value_of<Value>(self).moment_matrix_id);
  }

  // Returned by value so a caller can add more slots before building, as create_monomial_type does
  // with the length slot.
  static TypeBuilder builder(const char* name, const char* doc, const char* adjoint_doc) {
    auto b = TypeBuilder::of<Value>(name, doc);
    b.slot_fn(Py_tp_str, &str)
        .slot_fn(Py_tp_repr, &str)
        .slot_fn(Py_tp_hash, &hash)
        .method("adjoint", &adjoint, METH_NOARGS, adjoint_doc)
        .getter("moment_matrix_id", &moment_matrix_id, "");
    NumberProtocol<F>::install(b);
    return b;
  }
};

// len() of a monomial is its degree under flavour F.
template <class F>
Py_ssize_t monomial_length(PyObject* self) {
  return F::degree(value_of<Monomial<F>>(self));
}

}  // namespace

template <class F>
[[gnu::cold]] PyTypeObject* create_operator_type() {
  using N = FlavourNames<F>;
  // A function-local static: the builder is made once per flavour, on the first call, and reused
  // by later calls.
  static TypeBuilder builder = TermSlots<F, Operator<F>>::builder(N::kOperator, N::kOperatorDoc, N::kOperatorAdjointDoc);
  return builder.build();
}

template <class F>
[[gnu::cold]] PyTypeObject* create_monomial_type() {
  using N = FlavourNames<F>;
  // The lambda runs once, so the static builder already holds the length slot when first used.
  static TypeBuilder builder = [] {
    auto b = TermSlots<F, Monomial<F>>::builder(N::kMonomial, N::kMonomialDoc, N::kMonomialAdjointDoc);
    b.slot_fn(Py_sq_length, &monomial_length<F>);
    return b;
  }();
  return builder.build();
}

// These explicit instantiations let the two flavours' type creators be used from other translation
// units.
template PyTypeObject* create_operator_type<NonCommutative>();
template PyTypeObject* create_operator_type<Commutative>();
template PyTypeObject* create_monomial_type<NonCommutative>();
template PyTypeObject* create_monomial_type<Commutative>();

}  // namespace zerandol::py
