// A constraint lhs == rhs or lhs >= rhs; each side a polynomial or a scalar.
#pragma once
#include <utility>
#include <variant>

#include "core/arithmetic.h"
#include "core/polynomial.h"
#include "core/result.h"

namespace zerandol {

template <class F, class C>
using ConstraintSide = std::variant<Polynomial<F, C>, C>;

template <class F, class C>
struct Constraint {
  ConstraintSide<F, C> lhs;
  ConstraintSide<F, C> rhs;
  // False reads lhs == rhs and true reads lhs >= rhs, so for an inequality the order of the two
  // sides matters.
  bool is_inequality = false;
};

template <class F>
ConstraintSide<F, Complex> promote(const ConstraintSide<F, double>& side) {
  // A polynomial side goes through the polynomial overload of promote; a scalar side becomes a
  // complex number with zero imaginary part.
  if (const auto* p = std::get_if<Polynomial<F, double>>(&side)) return promote(*p);
  return Complex{std::get<double>(side), 0.0};
}

template <class F>
Constraint<F, Complex> promote(const Constraint<F, double>& c) {
  return {promote(c.lhs), promote(c.rhs), c.is_inequality};
}

// lhs - rhs, the form of operator constraints (== 0 or >= 0).
template <class F, class C>
Result<Polynomial<F, C>> into_polynomial_diff(Constraint<F, C> c) {
  auto* lp = std::get_if<Polynomial<F, C>>(&c.lhs);
  auto* rp = std::get_if<Polynomial<F, C>>(&c.rhs);
  if (lp && rp) return *lp - *rp;
  // With a scalar on the right, subtracting it means adding its negation: P == 3 becomes P + (-3).
  if (lp) return add_scalar(std::move(*lp), C(-std::get<C>(c.rhs)));
  // With a scalar on the left, v - P is built as -P plus v, keeping the sign so that >= still
  // reads as nonnegative.
  if (rp) return add_scalar(-std::move(*rp), std::get<C>(c.lhs));
  return Error{"Both sides of an operator constraint cannot be scalars."};
}

// (P, v) with the constraint reading P == v or P >= v.
template <class F, class C>
Result<std::pair<Polynomial<F, C>, C>> into_poly_scalar_tuple(Constraint<F, C> c) {
  auto* lp = std::get_if<Polynomial<F, C>>(&c.lhs);
  auto* rp = std::get_if<Polynomial<F, C>>(&c.rhs);
  if (lp && rp)
    return Error{"Cannot convert this constraint to a (polynomial, scalar) form as both sides are polynomials."};
  if (!lp && !rp)
    return Error{"Cannot convert this constraint to a (polynomial, scalar) form as both sides are scalars."};
  if (lp) return std::pair{std::move(*lp), std::get<C>(c.rhs)};
  const C v = std::get<C>(c.lhs);
  // v >= P is rewritten as -P >= -v so the polynomial sits first; an equality needs no sign
  // change.
  if (c.is_inequality) return std::pair{-std::move(*rp), C(-v)};
  return std::pair{std::move(*rp), v};
}

}  // namespace zerandol
