// The two readings of a constraint used by the relaxation builder:
// lhs - rhs (operator constraints) and (polynomial, scalar) pairs (moment
// and normalisation constraints), for both flavours and coefficient kinds.
#include <cmath>
#include <string>
#include <type_traits>

#include "core/constraint.h"
#include "tests/helpers.h"

using namespace test;
using zerandol::Constraint;
using zerandol::into_poly_scalar_tuple;
using zerandol::into_polynomial_diff;

namespace {

// CHECK_ERROR compares the whole error string, so this text must match exactly, including the line
// break and the sixteen spaces that follow it.
const std::string kAmbiguous =
    "Adding a scalar to a polynomial with monomials having different moment matrix indices is ambiguous. \n"
    "                Use the dedicated identity operator instead.";
// into_polynomial_diff fails with this text when both sides are scalars, for an equality and for
// an inequality alike.
const std::string kBothScalars = "Both sides of an operator constraint cannot be scalars.";
// into_poly_scalar_tuple fails with this text when both sides are polynomials, even when both are
// the zero polynomial.
const std::string kTuplePolynomials =
    "Cannot convert this constraint to a (polynomial, scalar) form as both sides are polynomials.";
const std::string kTupleScalars =
    "Cannot convert this constraint to a (polynomial, scalar) form as both sides are scalars.";

// Monomials a, b, c of index 0, a3 of index 3 and the identities, per flavour.
template <class F>
struct Vars {
  Monomial<F> a = mono(op<F>('a', 0));
  Monomial<F> b = mono(op<F>('b', 0));
  Monomial<F> c = mono(op<F>('c', 0));
  // Same label and operator index as a, but moment matrix index 3, so a polynomial holding both a
  // and a3 mixes indices.
  Monomial<F> a3 = mono(op<F>('a', 0, 3));
  // The identities one and one3 are where a scalar side lands when it is folded into a polynomial
  // of index 0 or 3.
  Monomial<F> one = identity<F>(0);
  Monomial<F> one3 = identity<F>(3);
};

// Builds a constraint from lhs, rhs and is_inequality in that order; each side converts implicitly
// from either a polynomial or a scalar of type C.
template <class F, class C>
Constraint<F, C> make(zerandol::ConstraintSide<F, C> lhs, zerandol::ConstraintSide<F, C> rhs, bool inequality) {
  return {std::move(lhs), std::move(rhs), inequality};
}

// (a + 2b) - (a + 3c): the a terms cancel and are dropped, leaving 2b - 3c, whether or not the
// constraint is an inequality.
template <class F, class C>
void diff_of_two_polynomials() {
  Vars<F> v;
  const auto p = poly<F, C>({{v.a, C(1)}, {v.b, C(2)}});
  const auto q = poly<F, C>({{v.a, C(1)}, {v.c, C(3)}});
  for (bool inequality : {false, true}) {
    auto r = into_polynomial_diff(make<F, C>(p, q, inequality));
    CHECK_OK(r);
    if (r) CHECK_POLY(*r, (poly<F, C>({{v.b, C(2)}, {v.c, C(-3)}})));
  }
}

// Polynomial minus scalar: the scalar is subtracted from the coefficient of the identity of the
// polynomial's index.
template <class F, class C>
void diff_of_polynomial_and_scalar() {
  Vars<F> v;
  // The constant term cancels and goes.
  auto cancel = into_polynomial_diff(make<F, C>(poly<F, C>({{v.one, C(1)}, {v.a, C(2)}}), C(1), false));
  CHECK_OK(cancel);
  if (cancel) CHECK_POLY(*cancel, (poly<F, C>({{v.a, C(2)}})));
  // The constant lands on the identity of the polynomial's index.
  auto shifted = into_polynomial_diff(make<F, C>(poly<F, C>({{v.a3, C(1)}}), C(2.5), true));
  CHECK_OK(shifted);
  if (shifted) CHECK_POLY(*shifted, (poly<F, C>({{v.one3, C(-2.5)}, {v.a3, C(1)}})));
  // A zero scalar changes nothing, keeps zero entries and checks no index.
  const auto zero_entry = poly<F, C>({{v.a, C(0)}, {v.a3, C(1)}});
  auto unchanged = into_polynomial_diff(make<F, C>(zero_entry, C(0), false));
  CHECK_OK(unchanged);
  if (unchanged) CHECK_POLY(*unchanged, zero_entry);
}

// Scalar minus polynomial, read as -q + s.
template <class F, class C>
void diff_of_scalar_and_polynomial() {
  Vars<F> v;
  // -q + s: negation keeps the zero entry.
  auto r = into_polynomial_diff(make<F, C>(C(2), poly<F, C>({{v.a, C(1)}, {v.b, C(0)}}), true));
  CHECK_OK(r);
  if (r) {
    CHECK_POLY(*r, (poly<F, C>({{v.one, C(2)}, {v.a, C(-1)}, {v.b, C(0)}})));
  }
  // 1 - (I + a): the identity coefficient becomes 1 - 1 = 0 and is dropped, leaving -a.
  auto cancel = into_polynomial_diff(make<F, C>(C(1), poly<F, C>({{v.one, C(1)}, {v.a, C(1)}}), false));
  CHECK_OK(cancel);
  if (cancel) CHECK_POLY(*cancel, (poly<F, C>({{v.a, C(-1)}})));
}

// Zero polynomial minus 2 puts -2 on the identity of index 0 and logs exactly one warning. main
// clears the kept records before each case, so the count of 1 covers this case only.
template <class F, class C>
void diff_with_zero_polynomial_logs_a_warning() {
  Vars<F> v;
  auto r = into_polynomial_diff(make<F, C>(Polynomial<F, C>{}, C(2), false));
  CHECK_OK(r);
  if (r) CHECK_POLY(*r, (poly<F, C>({{v.one, C(-2)}})));
  // The warning prints the added value, -2, which is written -2+0i for complex coefficients.
  const std::string number = std::is_same_v<C, double> ? "-2" : "-2+0i";
  CHECK_EQ(log_records().count("zerandol::polynomials::polynomial"), 1u);
  // Guards records.back(), which must not be called on an empty vector after the count check has
  // already failed.
  if (!log_records().records.empty()) {
    const auto& record = log_records().records.back();
    CHECK(record.level == zerandol::log::Level::Warn);
    CHECK_EQ(record.message, number + " was added to a zero polynomial, its moment matrix index has been set to 0.");
  }
}

template <class F, class C>
void diff_fails_on_mixed_indices_or_two_scalars() {
  Vars<F> v;
  const auto mixed = poly<F, C>({{v.a, C(1)}, {v.a3, C(1)}});
  auto left = into_polynomial_diff(make<F, C>(mixed, C(1), false));
  CHECK_ERROR(left, kAmbiguous);
  auto right = into_polynomial_diff(make<F, C>(C(1), mixed, true));
  CHECK_ERROR(right, kAmbiguous);
  // A zero scalar skips the index check: 0 - (a + a3) succeeds with both terms negated, where the
  // nonzero scalar above failed.
  auto zero_scalar = into_polynomial_diff(make<F, C>(C(0), mixed, true));
  CHECK_OK(zero_scalar);
  if (zero_scalar) CHECK_POLY(*zero_scalar, (poly<F, C>({{v.a, C(-1)}, {v.a3, C(-1)}})));
  for (bool inequality : {false, true}) {
    auto scalars = into_polynomial_diff(make<F, C>(C(1), C(2), inequality));
    CHECK_ERROR(scalars, kBothScalars);
  }
}

// A polynomial on the left and a scalar on the right become (p, 3) unchanged. The zero entry of a
// stays, for both kinds of constraint.
template <class F, class C>
void tuple_rows() {
  Vars<F> v;
  const auto p = poly<F, C>({{v.a, C(0)}, {v.b, C(2)}});
  for (bool inequality : {false, true}) {
    auto r = into_poly_scalar_tuple(make<F, C>(p, C(3), inequality));
    CHECK_OK(r);
    if (r) {
      CHECK_POLY(r->first, p);
      CHECK_EQ(r->second, C(3));
    }
  }
  // An equality with the scalar on the left only swaps the sides; nothing is negated.
  auto equality = into_poly_scalar_tuple(make<F, C>(C(3), p, false));
  CHECK_OK(equality);
  if (equality) {
    CHECK_POLY(equality->first, p);
    CHECK_EQ(equality->second, C(3));
  }
  // v >= q is read as -q >= -v; the zero entry stays.
  auto swapped = into_poly_scalar_tuple(make<F, C>(C(3), p, true));
  CHECK_OK(swapped);
  if (swapped) {
    CHECK_POLY(swapped->first, (poly<F, C>({{v.a, C(0)}, {v.b, C(-2)}})));
    CHECK_EQ(swapped->second, C(-3));
  }
}

// Covers the failures: both sides polynomials, or both scalars.
template <class F, class C>
void tuple_errors() {
  Vars<F> v;
  const auto p = poly<F, C>({{v.a, C(1)}});
  for (bool inequality : {false, true}) {
    auto polynomials = into_poly_scalar_tuple(make<F, C>(p, p, inequality));
    CHECK_ERROR(polynomials, kTuplePolynomials);
    // The zero polynomial is still a polynomial side.
    auto zeros = into_poly_scalar_tuple(make<F, C>(Polynomial<F, C>{}, Polynomial<F, C>{}, inequality));
    CHECK_ERROR(zeros, kTuplePolynomials);
    auto scalars = into_poly_scalar_tuple(make<F, C>(C(1), C(1), inequality));
    CHECK_ERROR(scalars, kTupleScalars);
  }
  // A zero polynomial against a zero scalar is one polynomial side and one scalar side, so it
  // succeeds and yields the zero polynomial.
  auto zero_side = into_poly_scalar_tuple(make<F, C>(Polynomial<F, C>{}, C(0), true));
  CHECK_OK(zero_side);
  if (zero_side) CHECK(zero_side->first.is_zero());
}

// Runs every row check for one flavour and coefficient kind. The warning check runs in cases of
// its own, so its record count starts from a log cleared for that case alone.
template <class F, class C>
void all_rows() {
  diff_of_two_polynomials<F, C>();
  diff_of_polynomial_and_scalar<F, C>();
  diff_of_scalar_and_polynomial<F, C>();
  diff_fails_on_mixed_indices_or_two_scalars<F, C>();
  tuple_rows<F, C>();
  tuple_errors<F, C>();
}

}  // namespace

// The four cases cover both flavours with both real and complex coefficients.
TEST_CASE(constraint_rows_noncommutative_real) { all_rows<NonCommutative, double>(); }
TEST_CASE(constraint_rows_noncommutative_complex) { all_rows<NonCommutative, Complex>(); }
TEST_CASE(constraint_rows_commutative_real) { all_rows<Commutative, double>(); }
TEST_CASE(constraint_rows_commutative_complex) { all_rows<Commutative, Complex>(); }

TEST_CASE(diff_zero_polynomial_warning_real) { diff_with_zero_polynomial_logs_a_warning<NonCommutative, double>(); }
TEST_CASE(diff_zero_polynomial_warning_complex) { diff_with_zero_polynomial_logs_a_warning<Commutative, Complex>(); }

// p - (1+2i) puts -1-2i on the identity. (1+2i) - p gives identity 1+2i and a coefficient of
// -(1+i) = -1-i.
TEST_CASE(diff_with_complex_scalars) {
  using F = NonCommutative;
  Vars<F> v;
  const auto p = poly<F, Complex>({{v.a, Complex{1, 1}}});
  auto left = into_polynomial_diff(make<F, Complex>(p, Complex{1, 2}, false));
  CHECK_OK(left);
  if (left) CHECK_POLY(*left, (poly<F, Complex>({{v.one, Complex{-1, -2}}, {v.a, Complex{1, 1}}})));
  auto right = into_polynomial_diff(make<F, Complex>(Complex{1, 2}, p, true));
  CHECK_OK(right);
  if (right) CHECK_POLY(*right, (poly<F, Complex>({{v.one, Complex{1, 2}}, {v.a, Complex{-1, -1}}})));
}

// (1-2i) >= q becomes (-q, -1+2i). Each coefficient and the scalar have both parts negated.
TEST_CASE(tuple_negates_both_parts_of_a_complex_scalar) {
  using F = Commutative;
  Vars<F> v;
  const auto q = poly<F, Complex>({{v.a, Complex{1, 2}}, {v.b, Complex{0, -1}}});
  auto r = into_poly_scalar_tuple(make<F, Complex>(Complex{1, -2}, q, true));
  CHECK_OK(r);
  if (r) {
    CHECK_POLY(r->first, (poly<F, Complex>({{v.a, Complex{-1, -2}}, {v.b, Complex{0, 1}}})));
    CHECK_EQ(r->second, (Complex{-1, 2}));
  }
  // A zero imaginary part is negated too.
  auto real_valued = into_poly_scalar_tuple(make<F, Complex>(Complex{3, 0}, q, true));
  CHECK_OK(real_valued);
  if (real_valued) {
    CHECK_EQ(real_valued->second.real(), -3.0);
    CHECK(std::signbit(real_valued->second.imag()));
  }
  // An equality keeps the scalar as it is.
  auto equality = into_poly_scalar_tuple(make<F, Complex>(Complex{1, -2}, q, false));
  CHECK_OK(equality);
  if (equality) CHECK_EQ(equality->second, (Complex{1, -2}));
}

// promote turns a real constraint into a complex one. It keeps is_inequality and which side is a
// polynomial and which a scalar; get_if returns null if an alternative changed. 2 becomes 2+0i and
// 1.5 becomes 1.5+0i.
TEST_CASE(promoted_constraint_keeps_sides_and_kind) {
  using F = NonCommutative;
  Vars<F> v;
  const Constraint<F, double> real{poly<F, double>({{v.a, 2.0}}), 1.5, true};
  const auto promoted = zerandol::promote(real);
  CHECK(promoted.is_inequality);
  const auto* lhs = std::get_if<Polynomial<F, Complex>>(&promoted.lhs);
  CHECK(lhs != nullptr);
  if (lhs) CHECK_POLY(*lhs, (poly<F, Complex>({{v.a, Complex{2, 0}}})));
  const auto* rhs = std::get_if<Complex>(&promoted.rhs);
  CHECK(rhs != nullptr);
  if (rhs) CHECK_EQ(*rhs, (Complex{1.5, 0}));
}
