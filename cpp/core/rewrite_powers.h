// Greedy rewriting of commutative monomials: apply the first rule of the
// working list whose pattern divides the monomial, as quotient ×
// replacement, and start over from the first rule.
//
// A rule whose two sides have different moment-matrix indices fails every
// pass that reaches it, so only the rules before the first such one can
// ever apply; a pass that applies none of them ends in that rule's error.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/commutative.h"
#include "core/interrupt.h"
#include "core/result.h"
#include "core/rewrite_guard.h"

namespace zerandol {

class PowerRules {
 public:
  using Mono = Monomial<Commutative>;
  using Rule = std::pair<Mono, Mono>;

  PowerRules() = default;
  [[gnu::cold]] PowerRules(const std::vector<Rule>& rules, std::uint32_t max_applications)
      : max_applications_(max_applications) {
    while (reachable_ < rules.size() && rules[reachable_].first.moment_matrix_id ==
                                            rules[reachable_].second.moment_matrix_id)
      ++reachable_;
    degrees_.reserve(reachable_);
    for (std::uint32_t r = 0; r < reachable_; ++r) degrees_.push_back(total_degree(rules[r].first));
  }

  // Rewrites m in place; `rules` is the list these were prepared from.
  // Defined in rewrite_powers.cpp, once for every library that rewrites.
  Status rewrite(Mono& m, const std::vector<Rule>& rules) const;

  // Shared with the scaled engine (rewrite_scaled.h).
  static unsigned total_degree(const Mono& m) {
    unsigned total = 0;
    for (std::uint64_t e : m.items) total += Commutative::entry_exponent(e);
    return total;
  }

  // Whether every operator of the pattern is in m with at least its exponent.
  static bool divides(const Mono& pattern, const Mono& m) {
    const std::uint64_t* i = m.items.begin();
    for (std::uint64_t e : pattern.items) {
      const auto op = Commutative::entry_operator(e);
      while (i != m.items.end() && Commutative::entry_operator(*i) < op) ++i;
      if (i == m.items.end() || Commutative::entry_operator(*i) != op ||
          Commutative::entry_exponent(*i) < Commutative::entry_exponent(e))
        return false;
      ++i;
    }
    return true;
  }

  // m / pattern for a pattern that divides m: exponents subtracted, the
  // operators that reach 0 left out; m's index.
  static void divide(const Mono& m, const Mono& pattern, Mono& quotient) {
    quotient.items.clear();
    quotient.moment_matrix_id = m.moment_matrix_id;
    const std::uint64_t* j = pattern.items.begin();
    for (std::uint64_t e : m.items) {
      if (j != pattern.items.end() && Commutative::entry_operator(*j) == Commutative::entry_operator(e)) {
        const unsigned left = Commutative::entry_exponent(e) - Commutative::entry_exponent(*j++);
        if (left != 0) quotient.items.push_back(Commutative::entry(Commutative::entry_operator(e), left));
      } else {
        quotient.items.push_back(e);
      }
    }
  }

  static Error index_mismatch(const Rule& r) { return index_mismatch(r.first, r.second); }
  static Error index_mismatch(const Mono& pattern, const Mono& replacement) {
    std::string message = "Cannot substitute monomial ";
    Commutative::append_text(message, pattern);
    message += " with moment matrix index " + std::to_string(pattern.moment_matrix_id) + " to monomial ";
    Commutative::append_text(message, replacement);
    message += " with moment matrix index " + std::to_string(replacement.moment_matrix_id) + ".";
    return Error{std::move(message)};
  }

 private:
  std::uint32_t max_applications_ = kMaxRuleApplications;
  std::uint32_t reachable_ = 0;    // rules before the first mismatched one
  std::vector<unsigned> degrees_;  // their patterns' degrees
};

}  // namespace zerandol
