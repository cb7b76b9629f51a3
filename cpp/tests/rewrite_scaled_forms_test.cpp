// The closed forms of scaled rule sets (signed groups with powers and
// vanishing pairs; Pauli strings): which rule sets each recognises, and
// their scaled normal forms against the plain scaled Greedy algorithm on
// random words, words they must leave to the engine included.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/rewrite_scaled_forms.h"
#include "tests/helpers.h"
#include "tests/rewrite_scaled_reference.h"

using namespace test;
using zerandol::Complex;
using zerandol::ScaledRule;
using zerandol::ScaledWord;

namespace {

using NC = NonCommutative;
using NCMono = Monomial<NC>;
using Rules = std::vector<ScaledRule<NC>>;
using Group = std::vector<Operator<NC>>;

// These are the four unit phases used as coefficients below.
const Complex kOne{1.0, 0.0}, kMinusOne{-1.0, 0.0}, kI{0.0, 1.0}, kMinusI{0.0, -1.0};

Operator<NC> projector(char32_t label, std::uint8_t index) { return op<NC>(label, index, 0, {.projector = true}); }
Operator<NC> hermitian(char32_t label, std::uint8_t index) { return op<NC>(label, index, 0, {.self_adjoint = true}); }

// The value is a list of scaled words, and an empty list stands for zero.
void add(Rules& rules, NCMono pattern, std::vector<ScaledWord<NC>> value) {
  rules.emplace_back(std::move(pattern), std::move(value));
}

// y·x -> s·x·y for x in a lower group than y.
Rules swaps(const std::vector<Group>& groups, Complex s = kOne, Rules rules = {}) {
  for (std::size_t a = 0; a < groups.size(); ++a)
    for (std::size_t b = a + 1; b < groups.size(); ++b)
      for (auto lower : groups[a])
        for (auto upper : groups[b]) add(rules, word({upper, lower}), {{s, word({lower, upper})}});
  return rules;
}

// a·b -> 0 for a != b within each set.
Rules orthogonal(Rules rules, const std::vector<Group>& sets) {
  for (const auto& set : sets)
    for (auto a : set)
      for (auto b : set)
        if (a != b) add(rules, word({a, b}), {});
  return rules;
}

// x·x -> value for each operator: "1", "x" or "0".
Rules squares(Rules rules, const Group& operators, const std::string& to) {
  for (auto x : operators) {
    if (to == "1") add(rules, word({x, x}), {{kOne, NCMono{}}});
    else if (to == "x") add(rules, word({x, x}), {{kOne, word({x})}});
    else add(rules, word({x, x}), {});
  }
  return rules;
}

// Pauli operators of `sites` sites: X, Y, Z of site k are labels x, y, z
// with index k; `handed` false swaps the roles of y and z.
struct Pauli {
  Rules rules;
  Group operators;
};
// For each site and cyclic triple (u, v, w), adds u·v -> phase·w and v·u -> −phase·w. With the
// default handedness this gives x·y -> i·z and y·x -> −i·z. Sites then commute with +1, and each
// operator squares to 1.
Pauli pauli(std::uint8_t sites, bool handed = true, Complex phase = kI) {
  Pauli p;
  std::vector<Group> groups;
  for (std::uint8_t k = 0; k < sites; ++k) {
    const auto x = hermitian('x', k), y = hermitian('y', k), z = hermitian('z', k);
    // Only the product rules use the reordered triple. The groups used for the swaps always keep
    // the order x, y, z.
    const Group xyz = handed ? Group{x, y, z} : Group{x, z, y};
    groups.push_back({x, y, z});
    p.operators.insert(p.operators.end(), {x, y, z});
    for (int a = 0; a < 3; ++a) {
      const auto u = xyz[a], v = xyz[(a + 1) % 3], w = xyz[(a + 2) % 3];
      add(p.rules, word({u, v}), {{phase, word({w})}});
      add(p.rules, word({v, u}), {{-phase, word({w})}});
    }
  }
  // The product rules are passed in as the starting list, so they come before the swaps and
  // squares. Two sites give 12 + 9 + 6 = 27 rules.
  p.rules = squares(swaps(groups, kOne, std::move(p.rules)), p.operators, "1");
  return p;
}

const auto A0 = projector('A', 0), A1 = projector('A', 1), A2 = projector('A', 2), A3 = projector('A', 3);
const auto B0 = projector('B', 0), B1 = projector('B', 1), B2 = projector('B', 2);
const auto a0 = op<NC>('a', 0), a1 = op<NC>('a', 1), a2 = op<NC>('a', 2), a3 = op<NC>('a', 3);
const auto c0 = hermitian('c', 0), c1 = hermitian('c', 1), c2 = hermitian('c', 2);
const auto u = hermitian('u', 0), v = hermitian('v', 0);
const auto z = op<NC>('z', 0);  // in no rule

struct RuleSet {
  std::string name;
  Rules rules;
  bool signed_groups, pauli;
};

std::vector<RuleSet> rule_sets() {
  // Two measurements of three outcomes per party, parties commuting.
  const Rules cglmp = orthogonal(swaps({{A0, A1, A2, A3}, {B0, B1, B2}}), {{A0, A1}, {A2, A3}, {B0, B1, B2}});
  Rules shuffled = cglmp;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  Rules fermions = squares(swaps({{a0}, {a1}, {a2}, {a3}}, kMinusOne), {a0, a1, a2, a3}, "0");
  Rules full_fermions = fermions;
  // Adds a0·a0† -> 1 − a0†·a0, a rule with two terms.
  add(full_fermions, word({a0, op<NC>('a', 0, 0, {.adjointed = true})}),
      {{kOne, NCMono{}}, {kMinusOne, word({op<NC>('a', 0, 0, {.adjointed = true}), a0})}});
  Rules wrong_phase = pauli(2).rules;
  // Rule 0 is x0·y0 -> i·z0, and its phase is replaced with 1.
  wrong_phase[0].second[0].coefficient = kOne;
  Rules missing = pauli(2).rules;
  // Only product rules have a one-letter replacement, since swaps have two letters and squares
  // have none. This therefore removes the first product rule.
  missing.erase(std::find_if(missing.begin(), missing.end(), [](const auto& r) { return r.second[0].word.items.size() == 1; }));
  return {
      {"orthogonal outcomes of commuting parties", cglmp, true, false},
      {"the same, rules shuffled", shuffled, true, false},
      {"orthogonal outcomes of one party", orthogonal({}, {{A0, A1, A2}}), true, false},
      {"anticommuting modes, squares vanish", fermions, true, false},
      {"anticommuting hermitian modes, squares to one", squares(swaps({{c0}, {c1}, {c2}}, kMinusOne), {c0, c1, c2}, "1"),
       true, false},
      {"signs, powers and an operator outside the groups",
       squares(squares(swaps({{c0, c1}, {c2}}, kMinusOne), {c0, u}, "1"), {v}, "x"), true, false},
      {"vanishing pairs outside the groups", orthogonal(swaps({{c0}, {c1}}), {{u, v}}), true, false},
      {"idempotent operators passing with a minus sign", squares(swaps({{c0}, {c1}}, kMinusOne), {c0}, "x"), false,
       false},
      {"projectors passing with a minus sign", swaps({{A0}, {B0}}, kMinusOne), false, false},
      {"a vanishing pair across groups", orthogonal(swaps({{A0}, {B0}}), {{A0, B0}}), false, false},
      {"a vanishing pair of involutions", squares(orthogonal({}, {{c0, c1}}), {c0}, "1"), false, false},
      {"a sum rule (canonical anticommutation)", full_fermions, false, false},
      {"a sign other than ±1", swaps({{c0}, {c1}}, kI), false, false},
      {"Pauli, one site", pauli(1).rules, false, true},
      {"Pauli, three sites", pauli(3).rules, false, true},
      {"Pauli, three sites, other handedness", pauli(3, false).rules, false, true},
      {"Pauli, phases of the other sign", pauli(2, true, kMinusI).rules, false, true},
      {"Pauli, a wrong phase", wrong_phase, false, false},
      {"Pauli, a product missing", missing, false, false},
  };
}

// Works like the word generator of the commutation tests. z, which is in no rule, is added one
// time in eight, lengths run from 0 to 12, and one word in 32 gets id 1.
NCMono random_word(std::mt19937& rng, const Rules& rules) {
  std::vector<std::uint64_t> keys;
  for (const auto& rule : rules) keys.insert(keys.end(), rule.first.items.begin(), rule.first.items.end());
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (rng() % 8 == 0) keys.push_back(z.key());
  const std::uint32_t length = rng() % 13;
  NCMono m{{}, static_cast<std::uint8_t>(rng() % 32 == 0 ? 1 : 0)};
  const bool repeats = rng() % 8 == 0;
  for (std::uint32_t k = 0; k < length; ++k) {
    std::uint64_t key;
    do key = keys[rng() % keys.size()];
    while (!repeats && !m.items.empty() && key == m.items[m.items.size() - 1] && Operator<NC>::from_key(key).projector());
    m.items.push_back(key);
  }
  return m;
}

std::string text(const NCMono& m) {
  std::string out;
  NC::append_text(out, m);
  return out + " of index " + std::to_string(m.moment_matrix_id);
}

// Parts compared as values: -0 and 0 are one coefficient.
std::string text(Complex c) {
  // Adding 0.0 turns −0 into +0, so the two print alike.
  return "(" + std::to_string(c.real() + 0.0) + ", " + std::to_string(c.imag() + 0.0) + ")";
}

// The reference's sum as text: "0" for the empty sum.
std::string outcome(const Result<std::vector<ScaledWord<NC>>>& r) {
  if (!r) return "error: " + r.error();
  if (r->empty()) return "0";
  std::string out;
  for (const auto& term : *r) out += text(term.coefficient) + " " + text(term.word) + "; ";
  return out;
}

std::string outcome(const ScaledWord<NC>& w) {
  // Any zero coefficient prints as "0" whatever its word is, which matches the reference's empty
  // sum.
  if (zerandol::is_zero(w.coefficient)) return "0";
  return text(w.coefficient) + " " + text(w.word) + "; ";
}

}  // namespace

TEST_CASE(closed_forms_recognise_their_rule_sets) {
  for (const auto& set : rule_sets()) {
    // Both recognisers see the same working list. The name plus tags shows which recogniser
    // disagrees.
    const auto list = zerandol::reference::working_list(set.rules);
    const bool signed_groups = zerandol::SignedGroups::recognise(list, zerandol::kMaxRuleApplications) != nullptr;
    const bool pauli = zerandol::PauliSites::recognise(list, zerandol::kMaxRuleApplications) != nullptr;
    CHECK_EQ(set.name + (signed_groups ? ": signed groups" : "") + (pauli ? ": Pauli" : ""),
             set.name + (set.signed_groups ? ": signed groups" : "") + (set.pauli ? ": Pauli" : ""));
  }
}

TEST_CASE(closed_forms_agree_with_the_plain_scaled_algorithm) {
  std::mt19937 rng(1234);
  int failures = 0, taken = 0, left = 0, vanished = 0;
  for (const auto& set : rule_sets()) {
    // Sets that neither recogniser covers have no closed form to test.
    if (!set.signed_groups && !set.pauli) continue;
    const auto list = zerandol::reference::working_list(set.rules);
    for (int trial = 0; trial < 2000 && failures < 5; ++trial) {
      // One trial in five uses a bound from 1 to 40. The form is therefore recognised again on
      // each trial, with that trial's bound.
      const std::uint32_t bound = trial % 5 == 0 ? 1 + rng() % 40 : zerandol::kMaxRuleApplications;
      const auto form = zerandol::recognise_scaled_forms<NC>(list, bound);
      const NCMono m = random_word(rng, set.rules);
      ScaledWord<NC> fast;
      // A false return means the word is left to the engine, and it is counted but not compared.
      if (!form->rewrite(m, fast)) {
        ++left;
        continue;
      }
      ++taken;
      // A result counts as vanished when its coefficient is zero.
      vanished += zerandol::is_zero(fast.coefficient);
      const auto plain = zerandol::reference::literal_scaled(list, m, bound);
      if (outcome(fast) != outcome(plain)) {
        CHECK_EQ(set.name + ": " + text(m) + " -> " + outcome(fast), set.name + ": " + text(m) + " -> " + outcome(plain));
        ++failures;
      }
    }
  }
  // Every path is exercised: most words are taken, some vanish, some are left.
  CHECK(taken > 15000);
  CHECK(vanished > 1000);
  CHECK(left > 1000);
}

TEST_CASE(pauli_products_by_hand) {
  const Pauli p = pauli(2);
  const auto form = zerandol::PauliSites::recognise(zerandol::reference::working_list(p.rules),
                                                    zerandol::kMaxRuleApplications);
  const auto X0 = hermitian('x', 0), Y0 = hermitian('y', 0), Z0 = hermitian('z', 0);
  const auto X1 = hermitian('x', 1), Z1 = hermitian('z', 1);
  struct Case {
    NCMono in;
    Complex coefficient;
    NCMono out;
  };
  // σx σy = i σz, σy σz = i σx, σz σx = i σy; sites commute.
  const Case cases[] = {
      {word({X0, Y0}), kI, word({Z0})},
      {word({Y0, X0}), kMinusI, word({Z0})},
      {word({X1, X0, Y0, Z1}), kOne, word({Z0, hermitian('y', 1)})},  // (i σz) ⊗ (-i σy)
      {word({X0, Y0, Z0}), kI, NCMono{}},
      {word({Z1, Y0, X1, Z0, X1, Z1}), kI, word({X0})},
  };
  for (const auto& c : cases) {
    ScaledWord<NC> out;
    CHECK(form->rewrite(c.in, out));
    CHECK_EQ(outcome(out), outcome(ScaledWord<NC>{c.coefficient, c.out}));
  }
}
