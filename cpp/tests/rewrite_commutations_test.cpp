// The shortcut for commutations between ranked groups with per-operator
// powers: which rule sets it recognises, and its normal forms, products and
// adjoints against the plain Greedy algorithm on random words, including
// words it must leave to the engine (foreign indices, repeated projectors,
// small bounds).
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/rewrite.h"
#include "core/rewrite_commutations.h"
#include "tests/helpers.h"
#include "tests/rewrite_reference.h"

using namespace test;
using zerandol::GroupCommutations;
using zerandol::OperatorSymbols;
using zerandol::Status;
using zerandol::SubstitutionMap;

namespace {

using NC = NonCommutative;
using NCMono = Monomial<NC>;
using Rules = std::vector<std::pair<NCMono, NCMono>>;
using Group = std::vector<Operator<NC>>;

// Builds a projector with moment-matrix id 0 unless another id is given.
Operator<NC> projector(char32_t label, std::uint8_t index, std::uint8_t id = 0) {
  return op<NC>(label, index, id, {.projector = true});
}

const auto A0 = projector('A', 0), A1 = projector('A', 1), A2 = projector('A', 2);
const auto B0 = projector('B', 0), B1 = projector('B', 1), B2 = projector('B', 2);
const auto C0 = projector('C', 0), C1 = projector('C', 1);
const auto x = op<NC>('x', 0), x_dagger = op<NC>('x', 0, 0, {.adjointed = true});
const auto h = op<NC>('h', 0, 0, {.self_adjoint = true});
// Outside every group below: a plain operator and a projector.
const auto z = op<NC>('z', 0), q = projector('q', 0);
// Of another moment-matrix index.
const auto A0_1 = projector('A', 0, 1), B0_1 = projector('B', 0, 1);
// Hermitian operators that are not projectors: ±1 observables under x·x -> 1.
const auto a0 = op<NC>('a', 0, 0, {.self_adjoint = true}), a1 = op<NC>('a', 1, 0, {.self_adjoint = true}),
           a2 = op<NC>('a', 2, 0, {.self_adjoint = true});
const auto b0 = op<NC>('b', 0, 0, {.self_adjoint = true}), b1 = op<NC>('b', 1, 0, {.self_adjoint = true}),
           b2 = op<NC>('b', 2, 0, {.self_adjoint = true});
const auto c0 = op<NC>('c', 0, 0, {.self_adjoint = true});
// With a power but in no group: it commutes with nothing.
const auto u = op<NC>('u', 0, 0, {.self_adjoint = true}), a0_1 = op<NC>('a', 0, 1, {.self_adjoint = true});

// y·x -> x·y for x in a lower group than y.
Rules commutations(const std::vector<Group>& groups) {
  Rules rules;
  for (std::size_t a = 0; a < groups.size(); ++a)
    for (std::size_t b = a + 1; b < groups.size(); ++b)
      for (auto lower : groups[a])
        for (auto upper : groups[b]) rules.emplace_back(word({upper, lower}), word({lower, upper}));
  return rules;
}

// Appends the extra rules at the end. Position matters, because the reference algorithm always
// applies the first matching rule in list order.
Rules with(Rules rules, std::initializer_list<std::pair<NCMono, NCMono>> more) {
  rules.insert(rules.end(), more.begin(), more.end());
  return rules;
}

// x·x -> 1 for each operator.
Rules involutions(Rules rules, const Group& operators) {
  for (auto x : operators) rules.emplace_back(word({x, x}), NCMono{});
  return rules;
}

// x·x -> x for each operator.
Rules idempotents(Rules rules, const Group& operators) {
  for (auto x : operators) rules.emplace_back(word({x, x}), word({x}));
  return rules;
}

// Removes the rule at position k, counted in the current list order. k must be below the list
// size.
Rules without(Rules rules, std::size_t k) {
  rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(k));
  return rules;
}

// Collects the operator keys of every pattern, duplicates included. Operators that appear only in
// replacements are not collected.
OperatorSymbols symbols_of(const Rules& rules) {
  std::vector<std::uint64_t> keys;
  for (const auto& rule : rules) keys.insert(keys.end(), rule.first.items.begin(), rule.first.items.end());
  return OperatorSymbols(keys);
}

// i3322 holds the 9 swaps B_j·A_i -> A_i·B_j. i3322_pm1 adds 6 involutions to them, for 15 rules.
const Rules i3322 = commutations({{A0, A1, A2}, {B0, B1, B2}});
const Rules i3322_pm1 = involutions(commutations({{a0, a1, a2}, {b0, b1, b2}}), {a0, a1, a2, b0, b1, b2});

// shortcut records whether GroupCommutations is expected to recognise the rule set.
struct RuleSet {
  std::string name;
  Rules rules;
  bool shortcut;
};

std::vector<RuleSet> rule_sets() {
  // The shuffled copies use fixed seeds. Recognition has to hold no matter where each swap sits in
  // the list.
  Rules shuffled = i3322, shuffled_pm1 = i3322_pm1;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
  std::shuffle(shuffled_pm1.begin(), shuffled_pm1.end(), std::mt19937(6));
  Rules letters;
  {
    std::vector<Group> groups;
    // There are 16 one-operator groups of w(i), which gives 16·15/2 = 120 swap rules.
    for (std::uint8_t i = 0; i < 16; ++i) groups.push_back({op<NC>('w', i)});
    letters = commutations(groups);
  }
  // The sets marked false break the pattern in one way each: a swap missing or reversed, a swap
  // inside one group, a rule that is not a swap, or ids that differ between rules or within one
  // rule. They also cover powers other than one square to 1 or to the operator itself per
  // operator.
  return {
      {"I3322", i3322, true},
      {"I3322, rules shuffled", shuffled, true},
      {"three parties", commutations({{A0, A1}, {B0, B1}, {C0, C1}}), true},
      {"one pair", commutations({{A0}, {B0}}), true},
      {"operators of every kind", commutations({{x, x_dagger}, {h, B0}}), true},
      {"16 groups of one", letters, true},
      {"a pair missing", without(i3322, 4), false},
      {"a pair missing between three groups", without(commutations({{A0}, {B0}, {C0}}), 1), false},
      {"a commutation within a group", with(i3322, {{word({A1, A0}), word({A0, A1})}}), false},
      {"another kind of rule", with(i3322, {{word({A0, A1}), word({A1})}}), false},
      {"a pair reversed", with(without(i3322, 0), {{word({A0, B0}), word({B0, A0})}}), false},
      {"both directions", with(i3322, {{word({A0, B0}), word({B0, A0})}}), false},
      {"not a swap", with(without(i3322, 0), {{word({B0, A0}), word({A0, B1})}}), false},
      {"a pattern equal to its replacement", {{word({A0, A0}), word({A0, A0})}}, false},
      {"groups of two indices", commutations({{A0}, {B0_1}}), false},
      {"rules of another index", commutations({{A0_1}, {B0_1}}), true},
      {"mixed indices", with(commutations({{A0}, {B0}}), {{word({B0_1, A0_1}), word({A0_1, B0_1})}}), false},
      {"a replacement of another index", {{word({B0, A0}), NCMono{{A0.key(), B0.key()}, 1}}}, false},
      {"I3322, ±1 observables", i3322_pm1, true},
      {"I3322, ±1 observables, rules shuffled", shuffled_pm1, true},
      {"idempotent operators", idempotents(commutations({{a0, a1}, {b0, b1}}), {a0, a1, b0, b1}), true},
      {"some powers of each kind, some none",
       idempotents(involutions(commutations({{a0, a1}, {b0, b1}, {c0}}), {a0, b1}), {a1, c0}), true},
      {"powers without commutations", involutions({}, {a0, a1, a2}), true},
      {"an involution outside the groups", involutions(commutations({{a0, a1}, {b0, b1}}), {a0, b0, u}), true},
      {"an idempotent outside the groups", idempotents(commutations({{a0, a1}, {b0, b1}}), {u}), true},
      {"powers of projectors", idempotents(involutions(i3322, {A0, B1}), {A1}), true},
      {"a power of another index", involutions(commutations({{a0}, {b0}}), {a0_1}), false},
      {"a square to another operator", with(i3322_pm1, {{word({c0, c0}), word({a0})}}), false},
      {"a square to itself", with(i3322_pm1, {{word({c0, c0}), word({c0, c0})}}), false},
      {"a cube", with(i3322_pm1, {{word({c0, c0, c0}), NCMono{}}}), false},
      {"two powers of one operator", with(i3322_pm1, {{word({a0, a0}), word({a0})}}), false},
  };
}

// Random words over the groups' operators, now and then with operators
// outside them, of another index, or repeated projectors; long ones only
// when asked (rules that loop take the plain algorithm long to give up).
NCMono random_word(std::mt19937& rng, const Rules& rules, bool long_ones) {
  // The pattern keys are sorted and deduplicated so that each operator is drawn equally often,
  // however many rules mention it.
  std::vector<std::uint64_t> keys;
  for (const auto& rule : rules) keys.insert(keys.end(), rule.first.items.begin(), rule.first.items.end());
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  // One word in four may also use z and q, which lie outside every group. One in sixteen may use
  // A0 of id 1.
  if (rng() % 4 == 0) keys.insert(keys.end(), {z.key(), q.key()});
  if (rng() % 16 == 0) keys.push_back(A0_1.key());
  // Because of short-circuiting, rng() % 16 is drawn only when long_ones is set. Long words have
  // 40 to 79 letters; all others have 0 to 14.
  const std::uint32_t length = long_ones && rng() % 16 == 0 ? 40 + rng() % 40 : rng() % 15;
  // One word in 32 is labelled id 1 whatever its letters are. Otherwise the word takes the id of
  // the smallest pattern key, so the "another index" sets give words of id 1.
  NCMono m{{}, static_cast<std::uint8_t>(rng() % 32 == 0 ? 1 : Operator<NC>::from_key(keys[0]).moment_matrix_id())};
  // Repeats are forced when there is only one key. Otherwise, with one projector, the redraw loop
  // below could never pick a different key.
  const bool repeats = keys.size() == 1 || rng() % 8 == 0;
  for (std::uint32_t k = 0; k < length; ++k) {
    std::uint64_t key;
    // Without repeats, the draw is redone while the key would put a projector right after itself.
    do key = keys[rng() % keys.size()];
    while (!repeats && !m.items.empty() && key == m.items[m.items.size() - 1] && Operator<NC>::from_key(key).projector());
    m.items.push_back(key);
  }
  return m;
}

// The text of a normal form with its index, or the message.
std::string outcome(const Result<NCMono>& r) {
  // Includes the moment-matrix id in the text, so two results that differ only in id still compare
  // unequal.
  if (!r) return "error: " + r.error();
  return zerandol::cat(*r, " of index ", r->moment_matrix_id);
}

// The default bound mostly, sometimes one that long words could reach;
// small ones for rules outside the shortcut, which may loop.
std::uint32_t bound_for(const RuleSet& set, std::mt19937& rng, int trial) {
  // Sets the shortcut does not cover may loop, so they get bounds from 1 to 200. Every fourth
  // trial on a covered set uses a bound from 1 to 60 so that long words can hit it.
  if (!set.shortcut) return 1 + rng() % 200;
  return trial % 4 == 0 ? 1 + rng() % 60 : zerandol::kMaxRuleApplications;
}

// Combines a status and its output word into one Result, so it can be compared with the
// reference's Result through outcome.
Result<NCMono> taken(Status status, const NCMono& out) {
  if (!status) return status.take_error();
  return out;
}

}  // namespace

TEST_CASE(commutations_between_ranked_groups_are_recognised) {
  for (const auto& set : rule_sets()) {
    // A mismatch is reported as the name with "on" or "off" against the bare name, which shows
    // which way recognition went wrong.
    const GroupCommutations shortcut(set.rules, symbols_of(set.rules), zerandol::kMaxRuleApplications);
    if (shortcut.active() != set.shortcut) CHECK_EQ(set.name + ": " + (shortcut.active() ? "on" : "off"), set.name);
  }
}

TEST_CASE(shortcut_agrees_with_the_plain_algorithm) {
  std::mt19937 rng(31337);
  int failures = 0, taken = 0, left = 0;
  for (const auto& set : rule_sets()) {
    const auto symbols = symbols_of(set.rules);
    // Each set stops after five mismatches in total, so one broken case cannot flood the report.
    for (int trial = 0; trial < 1500 && failures < 5; ++trial) {
      const std::uint32_t bound = bound_for(set, rng, trial);
      const GroupCommutations shortcut(set.rules, symbols, bound);
      const NCMono m = random_word(rng, set.rules, set.shortcut);
      const auto plain = zerandol::reference::literal_words(set.rules, m, bound);
      NCMono fast = m;
      // A false return means the word is left to the engine, and the word must come back
      // unchanged.
      if (!shortcut.rewrite(fast, symbols)) {
        CHECK(fast == m);  // untouched for the engine
        ++left;
        continue;
      }
      ++taken;
      if (outcome(fast) != outcome(plain)) {
        CHECK_EQ(set.name + ": " + outcome(fast), set.name + ": " + outcome(plain));
        ++failures;
      }
    }
  }
  // Both ways are exercised: most words take the shortcut, some are left.
  CHECK(taken > 6000);
  CHECK(left > 1000);
}

TEST_CASE(products_and_adjoints_agree_with_the_plain_algorithm) {
  std::mt19937 rng(2718);
  int failures = 0;
  for (const auto& set : rule_sets()) {
    // The reference below reads rewriter.rules() rather than set.rules, so it is compared against
    // the rule order the rewriter itself holds.
    SubstitutionMap<NC> map(set.rules.begin(), set.rules.end());
    for (int trial = 0; trial < 500 && failures < 5; ++trial) {
      const std::uint32_t bound = bound_for(set, rng, trial);
      const zerandol::Rewriter<NC> rewriter(map, zerandol::RewritingStrategy::Greedy, bound);
      const NCMono left = random_word(rng, set.rules, set.shortcut), right = random_word(rng, set.rules, set.shortcut);
      // The product's own failures (indices, length) come first.
      auto product = NC::multiply(left, right);
      const auto expected =
          product ? zerandol::reference::literal_words(rewriter.rules(), *product, bound)
                  : Result<NCMono>(product.take_error());
      // Starting with unrelated words of id 3 checks that both calls replace the contents and the
      // id.
      NCMono out{{A2.key(), B2.key()}, 3};  // stale content is overwritten
      const auto got = taken(rewriter.rewrite_product(out, left, right), out);
      const auto plain_adjoint =
          zerandol::reference::literal_words(rewriter.rules(), NC::adjoint(left), bound);
      const auto adjoint = taken(rewriter.rewrite_adjoint(out, left), out);
      if (outcome(got) != outcome(expected) || outcome(adjoint) != outcome(plain_adjoint)) {
        CHECK_EQ(set.name + ": " + outcome(got), set.name + ": " + outcome(expected));
        CHECK_EQ(set.name + ": " + outcome(adjoint), set.name + ": " + outcome(plain_adjoint));
        ++failures;
      }
    }
  }
}

TEST_CASE(powers_cancel_and_join_runs) {
  // u is an involution that belongs to no group. It blocks sorting, but it can still cancel with
  // another u.
  const Rules rules = involutions(commutations({{a0, a1}, {b0, b1}}), {a0, a1, b0, b1, u});
  const GroupCommutations shortcut(rules, symbols_of(rules), zerandol::kMaxRuleApplications);
  struct Case {
    NCMono in, out;
  };
  const Case cases[] = {
      {word({b0, a0, a0, b1}), word({b0, b1})},
      {word({b1, a0, b1}), word({a0})},
      {word({b1, a0, a1, a1, a0, b1}), NCMono{}},
      // u·u cancels once the b's between them are gone; the runs around
      // them then sort as one: a0·b0·a0 -> a0·a0·b0 -> b0.
      {word({a0, b0, u, b1, b1, u, a0}), word({b0})},
      {word({a0, u, b0, a1, u}), word({a0, u, a1, b0, u})},
  };
  for (const auto& c : cases) {
    NCMono m = c.in;
    CHECK(shortcut.rewrite(m, symbols_of(rules)));
    CHECK_EQ(outcome(m), outcome(c.out));
  }
}
