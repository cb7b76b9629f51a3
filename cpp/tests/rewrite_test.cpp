// Substitution rewriting: the working rule order, Greedy on words and on
// exponent maps, product failures, polynomial sums and trace records, the
// bound on non-terminating rules; and the incremental engines against the
// plain algorithm on random words, rules and polynomials.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/rewrite.h"
#include "tests/rewrite_reference.h"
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
Rewriter<F> greedy(SubstitutionMap<F> rules, std::uint32_t max_applications = zerandol::kMaxRuleApplications) {
  return Rewriter<F>(std::move(rules), RewritingStrategy::Greedy, max_applications);
}

template <class F>
std::string text_of(const Monomial<F>& m) {
  return zerandol::cat(m);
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

namespace {

using zerandol::reference::literal_polynomial;

template <class F>
Result<Monomial<F>> literal(const Rewriter<F>& rw, const Monomial<F>& m, std::uint32_t bound) {
  return zerandol::reference::literal(rw.rules(), m, bound);
}

// Same value or same message; monomials compared field by field.
template <class F>
bool same_outcome(const Result<Monomial<F>>& x, const Result<Monomial<F>>& y) {
  if (x.ok() != y.ok()) return false;
  return x.ok() ? *x == *y : x.error() == y.error();
}

template <class F, class C>
bool same_outcome(const Result<Polynomial<F, C>>& x, const Result<Polynomial<F, C>>& y) {
  if (x.ok() != y.ok()) return false;
  if (!x.ok()) return x.error() == y.error();
  return identical(*x, *y);
}

// Random operators of index 0 (plain, adjoint, projectors) and a few of
// index 1, for the products' failures.
struct Alphabet {
  std::vector<Operator<NC>> words = {a, b, c, p, op<NC>('q', 0, 0, {.projector = true}),
                                     op<NC>('a', 0, 0, {.adjointed = true})};
  std::vector<Operator<NC>> foreign = {a1, op<NC>('p', 0, 1, {.projector = true})};
};

NCMono random_word(std::mt19937& rng, const std::vector<Operator<NC>>& ops, std::uint32_t length) {
  NCMono m{{}, length == 0 ? std::uint8_t{0} : ops[0].moment_matrix_id()};
  for (std::uint32_t i = 0; i < length; ++i) m.items.push_back(ops[rng() % ops.size()].key());
  return m;
}

SubstitutionMap<NC> random_word_rules(std::mt19937& rng, const Alphabet& alphabet) {
  SubstitutionMap<NC> rules;
  const std::uint32_t count = 1 + rng() % 6;
  for (std::uint32_t k = 0; k < count; ++k) {
    // Mostly short patterns over few letters, so that rules meet and overlap.
    const std::vector<Operator<NC>> few(alphabet.words.begin(), alphabet.words.begin() + 4);
    NCMono pattern = random_word(rng, rng() % 3 == 0 ? alphabet.words : few, 1 + rng() % 3);
    NCMono replacement;
    switch (rng() % 10) {
      case 0: replacement = identity<NC>(); break;
      case 1: replacement = rng() % 2 ? identity<NC>(1) : random_word(rng, alphabet.foreign, 1 + rng() % 2); break;
      case 2: replacement = random_word(rng, alphabet.words, 4 + rng() % 3); break;
      default: replacement = random_word(rng, few, rng() % 4);
    }
    rules.emplace(std::move(pattern), std::move(replacement));
  }
  return rules;
}

}  // namespace

TEST_CASE(word_engine_agrees_with_the_plain_algorithm) {
  std::mt19937 rng(20240611);
  const Alphabet alphabet;
  int failures = 0, guarded = 0, changed = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    const std::uint32_t bound = 1 + rng() % 60;
    auto rules = random_word_rules(rng, alphabet);
    // Now and then hundreds of rules that never match, interleaved with the
    // others: rule numbers beyond a byte.
    if (trial % 8 == 0)
      for (unsigned i = 0; i < 256; ++i) {
        const auto y = op<NC>('y', static_cast<std::uint8_t>(i));
        rules.emplace(word({op<NC>('z', i % 16), op<NC>('z', static_cast<std::uint8_t>(i / 16))}), word({y}));
        if (trial % 16 == 0) rules.emplace(word({b, b, y}), word({a}));
      }
    const auto rw = greedy(rules, bound);
    for (int w = 0; w < 8; ++w) {
      // Now and then a long word, so that lengthening rules reach 255 factors.
      const std::uint32_t length = rng() % 16 == 0 ? 230 + rng() % 26 : rng() % 13;
      const NCMono m = random_word(rng, alphabet.words, length);
      const auto fast = rw.rewrite(m);
      const auto plain = literal(rw, m, bound);
      if (!same_outcome(fast, plain)) {
        CHECK_EQ(outcome(rw, m), plain ? text_of(*plain) : "error: " + plain.error());
        if (++failures > 5) return;
      }
      guarded += !plain && plain.error().starts_with("Couldn't");
      changed += plain && *plain != m;
    }
  }
  // The random cases reach every outcome: normal forms, failures, the bound.
  CHECK(guarded > 100);
  CHECK(changed > 1000);
}

TEST_CASE(power_engine_agrees_with_the_plain_algorithm) {
  std::mt19937 rng(7);
  const std::vector<Operator<CM>> ops = {op<CM>('x', 0), op<CM>('y', 0), op<CM>('z', 0),
                                         op<CM>('x', 0, 0, {.adjointed = true}),
                                         op<CM>('p', 0, 0, {.projector = true})};
  auto random_monomial = [&](std::uint8_t id, unsigned entries) {
    std::vector<std::pair<Operator<CM>, unsigned>> chosen;
    for (const auto& o : ops)
      if (chosen.size() < entries && rng() % 2) {
        const auto moved = Operator<CM>::make(o.index(), o.label(), o.adjointed(), o.self_adjoint(), o.projector(), id);
        chosen.emplace_back(moved, o.projector() ? 1 : 1 + rng() % 3);
      }
    if (chosen.empty()) return identity<CM>(id);
    return powers(chosen);
  };
  int failures = 0, mismatched = 0, changed = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const std::uint32_t bound = 1 + rng() % 40;
    SubstitutionMap<CM> rules;
    for (unsigned k = 1 + rng() % 4; k > 0; --k) {
      const std::uint8_t id = rng() % 12 == 0 ? 1 : 0;
      const std::uint8_t other = rng() % 12 == 0 ? 1 - id : id;
      rules.emplace(random_monomial(id, rng() % 20 == 0 ? 0 : 1 + rng() % 2), random_monomial(other, rng() % 3));
    }
    const auto rw = greedy(rules, bound);
    for (int w = 0; w < 8; ++w) {
      const CMono m = random_monomial(rng() % 20 == 0 ? 1 : 0, rng() % 5);
      const auto fast = rw.rewrite(m);
      const auto plain = literal(rw, m, bound);
      if (!same_outcome(fast, plain)) {
        CHECK_EQ(outcome(rw, m), plain ? text_of(*plain) : "error: " + plain.error());
        if (++failures > 5) return;
      }
      mismatched += !plain && plain.error().starts_with("Cannot substitute");
      changed += plain && *plain != m;
    }
  }
  CHECK(mismatched > 100);
  CHECK(changed > 1000);
}

TEST_CASE(polynomial_sums_agree_with_successive_merges) {
  std::mt19937 rng(99);
  // Few words, so that rewritten terms coincide; signed zeros and NaN, so
  // that the replayed merges must drop and keep exactly as merges do.
  const auto rw = greedy<NC>({{word({b, a}), word({a, b})}, {word({a, a}), word({a})}, {word({c}), identity<NC>(1)}}, 50);
  const std::vector<double> reals = {1.0, -1.0, 0.0, -0.0, 2.5, std::nan("")};
  const std::vector<Operator<NC>> letters = {a, b, c};
  int failures = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    std::vector<std::pair<NCMono, double>> terms_r;
    std::vector<std::pair<NCMono, Complex>> terms_c;
    for (unsigned k = rng() % 7; k > 0; --k) {
      // c only rarely: it fails the rewrite.
      const NCMono m = random_word(rng, rng() % 8 == 0 ? letters : std::vector<Operator<NC>>{a, b}, 1 + rng() % 3);
      terms_r.emplace_back(m, reals[rng() % reals.size()]);
      terms_c.emplace_back(m, Complex{reals[rng() % reals.size()], reals[rng() % reals.size()]});
    }
    auto compare = [&](const auto& input) {
      log_records().records.clear();
      const auto fast = rw.rewrite(input);
      const auto fast_log = log_records().records;
      log_records().records.clear();
      const auto plain = literal_polynomial(rw.rules(), input, 50);
      const auto& plain_log = log_records().records;
      bool same_log = fast_log.size() == plain_log.size();
      for (std::size_t i = 0; same_log && i < fast_log.size(); ++i)
        same_log = fast_log[i].message == plain_log[i].message && fast_log[i].target == plain_log[i].target;
      if (!same_outcome(fast, plain) || !same_log) {
        CHECK(same_outcome(fast, plain));
        CHECK(same_log);
        ++failures;
      }
    };
    // Built term by term, so that equal random words make one term.
    Polynomial<NC, double> pr;
    for (const auto& t : terms_r) zerandol::add_term(pr, t.first, t.second);
    Polynomial<NC, Complex> pc;
    for (const auto& t : terms_c) zerandol::add_term(pc, t.first, t.second);
    compare(pr);
    compare(pc);
    if (failures > 5) return;
  }
}

TEST_CASE(sorting_a_long_word_by_commutation_rules_finishes) {
  // 16 letters, each 16 times, in descending blocks: about 30,000 swaps.
  std::vector<Operator<NC>> letters;
  for (std::uint8_t i = 0; i < 16; ++i) letters.push_back(op<NC>('x', i));
  SubstitutionMap<NC> rules;
  for (std::size_t i = 0; i < letters.size(); ++i)
    for (std::size_t j = i + 1; j < letters.size(); ++j) rules.emplace(word({letters[j], letters[i]}), word({letters[i], letters[j]}));
  NCMono m{{}, 0};
  for (std::size_t k = 0; k < 255; ++k) m.items.push_back(letters[15 - k / 16].key());
  auto r = greedy(rules).rewrite(m);
  CHECK_OK(r);
  NCMono sorted = m;
  std::sort(sorted.items.begin(), sorted.items.end());
  if (r) CHECK(*r == sorted);
}
