// The number protocol shared by the operator, monomial and polynomial
// classes of one flavour. Forward operations take the receiving object on
// the left; reflected ones accept scalars only.
#pragma once
#include "core/arithmetic.h"
#include "python/constraints.h"
#include "python/operand.h"
#include "python/support/guard.h"
#include "python/support/type_builder.h"

namespace zerandol::py {

// Holds no state: every member is static, and each slot classifies its PyObject operands into
// Operand values once and then dispatches on their Kind to the core arithmetic. The results become
// new Python objects.
template <class F>
struct NumberProtocol {
  using O = Operand<F>;
  using K = typename O::Kind;
  using RealPoly = Polynomial<F, double>;
  using ComplexPoly = Polynomial<F, Complex>;

  // Returns a new reference to NotImplemented, so every caller owns what it gets back.
  static PyObject* not_implemented() { Py_RETURN_NOTIMPLEMENTED; }

  // new_object(op(u, v)) with both operands as complex polynomials.
  template <class Op>
  static PyObject* both_complex(const O& u, const O& v, Op op) {
    // The nesting keeps both converted polynomials alive while `op` runs. A side that already
    // holds a complex polynomial is passed by reference, and only the other side is converted.
    return u.with_complex_polynomial([&](const ComplexPoly& p) {
      return v.with_complex_polynomial([&](const ComplexPoly& q) { return new_object(op(p, q)); });
    });
  }

  // u + v (sign 1) or u - v (sign -1).
  static PyObject* add(const O& u, const O& v, int sign) {
    // Both operands are algebra objects here. The result is complex if either side is complex;
    // otherwise both sides are read as real polynomials, with a term getting coefficient 1.0.
    if (v.is_algebra()) {
      if (u.is_complex() || v.is_complex())
        return both_complex(u, v, [&](const auto& p, const auto& q) { return merge_sorted_terms(p, q, sign); });
      return u.with_real_polynomial([&](const RealPoly& p) {
        return v.with_real_polynomial([&](const RealPoly& q) { return new_object(merge_sorted_terms(p, q, sign)); });
      });
    }
    // The sign is folded into the scalar. For example, u - 2.5 reaches here with sign -1 and
    // becomes u + (-2.5).
    if (v.kind == K::Real) {
      const double s = sign * v.real;
      if (u.is_term()) return term_plus_scalar(u, 1.0, s);
      if (u.is_complex()) return polynomial_plus_scalar(u.complex_polynomial(), promote(s));
      return polynomial_plus_scalar(u.real_polynomial(), s);
    }
    if (v.kind == K::Complex) {
      const Complex s = sign > 0 ? v.complex : -v.complex;
      if (u.is_term()) return term_plus_scalar(u, promote(1.0), s);
      if (u.is_complex()) return polynomial_plus_scalar(u.complex_polynomial(), s);
      // The real polynomial is promoted with room for one more term, which add_scalar may insert
      // as the constant.
      return new_object(add_scalar(u.as_complex_polynomial(1), s));
    }
    // The right operand is neither an algebra object nor a scalar.
    return not_implemented();
  }

  // c·u + s and p + s, built in their new objects.
  template <class C>
  static PyObject* term_plus_scalar(const O& u, C c, C s) {
    // The term enters as c times its compact monomial; `s` is added into the polynomial that
    // new_polynomial hands to the callback.
    return new_polynomial<F, C>([&](Polynomial<F, C>& out) { add_scalar_into(out, u.as_compact(), c, s); });
  }
  template <class C>
  static PyObject* polynomial_plus_scalar(const Polynomial<F, C>& p, C s) {
    return new_polynomial<F, C>([&](Polynomial<F, C>& out) { return add_scalar_into(out, p, s); });
  }

  // Term pairs are checked before polynomials. The operand order is kept throughout
  // (multiply_left, multiply_right), since a non-commutative product depends on which factor is on
  // the left.
  static PyObject* multiply(const O& u, const O& v) {
    if (u.kind == K::Monomial && v.kind == K::Monomial) return new_product(u.monomial(), v.monomial());
    if (u.is_term() && v.is_term())
      return u.visit_term([&](const auto& a) { return v.visit_term([&](const auto& b) { return new_object(F::multiply(a, b)); }); });
    if (u.is_term() && (v.kind == K::RealPolynomial || v.kind == K::ComplexPolynomial)) {
      return u.visit_term([&](const auto& a) {
        if (v.kind == K::RealPolynomial) return new_object(multiply_left(a, v.real_polynomial()));
        return new_object(multiply_left(a, v.complex_polynomial()));
      });
    }
    // Only a polynomial `u` reaches here, because every term `u` with a term or polynomial `v` has
    // returned above. So the fallback branch below is the complex polynomial.
    if (v.is_term()) {
      return v.visit_term([&](const auto& b) {
        if (u.kind == K::RealPolynomial) return new_object(multiply_right(u.real_polynomial(), b));
        return new_object(multiply_right(u.complex_polynomial(), b));
      });
    }
    // Both operands are polynomials here; a mixed real/complex pair promotes the real side.
    if (v.is_algebra()) {
      if (u.is_complex() || v.is_complex())
        return both_complex(u, v, [](const auto& p, const auto& q) { return zerandol::multiply(p, q); });
      return new_object(zerandol::multiply(u.real_polynomial(), v.real_polynomial()));
    }
    // The right operand is a scalar or Other; scale_by returns NotImplemented for Other.
    return scale_by(u, v, false);
  }

  // u * s or u / s for a scalar s; division multiplies by the reciprocal.
  static PyObject* scale_by(const O& u, const O& v, bool divide) {
    if (v.kind == K::Real) {
      // Division becomes multiplication, so u / 4.0 scales by 0.25.
      const double s = divide ? reciprocal(v.real) : v.real;
      if (u.is_complex()) return new_object(scale(u.complex_polynomial(), promote(s)));
      if (u.is_term()) return new_object(term_times(u, s));
      return new_object(scale(u.real_polynomial(), s));
    }
    if (v.kind == K::Complex) {
      const Complex z = divide ? reciprocal(v.complex) : v.complex;
      if (u.is_term()) return new_object(term_times(u, z));
      // A real polynomial is promoted and a complex one is copied, before scaling.
      return new_object(scale(u.as_complex_polynomial(), z));
    }
    return not_implemented();
  }

  // {u: s}, or the zero polynomial for a zero s.
  template <class C>
  static Polynomial<F, C> term_times(const O& u, C s) {
    // A zero scalar yields an empty polynomial rather than a term with a zero coefficient; for
    // example, x * 0 has no terms.
    if (is_zero(s)) return {};
    return Polynomial<F, C>::single(u.as_compact(), s);
  }

  static PyObject* power(const O& u, PyObject* exponent, PyObject* modulo) {
    const auto k = as_u8(exponent);
    // Only an exponent for which as_u8 yields a value is accepted, and three-argument pow with a
    // modulus is declined.
    if (!k || modulo != Py_None) return not_implemented();
    switch (u.kind) {
      case K::Operator: return new_object(F::power(u.op(), *k));
      case K::Monomial: return new_object(zerandol::power(u.monomial(), *k));
      case K::RealPolynomial: return new_object(zerandol::power(u.real_polynomial(), *k));
      // Only algebra kinds reach here, so the default branch is the complex polynomial.
      default: return new_object(zerandol::power(u.complex_polynomial(), *k));
    }
  }

  static PyObject* negate(const O& u) {
    if (u.kind == K::ComplexPolynomial) return new_object(-u.complex_polynomial());
    if (u.kind == K::RealPolynomial) return new_object(-u.real_polynomial());
    // A term is negated by making it a one-term real polynomial with coefficient -1.0, so -x is a
    // polynomial, not an operator or monomial.
    return new_object(RealPoly::single(u.as_compact(), -1.0));
  }

  // ---- slots ---------------------------------------------------------------

  // Forward when the left operand is ours; otherwise, or when that gives
  // NotImplemented, the reflected form with a scalar on the left.
  template <class Forward, class Reflected>
  static PyObject* binary(PyObject* a, PyObject* b, Forward forward, Reflected reflected) {
    // Captured by value: the closure is the two operands (the operations
    // are empty), not four addresses packed for every call.
    return guard([a, b, forward, reflected]() -> PyObject* {
      // Each operand is classified once.
      const O left = algebra_operand<F>(a);
      // When the left operand is ours, the right one gets the full classification, with plain
      // numbers tested first.
      if (left.is_algebra()) {
        PyObject* result = forward(left, classify<F>(b));
        if (result != Py_NotImplemented) return result;
        // A declined forward operation does not fall back to the reflected form. Its
        // NotImplemented is released, and a fresh one is returned below, letting Python try the
        // other operand's slot.
        Py_DECREF(result);
      } else if (const O u = algebra_operand<F>(b); u.is_algebra()) {
        // The right operand is ours, so reflected receives it first, with the left operand only
        // accepted as a scalar.
        if (const O s = scalar_operand<F>(a); s.is_scalar()) return reflected(u, s);
      }
      return not_implemented();
    });
  }

  static PyObject* nb_add(PyObject* a, PyObject* b) {
    // s + u equals u + s, so the reflected form reuses add.
    return binary(a, b, [](const O& u, const O& v) { return add(u, v, +1); },
                  [](const O& u, const O& s) { return add(u, s, +1); });
  }
  static PyObject* nb_subtract(PyObject* a, PyObject* b) {
    return binary(a, b, [](const O& u, const O& v) { return add(u, v, -1); },
                  [](const O& u, const O& s) -> PyObject* {
                    // s - u is (-u) + s.
                    if (s.kind == K::Real) {
                      // A term becomes -1·u + s; for example, 3 - x has coefficient -1.0 on x plus
                      // the constant 3.
                      if (u.is_term()) return term_plus_scalar(u, -1.0, s.real);
                      // The room for one extra term lets add_scalar insert the constant without
                      // regrowing.
                      if (u.is_complex()) return new_object(add_scalar(-u.as_complex_polynomial(1), promote(s.real)));
                      return new_object(add_scalar(-u.as_real_polynomial(1), s.real));
                    }
                    // Negated before promotion: a real u keeps +0 imaginary parts.
                    if (u.is_term()) return term_plus_scalar(u, promote(-1.0), s.complex);
                    if (u.is_complex()) return new_object(add_scalar(-u.as_complex_polynomial(1), s.complex));
                    return new_object(add_scalar(promote(-u.as_real_polynomial(), 1), s.complex));
                  });
  }
  static PyObject* nb_multiply(PyObject* a, PyObject* b) {
    // Scalars commute with every operand, so s * u is computed as u scaled by s.
    return binary(a, b, [](const O& u, const O& v) { return multiply(u, v); },
                  [](const O& u, const O& s) { return scale_by(u, s, false); });
  }
  static PyObject* nb_true_divide(PyObject* a, PyObject* b) {
    // Only a scalar divisor is handled: algebra / algebra gets NotImplemented from scale_by, and
    // scalar / algebra is always declined.
    return binary(a, b, [](const O& u, const O& v) { return scale_by(u, v, true); },
                  [](const O&, const O&) { return not_implemented(); });
  }
  static PyObject* nb_power(PyObject* a, PyObject* b, PyObject* modulo) {
    return guard([&]() -> PyObject* {
      const O u = algebra_operand<F>(a);
      // Only the base is classified; the exponent and modulo go to power raw, and a scalar base
      // with an algebra exponent is declined.
      if (!u.is_algebra()) return not_implemented();
      return power(u, b, modulo);
    });
  }
  static PyObject* nb_negative(PyObject* a) {
    return guard([&] { return negate(algebra_operand<F>(a)); });
  }

  // ==, >=, <= build constraints; != negates the truth of ==.
  static PyObject* richcompare(PyObject* self, PyObject* other, int op) {
    return guard([&]() -> PyObject* {
      switch (op) {
        // The boolean selects an inequality. Py_LE swaps the operands, so a <= b is built as b >=
        // a.
        case Py_EQ: return make_constraint<F>(self, other, false);
        case Py_GE: return make_constraint<F>(self, other, true);
        case Py_LE: return make_constraint<F>(other, self, true);
        case Py_NE: {
          PyObject* equal = make_constraint<F>(self, other, false);
          // Py_LT and Py_GT fall to the default branch and are declined.
          if (equal == nullptr) return nullptr;
          // The equality constraint's truth value is read through Python, then the constraint is
          // released; an error from that test propagates as nullptr.
          const int truth = PyObject_IsTrue(equal);
          Py_DECREF(equal);
          if (truth < 0) return nullptr;
          return PyBool_FromLong(!truth);
        }
        default: return not_implemented();
      }
    });
  }

  // Registers the seven slots on the caller's builder; the polynomial class calls this after
  // adding its own slots.
  static void install(TypeBuilder& type) {
    type.slot_fn(Py_nb_add, &nb_add)
        .slot_fn(Py_nb_subtract, &nb_subtract)
        .slot_fn(Py_nb_multiply, &nb_multiply)
        .slot_fn(Py_nb_true_divide, &nb_true_divide)
        .slot_fn(Py_nb_power, &nb_power)
        .slot_fn(Py_nb_negative, &nb_negative)
        .slot_fn(Py_tp_richcompare, &richcompare);
  }
};

}  // namespace zerandol::py
