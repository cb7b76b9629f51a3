// Substitution rewriting: monomials and polynomials are brought to a normal
// form by rules pattern -> replacement, under one of two strategies.
//
// `Rewriter` prepares the working rule list once per substitution map (the
// stable sort by degree difference) and is then reused by every rewrite of
// a relaxation build.
#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/arithmetic.h"
#include "core/commutative.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/monomial.h"
#include "core/noncommutative.h"
#include "core/polynomial.h"
#include "core/polynomial_text.h"
#include "core/result.h"

namespace zerandol {

enum class RewritingStrategy : std::uint8_t { None = 0, Greedy = 1 };

// Ordered by the monomial order, so a pattern occurs at most once.
template <class F>
using SubstitutionMap = std::map<Monomial<F>, Monomial<F>>;

// Rules that never reach a normal form (a·b -> b·a beside b·a -> a·b, an
// identity pattern) are stopped after this many applications. Sorting a
// 255-factor word by commutation rules takes about 32,000.
inline constexpr std::uint32_t kMaxRuleApplications = 1'000'000;

template <class F>
class Rewriter {
 public:
  using Mono = Monomial<F>;
  using Rule = std::pair<Mono, Mono>;

  Rewriter() = default;
  Rewriter(SubstitutionMap<F> substitutions, RewritingStrategy strategy)
      : substitutions_(std::move(substitutions)), strategy_(strategy) {
    rules_.assign(substitutions_.begin(), substitutions_.end());
    // Degrees are 8-bit before the signed subtraction.
    auto key = [](const Rule& r) {
      return static_cast<std::int16_t>(static_cast<std::int16_t>(F::degree(r.second)) -
                                       static_cast<std::int16_t>(F::degree(r.first)));
    };
    std::stable_sort(rules_.begin(), rules_.end(), [&](const Rule& a, const Rule& b) { return key(a) < key(b); });
  }

  const SubstitutionMap<F>& substitutions() const { return substitutions_; }
  RewritingStrategy strategy() const { return strategy_; }
  // The working rule list: map order, then stable-sorted by
  // degree(replacement) - degree(pattern).
  const std::vector<Rule>& rules() const { return rules_; }

  // The normal form of `m`, or the message of the first failing product.
  Result<Mono> rewrite(const Mono& m) const {
    Mono out = m;
    ZERANDOL_TRY(rewrite_in_place(out));
    return out;
  }

  // In place, for loops that reuse one scratch monomial; on failure `m` is
  // unspecified.
  Status rewrite_in_place(Mono& m) const {
    if (strategy_ == RewritingStrategy::None || rules_.empty()) return {};
    if constexpr (std::is_same_v<F, NonCommutative>) return rewrite_words(m);
    else return rewrite_powers(m);
  }

  // Every monomial rewritten, the terms summed in term order with
  // merge_btreemaps; logs its two trace records.
  template <class C>
  Result<Polynomial<F, C>> rewrite(const Polynomial<F, C>& p) const {
    if (p.terms.empty()) return Polynomial<F, C>{};
    log::emit(log::Level::Trace, log::kPolynomialTarget, log::kPolynomialFile, __LINE__,
              [&] { return "Rewriting polynomial " + text(p) + "."; });
    Polynomial<F, C> out = Polynomial<F, C>::single(p.terms.front().first, p.terms.front().second);
    ZERANDOL_TRY(rewrite_in_place(out.terms.front().first));
    for (std::size_t t = 1; t < p.terms.size(); ++t) {
      auto next = Polynomial<F, C>::single(p.terms[t].first, p.terms[t].second);
      ZERANDOL_TRY(rewrite_in_place(next.terms.front().first));
      out = merge_btreemaps(out, next, +1);
    }
    log::emit(log::Level::Trace, log::kPolynomialTarget, log::kPolynomialFile, __LINE__,
              [&] { return "Rewrote polynomial into " + text(out) + "."; });
    return out;
  }

 private:
  // Greedy over words: the first rule of the list that occurs anywhere,
  // at its leftmost occurrence; (prefix × replacement) × suffix; again from
  // the first rule.
  Status rewrite_words(Mono& m) const {
    const Mono original = m;
    interrupt::Checkpoint checkpoint;
    for (std::uint32_t applied = 0;; ++applied) {
      const Rule* rule = nullptr;
      std::uint32_t at = 0;
      const std::uint32_t n = m.items.size();
      for (const Rule& r : rules_) {
        const std::uint32_t k = r.first.items.size();
        if (k > n) continue;
        for (std::uint32_t i = 0; i + k <= n && rule == nullptr; ++i)
          if (std::equal(r.first.items.begin(), r.first.items.end(), m.items.begin() + i)) {
            rule = &r;
            at = i;
          }
        if (rule != nullptr) break;
      }
      if (rule == nullptr) return {};
      if (applied == kMaxRuleApplications) return not_terminating(original);
      checkpoint.step();
      Mono prefix{{}, m.moment_matrix_id}, suffix{{}, m.moment_matrix_id};
      prefix.items.append(m.items.begin(), m.items.begin() + at);
      suffix.items.append(m.items.begin() + at + rule->first.items.size(), m.items.end());
      auto left = F::multiply(prefix, rule->second);
      if (!left) return left.take_error();
      auto whole = F::multiply(*left, suffix);
      if (!whole) return whole.take_error();
      m = std::move(*whole);
    }
  }

  // Greedy over exponent maps: the first rule whose pattern divides,
  // quotient × replacement; rules with mismatched indices fail when reached.
  Status rewrite_powers(Mono& m) const {
    const Mono original = m;
    interrupt::Checkpoint checkpoint;
    for (std::uint32_t applied = 0;; ++applied) {
      bool changed = false;
      for (const Rule& r : rules_) {
        if (r.first.moment_matrix_id != r.second.moment_matrix_id) return index_mismatch(r);
        Mono quotient{{}, m.moment_matrix_id};
        if (!divide(m, r.first, quotient)) continue;
        if (applied == kMaxRuleApplications) return not_terminating(original);
        checkpoint.step();
        auto product = F::multiply(quotient, r.second);
        if (!product) return product.take_error();
        m = std::move(*product);
        changed = true;
        break;
      }
      if (!changed) return {};
    }
  }

  // Walks both exponent maps in operator order, building m / pattern.
  static bool divide(const Mono& m, const Mono& pattern, Mono& quotient) {
    const std::uint64_t *i = m.items.begin(), *j = pattern.items.begin();
    while (j != pattern.items.end()) {
      if (i == m.items.end()) return false;
      const auto oi = F::entry_operator(*i), oj = F::entry_operator(*j);
      if (oi < oj) {
        quotient.items.push_back(*i++);
      } else if (oj < oi) {
        return false;
      } else {
        const unsigned ei = F::entry_exponent(*i), ej = F::entry_exponent(*j);
        if (ei < ej) return false;
        if (ei > ej) quotient.items.push_back(F::entry(oi, ei - ej));
        ++i, ++j;
      }
    }
    quotient.items.append(i, m.items.end());
    return true;
  }

  static Error index_mismatch(const Rule& r) {
    std::string message = "Cannot substitute monomial ";
    F::append_text(message, r.first);
    message += " with moment matrix index " + std::to_string(r.first.moment_matrix_id) + " to monomial ";
    F::append_text(message, r.second);
    message += " with moment matrix index " + std::to_string(r.second.moment_matrix_id) + ".";
    return Error{std::move(message)};
  }

  static Error not_terminating(const Mono& m) {
    std::string message = "Couldn't rewrite monomial ";
    F::append_text(message, m);
    message += " into a normal form: the substitution rules did not terminate after " +
               std::to_string(kMaxRuleApplications) + " applications.";
    return Error{std::move(message)};
  }

  SubstitutionMap<F> substitutions_;
  RewritingStrategy strategy_ = RewritingStrategy::None;
  std::vector<Rule> rules_;
};

}  // namespace zerandol
