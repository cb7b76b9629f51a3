// add_term (accumulate one term) and merge_sorted_terms (sum or difference
// of two sorted maps): which zero entries they keep, insert or drop.
#include <cmath>
#include <limits>

#include "tests/helpers.h"

using namespace test;

namespace {

using NC = NonCommutative;
using P = Polynomial<NC, double>;
using PC = Polynomial<NC, Complex>;

// Single-operator words of index 0, ordered A < B < C < D. Identities sort before them, as the
// ordering tests below rely on.
const auto A = mono(op<NC>('A', 0));
const auto B = mono(op<NC>('B', 0));
const auto C = mono(op<NC>('C', 0));
const auto D = mono(op<NC>('D', 0));
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// merge_sorted_terms logs one trace record under this target for each key found in both operands.
// The counts below therefore measure collisions: for example, p with itself has two keys, and two
// merges give 4 records.
constexpr std::string_view kMergeTarget = "zerandol::polynomials::utils::merge_btreemaps";

}  // namespace

// add_term inserts an absent monomial even with a zero coefficient, and a -0 keeps its sign. B
// sorts after A, so the -0 is at terms[1].
TEST_CASE(add_term_inserts_a_new_monomial_even_with_zero) {
  P p;
  zerandol::add_term(p, A, 0.0);
  CHECK_POLY(p, poly<NC, double>({{A, 0.0}}));

  P q = poly<NC, double>({{A, 1.0}});
  zerandol::add_term(q, B, -0.0);
  CHECK_EQ(q.terms.size(), 2u);
  CHECK(std::signbit(q.terms[1].second));
}

// Each insertion lands in sorted position. Identities come first, index 0 before index 1, then A.
TEST_CASE(add_term_keeps_ascending_order) {
  P p = poly<NC, double>({{B, 2.0}, {D, 4.0}});
  zerandol::add_term(p, C, 3.0);
  zerandol::add_term(p, A, 1.0);
  zerandol::add_term(p, identity<NC>(1), 5.0);
  zerandol::add_term(p, identity<NC>(0), 6.0);
  CHECK_EQ(p.terms.size(), 6u);
  CHECK(std::is_sorted(p.terms.begin(), p.terms.end(), [](auto& a, auto& b) { return a.first < b.first; }));
  CHECK(p.terms[0].first.decode() == identity<NC>(0));
  CHECK(p.terms[1].first.decode() == identity<NC>(1));
  CHECK(p.terms[2].first.decode() == A);
}

// An existing entry is summed in place: 2.0 + 0.5 = 2.5.
TEST_CASE(add_term_adds_to_an_existing_entry) {
  P p = poly<NC, double>({{A, 1.0}, {B, 2.0}});
  zerandol::add_term(p, B, 0.5);
  CHECK_POLY(p, poly<NC, double>({{A, 1.0}, {B, 2.5}}));
}

// 1 + (-1) = 0, so the A entry is removed rather than kept with a zero coefficient.
TEST_CASE(add_term_removes_an_entry_whose_sum_is_zero) {
  P p = poly<NC, double>({{A, 1.0}, {B, 2.0}});
  zerandol::add_term(p, A, -1.0);
  CHECK_POLY(p, poly<NC, double>({{B, 2.0}}));

  // An existing zero entry goes once anything zero is added to it, -0 too.
  P zero = poly<NC, double>({{A, 0.0}, {B, 0.0}});
  zerandol::add_term(zero, A, 0.0);
  zerandol::add_term(zero, B, -0.0);
  CHECK(zero.is_zero());
}

// 1 + NaN is NaN and NaN + (-NaN) is still NaN; neither compares equal to zero, so the entry
// stays.
TEST_CASE(add_term_keeps_nan_sums) {
  P p = poly<NC, double>({{A, 1.0}});
  zerandol::add_term(p, A, kNaN);
  CHECK_EQ(p.terms.size(), 1u);
  CHECK(std::isnan(p.terms[0].second));
  zerandol::add_term(p, A, -kNaN);
  CHECK_EQ(p.terms.size(), 1u);
}

// (1+i) + (-1+0i) = 0+i stays because its imaginary part is nonzero; adding 0-i then makes both
// parts zero, and the entry goes.
TEST_CASE(add_term_complex_zero_needs_both_parts_zero) {
  PC p = poly<NC, Complex>({{A, Complex{1, 1}}});
  zerandol::add_term(p, A, Complex{-1, 0});
  CHECK_POLY(p, poly<NC, Complex>({{A, Complex{0, 1}}}));
  zerandol::add_term(p, A, Complex{0, -1});
  CHECK(p.is_zero());
}

// With sign +1, A gets 1 + (-1) = 0 and is dropped, while B is copied. The single collision gives
// one record; records.at(0) is it because main clears the log before each case.
TEST_CASE(merge_sum_combines_collisions_and_drops_zero_sums) {
  const P left = poly<NC, double>({{A, 1.0}});
  const P right = poly<NC, double>({{A, -1.0}, {B, 2.0}});
  CHECK_POLY(zerandol::merge_sorted_terms(left, right, +1), poly<NC, double>({{B, 2.0}}));
  CHECK_EQ(log_records().count(kMergeTarget), 1u);
  CHECK_EQ(log_records().records.at(0).message, "Key collision in merge_btreemaps, aggregating values.");
  CHECK(log_records().records.at(0).level == zerandol::log::Level::Trace);
}

// With sign -1, left-only A is kept, B gives 2 - 2 = 0 and is dropped, and right-only C is negated
// to -3. A complex right-only entry has both parts negated.
TEST_CASE(merge_difference_negates_right_only_entries) {
  const P left = poly<NC, double>({{A, 1.0}, {B, 2.0}});
  const P right = poly<NC, double>({{B, 2.0}, {C, 3.0}});
  CHECK_POLY(zerandol::merge_sorted_terms(left, right, -1), poly<NC, double>({{A, 1.0}, {C, -3.0}}));
  CHECK_EQ(log_records().count(kMergeTarget), 1u);

  const PC complex_right = poly<NC, Complex>({{A, Complex{1, -2}}});
  CHECK_POLY(zerandol::merge_sorted_terms(PC{}, complex_right, -1), poly<NC, Complex>({{A, Complex{-1, 2}}}));
}

// Unlike add_term, a merge drops zero entries found in only one operand, -0 included. With no
// shared keys, nothing is logged.
TEST_CASE(merge_drops_zero_entries_of_either_operand) {
  const P zero_entry = poly<NC, double>({{A, 0.0}});
  for (int sign : {+1, -1}) {
    CHECK(zerandol::merge_sorted_terms(zero_entry, P{}, sign).is_zero());
    CHECK(zerandol::merge_sorted_terms(P{}, zero_entry, sign).is_zero());
  }
  const P mixed = poly<NC, double>({{A, 0.0}, {B, 1.0}, {C, -0.0}});
  CHECK_POLY(zerandol::merge_sorted_terms(mixed, poly<NC, double>({{D, 0.0}}), +1), poly<NC, double>({{B, 1.0}}));
  CHECK_EQ(log_records().count(kMergeTarget), 0u);
}

// p - p: both keys collide and each difference is zero, so all are dropped. p + p doubles each
// coefficient. Two collisions per merge give 4 records.
TEST_CASE(merge_of_a_polynomial_with_itself) {
  const P p = poly<NC, double>({{A, 1.5}, {B, -2.0}});
  CHECK(zerandol::merge_sorted_terms(p, p, -1).is_zero());
  CHECK_POLY(zerandol::merge_sorted_terms(p, p, +1), poly<NC, double>({{A, 3.0}, {B, -4.0}}));
  CHECK_EQ(log_records().count(kMergeTarget), 4u);

  const PC z = poly<NC, Complex>({{A, Complex{0, 1}}});
  CHECK(zerandol::merge_sorted_terms(z, z, -1).is_zero());
}

// NaN - NaN is NaN, not zero, so the entry survives the difference.
TEST_CASE(merge_keeps_nan) {
  const P p = poly<NC, double>({{A, kNaN}});
  const P difference = zerandol::merge_sorted_terms(p, p, -1);
  CHECK_EQ(difference.terms.size(), 1u);
  CHECK(std::isnan(difference.terms.at(0).second));
}

// The result is in monomial order whichever operand a term comes from: identity 0, identity 1,
// then A to D. In the commutative sum, the x^2 coefficients 1 + (-1) cancel, leaving xy and y.
TEST_CASE(merge_interleaves_in_order_whatever_the_indices) {
  const P left = poly<NC, double>({{A, 1.0}, {C, 3.0}, {identity<NC>(1), 5.0}});
  const P right = poly<NC, double>({{B, 2.0}, {D, 4.0}, {identity<NC>(0), 6.0}});
  CHECK_POLY(zerandol::merge_sorted_terms(left, right, +1),
             poly<NC, double>({{identity<NC>(0), 6.0}, {identity<NC>(1), 5.0}, {A, 1.0}, {B, 2.0}, {C, 3.0}, {D, 4.0}}));

  using CM = Commutative;
  const auto x = op<CM>('x', 0), y = op<CM>('y', 0);
  const Polynomial<CM, double> u = poly<CM, double>({{powers({{x, 2}}), 1.0}, {mono(y), 1.0}});
  const Polynomial<CM, double> v = poly<CM, double>({{powers({{x, 1}, {y, 1}}), 1.0}, {powers({{x, 2}}), -1.0}});
  CHECK_POLY(zerandol::merge_sorted_terms(u, v, +1),
             poly<CM, double>({{powers({{x, 1}, {y, 1}}), 1.0}, {mono(y), 1.0}}));
}
