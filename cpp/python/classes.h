// The algebra classes seen from C++: their type objects (created on first
// use), instance tests and constructors of new instances.
#pragma once
#include <type_traits>
#include <utility>

#include "core/constraint.h"
#include "core/monomial.h"
#include "core/operator.h"
#include "core/polynomial.h"
#include "core/result.h"
#include "python/support/convert.h"
#include "python/support/python.h"
#include "python/support/wrapped.h"

namespace zerandol::py {

// Type objects are built on first use by these and then cached.
template <class F>
PyTypeObject* create_operator_type();
template <class F>
PyTypeObject* create_monomial_type();
template <class F, class C>
PyTypeObject* create_polynomial_type();
template <class F, class C>
PyTypeObject* create_constraint_type();
template <class F, class C>
PyTypeObject* create_moment_matrix_type();
template <class F, class C>
PyTypeObject* create_relaxation_type();
PyTypeObject* create_rewriting_strategy_type();

namespace detail {
template <PyTypeObject* (*Create)()>
inline PyTypeObject* cached_type() {
  static constinit PyTypeObject* type = nullptr;
  if (type == nullptr) [[unlikely]]
    type = Create();
  return type;
}
}  // namespace detail

template <class F>
inline PyTypeObject* operator_type() {
  return detail::cached_type<&create_operator_type<F>>();
}
template <class F>
inline PyTypeObject* monomial_type() {
  return detail::cached_type<&create_monomial_type<F>>();
}
template <class F, class C>
inline PyTypeObject* polynomial_type() {
  return detail::cached_type<&create_polynomial_type<F, C>>();
}
template <class F, class C>
inline PyTypeObject* constraint_type() {
  return detail::cached_type<&create_constraint_type<F, C>>();
}

template <class F, class C>
inline PyTypeObject* moment_matrix_type() {
  return detail::cached_type<&create_moment_matrix_type<F, C>>();
}
template <class F, class C>
inline PyTypeObject* relaxation_type() {
  return detail::cached_type<&create_relaxation_type<F, C>>();
}
inline PyTypeObject* rewriting_strategy_type() { return detail::cached_type<&create_rewriting_strategy_type>(); }

// None of the algebra classes can be subclassed, so an exact type test
// suffices.
template <class F>
bool is_operator(PyObject* o) {
  return Py_IS_TYPE(o, operator_type<F>());
}
template <class F>
bool is_monomial(PyObject* o) {
  return Py_IS_TYPE(o, monomial_type<F>());
}
template <class F, class C>
bool is_polynomial(PyObject* o) {
  return Py_IS_TYPE(o, (polynomial_type<F, C>()));
}
template <class F, class C>
bool is_constraint(PyObject* o) {
  return Py_IS_TYPE(o, (constraint_type<F, C>()));
}

template <class F>
PyObject* new_object(Operator<F> op) {
  return wrap(operator_type<F>(), op);
}
// Values are moved straight into the new object when the caller lets go.
template <class F>
PyObject* new_object(Monomial<F>&& m) {
  return wrap(monomial_type<F>(), std::move(m));
}
template <class F>
PyObject* new_object(const Monomial<F>& m) {
  return wrap(monomial_type<F>(), m);
}
template <class F, class C>
PyObject* new_object(Polynomial<F, C>&& p) {
  return wrap(polynomial_type<F, C>(), std::move(p));
}
template <class F, class C>
PyObject* new_object(const Polynomial<F, C>& p) {
  return wrap(polynomial_type<F, C>(), p);
}
template <class F, class C>
PyObject* new_object(Constraint<F, C>&& c) {
  return wrap(constraint_type<F, C>(), std::move(c));
}
// A new object of `type` whose value `fill` writes in place, starting from
// the default value: nothing is built elsewhere and moved in. `fill`
// returns nothing, or a Status whose error is raised as ValueError.
template <class V, class Fill>
PyObject* new_filled(PyTypeObject* type, Fill&& fill) {
  PyObject* o = wrap_emplace<V>(type);
  if (o == nullptr) return nullptr;
  try {
    if constexpr (std::is_void_v<decltype(fill(value_of<V>(o)))>) {
      fill(value_of<V>(o));
    } else if (Status status = fill(value_of<V>(o)); !status) {
      Py_DECREF(o);
      return raise_value_error(status.error());
    }
  } catch (...) {
    Py_DECREF(o);
    throw;
  }
  return o;
}
template <class F, class C, class Fill>
PyObject* new_polynomial(Fill&& fill) {
  return new_filled<Polynomial<F, C>>(polynomial_type<F, C>(), std::forward<Fill>(fill));
}
// The product m · n computed straight into a new monomial object.
template <class F>
PyObject* new_product(const Monomial<F>& m, const Monomial<F>& n) {
  return new_filled<Monomial<F>>(monomial_type<F>(), [&](Monomial<F>& out) { return F::multiply_into(out, m, n); });
}

// A failed computation raises its message as ValueError.
template <class T>
PyObject* new_object(Result<T> r) {
  if (!r) return raise_value_error(r.error());
  return new_object(std::move(*r));
}

}  // namespace zerandol::py
