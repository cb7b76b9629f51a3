// Substitution rewriting: the working rule order, Greedy on words and on
// exponent maps, product failures, polynomial sums and trace records, the
// bound on non-terminating rules.
#include <string>
#include <vector>

#include "core/rewrite.h"
#include "tests/helpers.h"

using namespace test;
using zerandol::RewritingStrategy;
using zerandol::Rewriter;
using zerandol::SubstitutionMap;

namespace {

using NC = NonCommutative;
using CM = Commutative;
using NCMono = Monomial<NC>;
using CMono = Monomial<CM>;

const auto a = op<NC>('a', 0);
const auto b = op<NC>('b', 0);
const auto c = op<NC>('c', 0);
const auto p = op<NC>('p', 0, 0, {.projector = true});
const auto a1 = op<NC>('a', 0, 1);

template <class F>
Rewriter<F> greedy(SubstitutionMap<F> rules) {
  return Rewriter<F>(std::move(rules), RewritingStrategy::Greedy);
}

template <class F>
std::string text_of(const Monomial<F>& m) {
  std::string out;
  F::append_text(out, m);
  return out;
}

// Rewrites `m` and compares the text of the normal form (or the message).
template <class F>
std::string outcome(const Rewriter<F>& rw, const Monomial<F>& m) {
  auto r = rw.rewrite(m);
  return r ? text_of(*r) : "error: " + r.error();
}

}  // namespace

TEST_CASE(rule_list_sorts_by_degree_difference_keeping_map_order) {
  // Keys: a·a -> I is -2, b·a -> a·b and c·a -> a·c are 0 (map order), a -> b·c is +1.
  SubstitutionMap<NC> rules{{word({a}), word({b, c})},
                            {word({c, a}), word({a, c})},
                            {word({b, a}), word({a, b})},
                            {word({a, a}), identity<NC>()}};
  const auto rw = greedy(rules);
  std::vector<std::string> order;
  for (const auto& [pattern, replacement] : rw.rules()) order.push_back(text_of(pattern));
  CHECK(order == (std::vector<std::string>{"a(0)a(0)", "b(0)a(0)", "c(0)a(0)", "a(0)"}));
}

TEST_CASE(none_strategy_and_empty_map_copy_the_monomial) {
  const auto m = word({b, a, a});
  const Rewriter<NC> none({{word({a, a}), identity<NC>()}}, RewritingStrategy::None);
  CHECK_EQ(outcome(none, m), "b(0)a(0)a(0)");
  CHECK_EQ(outcome(greedy<NC>({}), m), "b(0)a(0)a(0)");
  // None never looks at the rules, not even at a rule that could not apply.
  const Rewriter<NC> broken({{identity<NC>(), identity<NC>(1)}}, RewritingStrategy::None);
  CHECK_EQ(outcome(broken, m), "b(0)a(0)a(0)");
}

TEST_CASE(noncommutative_greedy_cases) {
  struct Case {
    SubstitutionMap<NC> rules;
    NCMono input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // Applied at 0, then again from the first rule.
      {{{word({a, b}), word({c})}}, word({a, b, a, b}), "c(0)c(0)"},
      // a·a does not occur until a·b -> b·a has made it.
      {{{word({a, a}), identity<NC>()}, {word({a, b}), word({b, a})}}, word({a, b, a}), "b(0)"},
      // A pattern longer than the word never matches.
      {{{word({a, b, a}), word({c})}}, word({a, b}), "a(0)b(0)"},
      // Leftmost occurrence first: a·a·a -> b·a, not a·b.
      {{{word({a, a}), word({b})}}, word({a, a, a}), "b(0)a(0)"},
      // Equal keys go in map order: a·b before b·c (both 0), whichever is leftmost.
      {{{word({b, c}), word({a, a})}, {word({a, b}), word({c, c})}}, word({a, b, c}), "c(0)c(0)c(0)"},
      // The replacement joins the prefix at a projector seam: p·a·b with a·b -> p·c gives p·c.
      {{{word({a, b}), word({p, c})}}, word({p, a, b}), "p(0)c(0)"},
      // Both seams join: p·a·p with a -> p collapses to p.
      {{{word({a}), word({p})}}, word({p, a, p}), "p(0)"},
      // An identity replacement lets prefix and suffix meet: p·a·p with a -> I.
      {{{word({a}), identity<NC>()}}, word({p, a, p}), "p(0)"},
      // The word of the identity stays the identity.
      {{{word({a}), word({b})}}, identity<NC>(), "I_0"},
  };
  for (const auto& [rules, input, expected] : cases) CHECK_EQ(outcome(greedy(rules), input), expected);
}

TEST_CASE(noncommutative_product_failures) {
  // The replacement's index differs from the word's: at a seam the operators' parties...
  CHECK_EQ(outcome(greedy<NC>({{word({b}), word({a1})}}), word({a, b})),
           "error: Cannot multiply monomials from different parties: 0 and 1");
  // ...and with an empty prefix the monomials' indices.
  CHECK_EQ(outcome(greedy<NC>({{word({a}), identity<NC>(1)}}), word({a, b})),
           "error: Cannot multiply monomials from different moment matrix indices: 0 and 1");
  CHECK_EQ(outcome(greedy<NC>({{word({a}), word({a1})}}), word({a})),
           "error: Cannot multiply monomials from different moment matrix indices: 0 and 1");
  // An untouched word is fine whatever the rules' indices.
  CHECK_EQ(outcome(greedy<NC>({{word({c}), word({a1})}}), word({a, b})), "a(0)b(0)");
}

TEST_CASE(commutative_greedy_cases) {
  const auto x = op<CM>('x', 0), y = op<CM>('y', 0), z = op<CM>('z', 0);
  const SubstitutionMap<CM> xy_to_z{{powers({{x, 1}, {y, 1}}), powers({{z, 1}})}};
  CHECK_EQ(outcome(greedy(xy_to_z), powers({{x, 2}, {y, 1}})), "x_(0)z_(0)");
  CHECK_EQ(outcome(greedy(xy_to_z), powers({{x, 2}})), "x_(0)^2");
  CHECK_EQ(outcome(greedy(xy_to_z), powers({{x, 1}, {y, 1}})), "z_(0)");
  CHECK_EQ(outcome(greedy(xy_to_z), powers({{x, 3}, {y, 2}, {z, 1}})), "x_(0)z_(0)^3");
  // x² -> 1 and x·y -> y: keys -2 before -1.
  const SubstitutionMap<CM> two{{powers({{x, 1}, {y, 1}}), powers({{y, 1}})}, {powers({{x, 2}}), identity<CM>()}};
  CHECK_EQ(outcome(greedy(two), powers({{x, 3}, {y, 1}})), "y_(0)");
  CHECK_EQ(outcome(greedy(two), powers({{x, 2}})), "1");
}

TEST_CASE(commutative_mismatched_rule_fails_once_reached) {
  const auto x = op<CM>('x', 0), y = op<CM>('y', 0), y1 = op<CM>('y', 0, 1);
  const std::string message =
      "error: Cannot substitute monomial y_(0) with moment matrix index 0 to monomial y_(0)^2 with moment matrix "
      "index 1.";
  // Key +1 after x² -> 1 (key -2).
  const SubstitutionMap<CM> rules{{powers({{x, 2}}), identity<CM>()}, {powers({{y, 1}}), powers({{y1, 2}})}};
  // A monomial the rule would not touch fails all the same...
  CHECK_EQ(outcome(greedy(rules), powers({{x, 1}})), message);
  CHECK_EQ(outcome(greedy(rules), identity<CM>()), message);
  // ...once x² -> 1 no longer applies.
  CHECK_EQ(outcome(greedy(rules), powers({{x, 4}})), message);
  // The quotient × replacement product reports its own failure.
  const SubstitutionMap<CM> cross{{identity<CM>(1), identity<CM>(1)}};
  CHECK_EQ(outcome(greedy(cross), powers({{x, 1}})),
           "error: Cannot multiply monomial x_(0) with moment matrix index 0 with monomial 1 with moment matrix "
           "index 1.");
}

TEST_CASE(polynomial_rewrite_sums_coinciding_monomials_and_traces) {
  const auto x = op<CM>('x', 0), y = op<CM>('y', 0), z = op<CM>('z', 0);
  const auto rw = greedy<CM>({{powers({{x, 1}, {y, 1}}), powers({{z, 1}})}});
  const auto input = poly<CM, double>({{powers({{x, 1}, {y, 1}}), 1.0}, {powers({{z, 1}}), 1.0}});
  auto r = rw.rewrite(input);
  CHECK_OK(r);
  if (r) CHECK_POLY(*r, poly<CM, double>({{powers({{z, 1}}), 2.0}}));
  const auto& records = log_records().records;
  CHECK_EQ(records.size(), 3u);
  if (records.size() == 3) {
    CHECK_EQ(records[0].target, "zerandol::polynomials::polynomial");
    CHECK_EQ(records[0].message, "Rewriting polynomial x_(0)y_(0) + z_(0).");
    CHECK_EQ(records[1].message, "Key collision in merge_btreemaps, aggregating values.");
    CHECK_EQ(records[2].target, "zerandol::polynomials::polynomial");
    CHECK_EQ(records[2].message, "Rewrote polynomial into 2 * z_(0).");
    CHECK(records[2].level == zerandol::log::Level::Trace);
  }
}

TEST_CASE(polynomial_rewrite_edge_cases) {
  const auto rw = greedy<NC>({{word({b, a}), word({a, b})}, {word({c}), identity<NC>(1)}});
  // Empty: nothing logged.
  auto empty = rw.rewrite(Polynomial<NC, Complex>{});
  CHECK_OK(empty);
  if (empty) CHECK(empty->is_zero());
  CHECK(log_records().records.empty());
  // A failing term: the first record only, the product's message.
  auto failing = rw.rewrite(poly<NC, double>({{word({a}), 1.0}, {word({c}), 2.0}}));
  CHECK_ERROR(failing, "Cannot multiply monomials from different moment matrix indices: 0 and 1");
  CHECK_EQ(log_records().records.size(), 1u);
  // Terms that cancel go; a lone zero term stays.
  auto cancel = rw.rewrite(poly<NC, double>({{word({a, b}), 1.0}, {word({b, a}), -1.0}, {word({b}), 3.0}}));
  CHECK_OK(cancel);
  if (cancel) CHECK_POLY(*cancel, poly<NC, double>({{word({b}), 3.0}}));
  auto lone = rw.rewrite(poly<NC, double>({{word({b, a}), 0.0}}));
  CHECK_OK(lone);
  if (lone) CHECK_POLY(*lone, poly<NC, double>({{word({a, b}), 0.0}}));
}

TEST_CASE(non_terminating_rules_are_stopped) {
  const std::string tail = " into a normal form: the substitution rules did not terminate after 1000000 applications.";
  // Two rules that undo each other.
  CHECK_EQ(outcome(greedy<NC>({{word({a, b}), word({b, a})}, {word({b, a}), word({a, b})}}), word({c, a, b})),
           "error: Couldn't rewrite monomial c(0)a(0)b(0)" + tail);
  // An identity pattern matches every word, the identity too.
  CHECK_EQ(outcome(greedy<NC>({{identity<NC>(), identity<NC>()}}), identity<NC>()),
           "error: Couldn't rewrite monomial I_0" + tail);
  const auto x = op<CM>('x', 0);
  CHECK_EQ(outcome(greedy<CM>({{identity<CM>(), identity<CM>()}}), powers({{x, 2}})),
           "error: Couldn't rewrite monomial x_(0)^2" + tail);
  // Growth ends at the length limit instead.
  CHECK_EQ(outcome(greedy<NC>({{word({a}), word({a, a})}}), word({a})),
           "error: Cannot build a monomial of 256 factors: a noncommutative monomial holds at most 255 factors.");
}
