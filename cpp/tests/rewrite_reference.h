// The plain Greedy algorithm, step by step as it reads: every pass scans
// the rule list from the first rule. Slow, but obviously right; the tests
// hold the incremental engines of core/rewrite*.h against it and the
// rewriting benchmark times it as the starting point.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/commutative.h"
#include "core/log.h"
#include "core/noncommutative.h"
#include "core/polynomial.h"
#include "core/polynomial_text.h"
#include "core/result.h"
#include "core/rewrite_guard.h"

namespace zerandol::reference {

// A rule is a pair of pattern and replacement, applied in list order.
template <class F>
using Rules = std::vector<std::pair<Monomial<F>, Monomial<F>>>;

// The first rule with an occurrence, at its leftmost one; (prefix ×
// replacement) × suffix.
inline Result<Monomial<NonCommutative>> literal_words(const Rules<NonCommutative>& rules,
                                                      Monomial<NonCommutative> m, std::uint32_t bound) {
  using NC = NonCommutative;
  // A copy of the input is kept so that the non-termination error names the starting word, not the
  // last rewrite.
  const Monomial<NC> original = m;
  // applied counts the rewrites done so far. The bound is checked only after a rule matches, so a
  // word already in normal form returns even when applied equals bound. A bound of b allows
  // exactly b rewrites.
  for (std::uint32_t applied = 0;; ++applied) {
    const std::pair<Monomial<NC>, Monomial<NC>>* rule = nullptr;
    std::uint32_t at = 0;
    const std::uint32_t n = m.items.size();
    // Rules are scanned from the first one on every pass. The first rule that matches anywhere
    // wins, at its leftmost position.
    for (const auto& r : rules) {
      const std::uint32_t k = r.first.items.size();
      for (std::uint32_t i = 0; k <= n && i + k <= n && rule == nullptr; ++i)
        if (std::equal(r.first.items.begin(), r.first.items.end(), m.items.begin() + i)) rule = &r, at = i;
      if (rule != nullptr) break;
    }
    if (rule == nullptr) return m;
    // The error is returned when a rule still matches after applied has reached bound.
    if (applied == bound) return not_terminating_error(original, applied);
    // Both pieces carry the word's moment-matrix id, so multiply sees the same id on each side.
    Monomial<NC> prefix{{}, m.moment_matrix_id}, suffix{{}, m.moment_matrix_id};
    prefix.items.append(m.items.begin(), m.items.begin() + at);
    suffix.items.append(m.items.begin() + at + rule->first.items.size(), m.items.end());
    // Joining goes through NC::multiply twice. Any error it returns, for example for ids or
    // length, is returned as it stands.
    ZERANDOL_ASSIGN_OR_RETURN(const auto left, NC::multiply(prefix, rule->second));
    ZERANDOL_ASSIGN_OR_RETURN(m, NC::multiply(left, suffix));
  }
}

// Every rule reached checks its indices, then whether its pattern divides,
// building the quotient on the way; quotient × replacement.
inline Result<Monomial<Commutative>> literal_powers(const Rules<Commutative>& rules, Monomial<Commutative> m,
                                                    std::uint32_t bound) {
  using CM = Commutative;
  const Monomial<CM> original = m;
  for (std::uint32_t applied = 0;; ++applied) {
    const std::pair<Monomial<CM>, Monomial<CM>>* rule = nullptr;
    Monomial<CM> quotient;
    for (const auto& r : rules) {
      // This check runs for each rule scanned before a match is found. A rule whose pattern and
      // replacement ids differ fails the whole call as soon as it is reached, and rules after the
      // first match are not checked.
      if (r.first.moment_matrix_id != r.second.moment_matrix_id) {
        std::string text = "Cannot substitute monomial ";
        CM::append_text(text, r.first);
        text += " with moment matrix index " + std::to_string(r.first.moment_matrix_id) + " to monomial ";
        CM::append_text(text, r.second);
        text += " with moment matrix index " + std::to_string(r.second.moment_matrix_id) + ".";
        return Error{text};
      }
      // The quotient is rebuilt for each rule and starts with the word's id.
      quotient = Monomial<CM>{{}, m.moment_matrix_id};
      // Both entry lists are walked together in operator order, as a merge.
      const std::uint64_t *i = m.items.begin(), *j = r.first.items.begin();
      bool divides = true;
      while (divides && j != r.first.items.end()) {
        if (i == m.items.end()) {
          divides = false;
        } else if (CM::entry_operator(*i) < CM::entry_operator(*j)) {
          quotient.items.push_back(*i++);
        } else if (CM::entry_operator(*j) < CM::entry_operator(*i)) {
          divides = false;
        } else {
          // Exponents subtract. For m with x^3 and a pattern with x^2, the quotient keeps x^1, and
          // equal exponents drop the entry.
          const unsigned ei = CM::entry_exponent(*i), ej = CM::entry_exponent(*j);
          if (ei < ej) divides = false;
          else if (ei > ej) quotient.items.push_back(CM::entry(CM::entry_operator(*i), ei - ej));
          ++i, ++j;
        }
      }
      if (!divides) continue;
      // Entries past the last pattern operator are appended to the quotient as they are.
      quotient.items.append(i, m.items.end());
      rule = &r;
      break;
    }
    if (rule == nullptr) return m;
    if (applied == bound) return not_terminating_error(original, applied);
    ZERANDOL_ASSIGN_OR_RETURN(m, CM::multiply(quotient, rule->second));
  }
}

template <class F>
Result<Monomial<F>> literal(const Rules<F>& rules, const Monomial<F>& m, std::uint32_t bound) {
  // Picks the word-based or power-based reference at compile time, according to the family.
  if constexpr (std::is_same_v<F, NonCommutative>) return literal_words(rules, m, bound);
  else return literal_powers(rules, m, bound);
}

// One-term polynomials added one after another with merge_sorted_terms.
template <class F, class C>
Result<Polynomial<F, C>> literal_polynomial(const Rules<F>& rules, const Polynomial<F, C>& p, std::uint32_t bound) {
  // An empty polynomial returns right away and emits no log records.
  if (p.terms.empty()) return Polynomial<F, C>{};
  log::emit(log::Level::Trace, log::kPolynomialTarget, log::kPolynomialFile, __LINE__,
            [&] { return "Rewriting polynomial " + text(p) + "."; });
  Polynomial<F, C> out;
  for (std::size_t t = 0; t < p.terms.size(); ++t) {
    ZERANDOL_ASSIGN_OR_RETURN(auto r, literal(rules, p.terms[t].first.decode(), bound));
    auto one = Polynomial<F, C>::single(std::move(r), p.terms[t].second);
    // Each term is rewritten alone and then folded into the running sum one term at a time with
    // merge_sorted_terms.
    out = t == 0 ? std::move(one) : merge_sorted_terms(out, one, +1);
  }
  log::emit(log::Level::Trace, log::kPolynomialTarget, log::kPolynomialFile, __LINE__,
            [&] { return "Rewrote polynomial into " + text(out) + "."; });
  return out;
}

}  // namespace zerandol::reference
