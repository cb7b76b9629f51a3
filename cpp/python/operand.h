// Classification of the operands of the algebra classes' slots, in the
// order in which the number protocol tries them.
#pragma once
#include "core/arithmetic.h"
#include "python/classes.h"

namespace zerandol::py {

template <class F>
struct Operand {
  enum class Kind { Other, Operator, Monomial, RealPolynomial, ComplexPolynomial, Real, Complex };
  Kind kind = Kind::Other;
  PyObject* object = nullptr;
  double real = 0;
  zerandol::Complex complex{};

  bool is_algebra() const { return kind >= Kind::Operator && kind <= Kind::ComplexPolynomial; }
  bool is_term() const { return kind == Kind::Operator || kind == Kind::Monomial; }
  bool is_scalar() const { return kind == Kind::Real || kind == Kind::Complex; }
  bool is_complex() const { return kind == Kind::ComplexPolynomial || kind == Kind::Complex; }

  Operator<F> op() const { return value_of<Operator<F>>(object); }
  const Monomial<F>& monomial() const { return value_of<Monomial<F>>(object); }
  const Polynomial<F, double>& real_polynomial() const { return value_of<Polynomial<F, double>>(object); }
  const Polynomial<F, zerandol::Complex>& complex_polynomial() const {
    return value_of<Polynomial<F, zerandol::Complex>>(object);
  }

  // An operator enters arithmetic as its one-factor monomial.
  Monomial<F> as_monomial() const { return kind == Kind::Operator ? F::from_operator(op()) : monomial(); }
  // The same in the stored form, built straight from an operator.
  [[gnu::always_inline]] CompactMonomial<F> as_compact() const {
    if (kind != Kind::Operator) return CompactMonomial<F>(monomial());
    const Operator<F> o = op();
    return CompactMonomial<F>::single(F::operator_item(o), o.moment_matrix_id());
  }

  // Any algebra operand but a complex polynomial, as a real polynomial.
  // `room` more terms fit without regrowing: adding a scalar inserts one.
  Polynomial<F, double> as_real_polynomial(std::size_t room = 0) const {
    if (kind == Kind::RealPolynomial) return copy_with_room(real_polynomial(), room);
    return term_with_room(1.0, room);
  }
  Polynomial<F, zerandol::Complex> as_complex_polynomial(std::size_t room = 0) const {
    if (kind == Kind::RealPolynomial) return promote(real_polynomial(), room);
    if (kind == Kind::ComplexPolynomial) return copy_with_room(complex_polynomial(), room);
    return term_with_room(promote(1.0), room);
  }

  // Call `fn` with the operand as a polynomial, copying only when it has to
  // be converted.
  template <class Fn>
  decltype(auto) with_real_polynomial(Fn&& fn) const {
    if (kind == Kind::RealPolynomial) return fn(real_polynomial());
    return fn(as_real_polynomial());
  }
  template <class Fn>
  decltype(auto) with_complex_polynomial(Fn&& fn) const {
    if (kind == Kind::ComplexPolynomial) return fn(complex_polynomial());
    return fn(as_complex_polynomial());
  }

  // Calls `fn` with the operand's core value (operator or monomial).
  template <class Fn>
  decltype(auto) visit_term(Fn&& fn) const {
    if (kind == Kind::Operator) return fn(op());
    return fn(monomial());
  }

 private:
  template <class C>
  static Polynomial<F, C> copy_with_room(const Polynomial<F, C>& source, std::size_t room) {
    Polynomial<F, C> p;
    p.terms.reserve(source.terms.size() + room);
    p.terms.append(source.terms.begin(), source.terms.end());
    return p;
  }
  // The operand's term with coefficient `one`.
  template <class C>
  Polynomial<F, C> term_with_room(C one, std::size_t room) const {
    Polynomial<F, C> p;
    p.terms.reserve(1 + room);
    p.terms.emplace_back(as_compact(), one);
    return p;
  }
};

// Only the algebra kinds; anything else is Other, untouched.
template <class F>
[[gnu::always_inline]] inline Operand<F> algebra_operand(PyObject* o) {
  using K = typename Operand<F>::Kind;
  Operand<F> r;
  r.object = o;
  if (is_operator<F>(o)) r.kind = K::Operator;
  else if (is_monomial<F>(o)) r.kind = K::Monomial;
  else if (is_polynomial<F, double>(o)) r.kind = K::RealPolynomial;
  else if (is_polynomial<F, zerandol::Complex>(o)) r.kind = K::ComplexPolynomial;
  return r;
}

// Any other object: a real or complex scalar, or Other.
template <class F>
Operand<F> general_scalar_operand(PyObject* o) {
  using K = typename Operand<F>::Kind;
  Operand<F> r;
  r.object = o;
  if (auto s = as_real(o)) {
    r.kind = K::Real;
    r.real = *s;
  } else if (auto z = as_complex(o)) {
    r.kind = K::Complex;
    r.complex = *z;
  }
  return r;
}

// A plain float or int (one that fits a double), the commonest scalars,
// read without a call for the general conversion.
template <class F>
[[gnu::always_inline]] inline bool plain_number_operand(PyObject* o, Operand<F>& r) {
  if (!read_plain_real(o, r.real)) return false;
  r.kind = Operand<F>::Kind::Real;
  r.object = o;
  return true;
}

// Only the scalar kinds.
template <class F>
[[gnu::always_inline]] inline Operand<F> scalar_operand(PyObject* o) {
  Operand<F> r;
  return plain_number_operand(o, r) ? r : general_scalar_operand<F>(o);
}

// Plain numbers first: a type test each, where the algebra classes take
// four.
template <class F>
[[gnu::always_inline]] inline Operand<F> classify(PyObject* o) {
  Operand<F> r;
  if (plain_number_operand(o, r)) return r;
  r = algebra_operand<F>(o);
  return r.is_algebra() ? r : general_scalar_operand<F>(o);
}

}  // namespace zerandol::py
