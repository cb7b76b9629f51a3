/*
 * Exposes constraints to Python for each flavour and coefficient kind, with each side held as
 * either a scalar or a polynomial. ConstraintClass builds one Python type per pair, with read-only
 * lhs, rhs, is_equality and is_inequality, and a text form. make_constraint turns two Python
 * operands into a real constraint when both sides read as real, and otherwise retries both sides
 * as complex. extract_constraint reads a stored constraint back out of a Python object, promoting
 * a real one when a complex one is asked for.
 */
#include "python/constraints.h"

#include <string>

#include "core/number_text.h"
#include "core/polynomial_text.h"
#include "python/coercion.h"
#include "python/support/guard.h"
#include "python/support/type_builder.h"

namespace zerandol::py {

namespace {

template <class F, class C>
struct ConstraintClass {
  using Value = Constraint<F, C>;

  // A polynomial side becomes a new Python polynomial object, and a scalar side a Python number.
  static PyObject* side(const ConstraintSide<F, C>& s) {
    if (const auto* p = std::get_if<Polynomial<F, C>>(&s)) return new_object(*p);
    return to_python(std::get<C>(s));
  }
  // The scalar printer is chosen at compile time by C: append_real for double, append_complex
  // otherwise.
  static void append_side(std::string& out, const ConstraintSide<F, C>& s) {
    if (const auto* p = std::get_if<Polynomial<F, C>>(&s)) append_text(out, *p);
    else if constexpr (std::is_same_v<C, double>) append_real(out, std::get<C>(s));
    else append_complex(out, std::get<C>(s));
  }

  static PyObject* lhs(PyObject* self, void*) {
    return guard([&] { return side(value_of<Value>(self).lhs); });
  }
  static PyObject* rhs(PyObject* self, void*) {
    return guard([&] { return side(value_of<Value>(self).rhs); });
  }
  // Both getters read the single is_inequality flag, so exactly one of them is true.
  static PyObject* is_equality(PyObject* self, void*) { return PyBool_FromLong(!value_of<Value>(self).is_inequality); }
  static PyObject* is_inequality(PyObject* self, void*) { return PyBool_FromLong(value_of<Value>(self).is_inequality); }
  // Serves both str() and repr(), giving "Constraint(<lhs> == <rhs>)", or " >= " for an
  // inequality.
  static PyObject* str(PyObject* self) {
    return guard([&] {
      const Value& c = value_of<Value>(self);
      std::string out = "Constraint(";
      append_side(out, c.lhs);
      out += c.is_inequality ? " >= " : " == ";
      append_side(out, c.rhs);
      out += ')';
      return to_python(out);
    });
  }

  [[gnu::cold]] static PyTypeObject* create() {
    // The builder is configured once per template instantiation, on the first call, and is kept
    // for later calls.
    static TypeBuilder type = [] {
      auto b = TypeBuilder::of<Value>(ConstraintNames<F, C>::kName, nullptr);
      b.slot_fn(Py_tp_str, &str)
          .slot_fn(Py_tp_repr, &str)
          .getter("lhs", &lhs, nullptr)
          .getter("rhs", &rhs, nullptr)
          .getter("is_equality", &is_equality, nullptr)
          .getter("is_inequality", &is_inequality, nullptr);
      return b;
    }();
    return type.build();
  }
};

// One side of an attempt: a scalar when the object reads as one, else a
// polynomial coercion; nothing when both fail. Algebra objects never read
// as numbers, so they skip the scalar test (which would raise and clear an
// exception or two on its way to that answer).
template <class F, class C>
std::optional<ConstraintSide<F, C>> constraint_side(PyObject* o) {
  if (!algebra_operand<F>(o).is_algebra()) {
    if constexpr (std::is_same_v<C, double>) {
      if (auto s = as_real(o)) return ConstraintSide<F, C>{*s};
    } else {
      if (auto z = as_complex(o)) return ConstraintSide<F, C>{*z};
    }
  }
  if (auto p = coerce_polynomial<F, C>(o)) return ConstraintSide<F, C>{std::move(*p)};
  return std::nullopt;
}

// The left side is tried first; if it fails, the right side is never converted.
template <class F, class C>
std::optional<Constraint<F, C>> try_build(PyObject* left, PyObject* right, bool inequality) {
  auto l = constraint_side<F, C>(left);
  if (!l) return std::nullopt;
  auto r = constraint_side<F, C>(right);
  if (!r) return std::nullopt;
  return Constraint<F, C>{std::move(*l), std::move(*r), inequality};
}

}  // namespace

template <class F, class C>
PyTypeObject* create_constraint_type() {
  return ConstraintClass<F, C>::create();
}

template <class F>
PyObject* make_constraint(PyObject* left, PyObject* right, bool inequality) {
  // Real is tried first, so x == 1.0 gives a real constraint. Only when either side fails to read
  // as real does the complex attempt convert both sides again from scratch.
  if (auto c = try_build<F, double>(left, right, inequality)) return new_object(std::move(*c));
  if (auto c = try_build<F, Complex>(left, right, inequality)) return new_object(std::move(*c));
  // Neither attempt succeeded, so the flavour's own message is raised as TypeError.
  PyErr_SetString(PyExc_TypeError, FlavourNames<F>::kConstraintBuildError);
  return nullptr;
}

template <class F, class C>
std::optional<Constraint<F, C>> extract_constraint(PyObject* o) {
  if (is_constraint<F, C>(o)) return value_of<Constraint<F, C>>(o);
  if constexpr (std::is_same_v<C, Complex>) {
    // Widening runs one way only: a real constraint is accepted for a complex target, but a
    // complex one is never narrowed to real.
    if (is_constraint<F, double>(o)) return promote(value_of<Constraint<F, double>>(o));
  }
  PyErr_Format(PyExc_TypeError, "Couldn't convert to %s", ConstraintNames<F, C>::kInternalName);
  return std::nullopt;
}

// The header only declares these templates, so every flavour and coefficient pair used elsewhere
// is instantiated here.
template PyTypeObject* create_constraint_type<NonCommutative, double>();
template PyTypeObject* create_constraint_type<NonCommutative, Complex>();
template PyTypeObject* create_constraint_type<Commutative, double>();
template PyTypeObject* create_constraint_type<Commutative, Complex>();
template PyObject* make_constraint<NonCommutative>(PyObject*, PyObject*, bool);
template PyObject* make_constraint<Commutative>(PyObject*, PyObject*, bool);
template std::optional<Constraint<NonCommutative, double>> extract_constraint<NonCommutative, double>(PyObject*);
template std::optional<Constraint<NonCommutative, Complex>> extract_constraint<NonCommutative, Complex>(PyObject*);
template std::optional<Constraint<Commutative, double>> extract_constraint<Commutative, double>(PyObject*);
template std::optional<Constraint<Commutative, Complex>> extract_constraint<Commutative, Complex>(PyObject*);

}  // namespace zerandol::py
