// Coercion of arbitrary Python values into the algebra's values: numbers,
// operators, monomials and polynomials are interchangeable where a
// polynomial or monomial of a given class is expected. Each row clears its
// own ordinary conversion failures; only the final failure is reported.
#pragma once
#include <optional>
#include <string>

#include "core/arithmetic.h"
#include "python/classes.h"
#include "python/names.h"
#include "python/operand.h"

namespace zerandol::py {

template <class F, class C>
Polynomial<F, C> constant_polynomial(C value) {
  return Polynomial<F, C>::single(Monomial<F>::identity(0), value);
}

// The algebra classes are recognised by exact type before any number is
// tried: they never read as numbers, so the results are those of the rows'
// order, without raising and clearing an exception per number tried.

template <class F>
std::optional<Polynomial<F, double>> coerce_real_polynomial(PyObject* o) {
  using K = typename Operand<F>::Kind;
  const Operand<F> u = algebra_operand<F>(o);
  if (u.kind == K::ComplexPolynomial) return std::nullopt;
  if (u.is_algebra()) return u.as_real_polynomial();
  if (auto s = as_real(o)) return constant_polynomial<F>(*s);
  return std::nullopt;
}

template <class F>
std::optional<Polynomial<F, Complex>> coerce_complex_polynomial(PyObject* o) {
  const Operand<F> u = algebra_operand<F>(o);
  if (u.is_algebra()) return u.as_complex_polynomial();
  if (auto z = as_complex(o)) return constant_polynomial<F>(*z);
  if (auto s = as_real(o)) return constant_polynomial<F>(promote(*s));
  return std::nullopt;
}

template <class F, class C>
std::optional<Polynomial<F, C>> coerce_polynomial(PyObject* o) {
  if constexpr (std::is_same_v<C, double>) return coerce_real_polynomial<F>(o);
  else return coerce_complex_polynomial<F>(o);
}

template <class F>
std::optional<Monomial<F>> coerce_monomial(PyObject* o) {
  const Operand<F> u = algebra_operand<F>(o);
  if (u.is_term()) return u.as_monomial();
  if (u.is_algebra()) return std::nullopt;
  if (auto s = as_real(o); s && *s == 1.0) return Monomial<F>::identity(0);
  return std::nullopt;
}

// The same, raising TypeError with the target's message on failure.
template <class F, class C>
std::optional<Polynomial<F, C>> extract_polynomial(PyObject* o) {
  auto p = coerce_polynomial<F, C>(o);
  if (!p) PyErr_Format(PyExc_TypeError, "Couldn't convert to %s", PolynomialNames<F, C>::kInternalName);
  return p;
}

template <class F>
std::optional<Monomial<F>> extract_monomial(PyObject* o) {
  auto m = coerce_monomial<F>(o);
  if (!m) PyErr_SetString(PyExc_TypeError, FlavourNames<F>::kMonomialCoercionError);
  return m;
}

}  // namespace zerandol::py
