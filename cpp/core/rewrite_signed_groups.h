// A closed form for scaled rule sets of one shape: ranked groups of
// operators that pass each other with a sign, y·x -> s·x·y (s = ±1) for
// every x of a lower-ranked group and every y of a higher-ranked one;
// per-operator powers x·x -> 1, x·x -> x or x·x -> 0; and vanishing pairs
// a·b -> 0 of two operators of one rank. Orthogonal projectors of parties
// that commute (P_a·P_b -> 0 within a measurement, B·A -> A·B) and
// anticommuting modes in normal order (a_j·a_i -> -a_i·a_j, a_i·a_i -> 0)
// are of this shape. A rule set that also turns a pair into a sum (the
// canonical a·a† -> 1 - a†·a) is not: it is left to the general engine.
//
// Under such rules every rewriting order ends in the same scaled word
// (0 included), so Greedy's result is computed directly. Why:
// - Every order terminates within n(n-1)/2 + n + 1 steps on n factors, as
//   for the plain shortcut (rewrite_commutations.h): a swap removes one
//   inverted pair of group factors, a power removes factors, a vanishing
//   rule ends the rewrite.
// - The rules are locally confluent, with 0 absorbing, under three
//   conditions checked when the rule set is recognised:
//   - y·x·w (three ranks falling): both orders give s_yx·s_yw·s_xw·w·x·y;
//   - y·x·x with x·x -> 1: y, or s_yx²·y = y; with x·x -> 0: 0 both ways;
//     with x·x -> x: y·x -> s·x·y, against s²·x·y, so an operator with
//     x·x -> x (or a projector, which the monomial product joins) must
//     pass every other operator with s = +1;
//   - a·b -> 0 beside a·a -> 1 gives b against 0, so an operator of a
//     vanishing pair has no x·x -> 1; beside a swap, y·a·b becomes
//     ±a·b·y -> 0 because a and b share a rank and both pass y.
//   Terminating and locally confluent, every order reaches the one normal
//   form (Newman's lemma), Greedy's order included.
//
// The normal form is built by one left-to-right pass that is itself a
// rewriting order: each factor moves left past the factors of higher rank
// in its run (multiplying the signs of those swaps), and then meets its
// left neighbour: equal and with a power, it applies the power; a
// vanishing pair makes the result 0. A factor outside every group meeting
// an equal one with x·x -> 1 cancels it; the run between them is then empty,
// so the runs around it join without reordering. The result has sorted
// runs and no neighbours that a rule matches, so it is the normal form.
//
// As for the plain shortcut: words with adjacent equal projectors, factors
// of another moment-matrix index, or a bound the word could reach are left
// to the general engine.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/coefficient.h"
#include "core/noncommutative.h"
#include "core/operator_symbols.h"
#include "core/rewrite_closed_form.h"
#include "core/rewrite_commutations.h"

namespace zerandol {

class SignedGroups final : public ScaledClosedForm<NonCommutative> {
 public:
  using Mono = Monomial<NonCommutative>;

  // The closed form for `rules` (pattern, value) when they have the shape
  // above, else null.
  static std::unique_ptr<const SignedGroups> recognise(const std::vector<ScaledRule<NonCommutative>>& rules,
                                                       std::uint32_t max_applications) {
    auto form = std::unique_ptr<SignedGroups>(new SignedGroups);
    if (!form->prepare(rules, max_applications)) return nullptr;
    return form;
  }

  bool rewrite(const Mono& m, ScaledWord<NonCommutative>& out) const override {
    const std::uint32_t n = m.items.size();
    const std::uint64_t steps = std::uint64_t{n} * (n - (n != 0)) / 2 + n + 1;
    if (m.moment_matrix_id != id_ || steps > max_applications_) return false;
    std::uint64_t keys[NonCommutative::kMaxFactors];
    std::uint32_t symbol[NonCommutative::kMaxFactors];
    std::uint32_t kept = 0, run = 0;  // run: where the last run starts
    int sign = 1;
    for (std::uint32_t p = 0; p < n; ++p) {
      const std::uint64_t key = m.items[p];
      if (index_of(key) != id_ || (p != 0 && key == m.items[p - 1] && is_projector(key))) return false;
      const std::uint32_t s = symbols_.of(key);
      const std::uint8_t r = rank_[s];
      std::uint32_t at = kept;
      if (r != 0)
        for (; at > run && rank_[symbol[at - 1]] > r; --at) sign *= sign_of(symbol[at - 1], s);
      // A factor of a group meets the one before it in its run; one
      // outside meets whatever precedes it.
      if (r != 0 ? at > run : at > 0) {
        const Meet meet = meet_of(symbol[at - 1], s, keys[at - 1] == key, key);
        if (meet == Meet::kVanishes) {
          out.coefficient = Complex{0.0, 0.0};
          out.word = Mono{{}, id_};
          return true;
        }
        if (meet == Meet::kKeepsOne) continue;
        if (meet == Meet::kCancels) {
          erase(keys, symbol, kept, at - 1);
          if (r == 0) run = last_run_start(symbol, kept);
          continue;
        }
      }
      insert(keys, symbol, kept, at, key, s);
      if (r == 0) run = kept;
    }
    out.coefficient = Complex{static_cast<double>(sign), 0.0};
    out.word = Mono{{}, id_};
    out.word.items.append(keys, keys + kept);
    return true;
  }

 private:
  enum class Meet : std::uint8_t { kStays, kKeepsOne, kCancels, kVanishes };
  enum Power : std::uint8_t { kNoPower, kCancelsPower, kCollapsesPower, kVanishesPower };

  SignedGroups() = default;

  [[gnu::cold]] bool prepare(const std::vector<ScaledRule<NonCommutative>>& rules, std::uint32_t max_applications) {
    if (rules.empty()) return false;
    max_applications_ = max_applications;
    id_ = rules[0].first.moment_matrix_id;
    std::vector<std::uint64_t> operators;
    for (const auto& rule : rules) operators.insert(operators.end(), rule.first.items.begin(), rule.first.items.end());
    symbols_ = OperatorSymbols(operators);
    const std::uint32_t count = symbols_.count();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> moves;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> negative, vanishing;
    power_.assign(count + 1, kNoPower);
    for (const auto& [pattern, value] : rules) {
      if (pattern.items.size() != 2 || pattern.moment_matrix_id != id_) return false;
      const std::uint64_t y = pattern.items[0], x = pattern.items[1];
      if (index_of(x) != id_ || index_of(y) != id_) return false;
      for (const auto& term : value)
        if (term.word.moment_matrix_id != id_) return false;
      const std::uint32_t sy = symbols_.of(y), sx = symbols_.of(x);
      if (value.empty()) {  // vanishes
        if (x == y) {
          if (power_[sx] != kNoPower) return false;
          power_[sx] = kVanishesPower;
        } else {
          vanishing.emplace_back(sy, sx);
        }
        continue;
      }
      if (value.size() != 1) return false;
      const Complex c = value[0].coefficient;
      const auto& w = value[0].word.items;
      const bool plus = c == Complex{1.0, 0.0}, minus = c == Complex{-1.0, 0.0};
      if (x != y) {
        if (!(plus || minus) || w.size() != 2 || w[0] != x || w[1] != y) return false;
        moves.emplace_back(sy, sx);
        if (minus) negative.emplace_back(sy, sx);
        continue;
      }
      const Power kind = !plus ? kNoPower : w.size() == 0 ? kCancelsPower : w.size() == 1 && w[0] == x ? kCollapsesPower
                                                                                                    : kNoPower;
      if (kind == kNoPower || power_[sx] != kNoPower) return false;
      power_[sx] = kind;
    }
    std::uint32_t groups = 0;
    rank_ = rank_groups(moves, count, groups);
    if (rank_.empty()) return false;
    negative_.assign(std::size_t{count + 1} * (count + 1), 0);
    vanishing_.assign(std::size_t{count + 1} * (count + 1), 0);
    stride_ = count + 1;
    std::vector<std::uint8_t> passes_negatively(count + 1, 0);
    for (const auto& [y, x] : negative) negative_[y * stride_ + x] = 1, passes_negatively[y] = passes_negatively[x] = 1;
    for (const auto& [a, b] : vanishing) {
      if (rank_[a] != rank_[b] || power_[a] == kCancelsPower || power_[b] == kCancelsPower) return false;
      vanishing_[a * stride_ + b] = 1;
    }
    for (std::uint32_t s = 1; s <= count; ++s) {
      const bool collapses = power_[s] == kCollapsesPower || is_projector(operator_of(operators, s));
      if (collapses && passes_negatively[s]) return false;
    }
    return true;
  }

  // The key of symbol s among `operators`.
  std::uint64_t operator_of(const std::vector<std::uint64_t>& operators, std::uint32_t s) const {
    for (std::uint64_t key : operators)
      if (symbols_.of(key) == s) return key;
    return 0;
  }

  int sign_of(std::uint32_t y, std::uint32_t x) const { return negative_[y * stride_ + x] ? -1 : 1; }

  // What left neighbour l and the arriving factor s (of key `key`) do.
  Meet meet_of(std::uint32_t l, std::uint32_t s, bool equal, std::uint64_t key) const {
    if (equal) {
      if (is_projector(key)) return Meet::kKeepsOne;
      switch (power_[s]) {
        case kCancelsPower: return Meet::kCancels;
        case kCollapsesPower: return Meet::kKeepsOne;
        case kVanishesPower: return Meet::kVanishes;
        default: return Meet::kStays;
      }
    }
    return s != 0 && l != 0 && vanishing_[l * stride_ + s] ? Meet::kVanishes : Meet::kStays;
  }

  static void insert(std::uint64_t* keys, std::uint32_t* symbol, std::uint32_t& kept, std::uint32_t at,
                     std::uint64_t key, std::uint32_t s) {
    for (std::uint32_t q = kept; q > at; --q) keys[q] = keys[q - 1], symbol[q] = symbol[q - 1];
    keys[at] = key, symbol[at] = s;
    ++kept;
  }

  static void erase(std::uint64_t* keys, std::uint32_t* symbol, std::uint32_t& kept, std::uint32_t at) {
    for (std::uint32_t q = at; q + 1 < kept; ++q) keys[q] = keys[q + 1], symbol[q] = symbol[q + 1];
    --kept;
  }

  // After the last factor outside the groups, or 0.
  std::uint32_t last_run_start(const std::uint32_t* symbol, std::uint32_t kept) const {
    while (kept > 0 && rank_[symbol[kept - 1]] != 0) --kept;
    return kept;
  }

  static bool is_projector(std::uint64_t key) { return Operator<NonCommutative>::from_key(key).projector(); }
  static std::uint8_t index_of(std::uint64_t key) { return Operator<NonCommutative>::from_key(key).moment_matrix_id(); }

  OperatorSymbols symbols_;
  std::vector<std::uint8_t> rank_;       // by symbol; 0 outside the groups
  std::vector<std::uint8_t> power_;      // by symbol
  std::vector<std::uint8_t> negative_;   // (y, x): y·x -> -x·y
  std::vector<std::uint8_t> vanishing_;  // (a, b): a·b -> 0
  std::uint32_t stride_ = 0;
  std::uint8_t id_ = 0;
  std::uint32_t max_applications_ = 0;
};

}  // namespace zerandol
