// The algebra classes seen from C++: their type objects (created on first
// use), instance tests and constructors of new instances.
#pragma once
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

template <class F>
PyTypeObject* operator_type();
template <class F>
PyTypeObject* monomial_type();
template <class F, class C>
PyTypeObject* polynomial_type();
template <class F, class C>
PyTypeObject* constraint_type();

template <class F>
bool is_operator(PyObject* o) {
  return PyObject_TypeCheck(o, operator_type<F>());
}
template <class F>
bool is_monomial(PyObject* o) {
  return PyObject_TypeCheck(o, monomial_type<F>());
}
template <class F, class C>
bool is_polynomial(PyObject* o) {
  return PyObject_TypeCheck(o, (polynomial_type<F, C>()));
}
template <class F, class C>
bool is_constraint(PyObject* o) {
  return PyObject_TypeCheck(o, (constraint_type<F, C>()));
}

template <class F>
PyObject* new_object(Operator<F> op) {
  return wrap(operator_type<F>(), op);
}
template <class F>
PyObject* new_object(Monomial<F> m) {
  return wrap(monomial_type<F>(), std::move(m));
}
template <class F, class C>
PyObject* new_object(Polynomial<F, C> p) {
  return wrap(polynomial_type<F, C>(), std::move(p));
}
template <class F, class C>
PyObject* new_object(Constraint<F, C> c) {
  return wrap(constraint_type<F, C>(), std::move(c));
}
// A failed computation raises its message as ValueError.
template <class T>
PyObject* new_object(Result<T> r) {
  if (!r) return raise_value_error(r.error());
  return new_object(std::move(*r));
}

}  // namespace zerandol::py
