/*
 * Rewrites a commutative monomial in place by dividing out the first reachable rule pattern and
 * multiplying in its replacement, restarting until no rule divides it.
 */
#include "core/rewrite_powers.h"

namespace zerandol {

Status PowerRules::rewrite(Mono& m, const std::vector<Rule>& rules) const {
  interrupt::Checkpoint checkpoint;
  Mono quotient, original;  // the input, kept once a rule applies
  for (std::uint32_t applied = 0;; ++applied) {
    const unsigned degree = total_degree(m);
    std::uint32_t r = 0;
    while (r < reachable_ && !(degrees_[r] <= degree && divides(rules[r].first, m))) ++r;
    // No reachable rule applies: with no mismatched rule, m is the normal form; otherwise the
    // first mismatched rule's error is returned.
    if (r == reachable_) {
      if (r == rules.size()) return {};
      return index_mismatch(rules[r]);
    }
    if (applied == max_applications_) return not_terminating_error(original, applied);
    checkpoint.step();
    // Saved before the first change, so the bound error reports the input.
    if (applied == 0) original = m;
    divide(m, rules[r].first, quotient);
    ZERANDOL_TRY(Commutative::multiply_into(m, quotient, rules[r].second));
  }
}

}  // namespace zerandol
