// Substitution rules whose values are numbers, monomials or polynomials
// (X·Y -> i·Z, P0·P1 -> 0, a·a† -> 1 - a†·a). Rewriting a monomial then
// gives a sum of scaled normal forms.
//
// Greedy, term by term: a term's word takes the first rule of the working
// list that occurs in it, at its leftmost occurrence (for commutative
// monomials: the first rule whose pattern divides it), and becomes the
// terms coefficient · value_k · (prefix × word_k × suffix); each of those is
// rewritten in turn until no rule applies. The working list is the rules in
// pattern order, stable-sorted by degree(value) - degree(pattern), where
// the degree of a value is the largest degree among its terms (0 for a
// number). The bound on applications counts every step of one monomial's
// rewrite, over all its terms.
//
// Three paths, tried in order:
// - rule sets whose every value is one monomial with coefficient 1 go to
//   the plain engine (rewrite.h) unchanged, shortcuts included;
// - a closed form that recognises the rule set (rewrite_closed_form.h)
//   rewrites each term's word whole when it covers it;
// - otherwise the general loop below.
// Products of coefficients are the textbook complex product, so ±1, ±i and
// 0 stay exact however many rules apply.
#pragma once
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/coefficient.h"
#include "core/commutative.h"
#include "core/interrupt.h"
#include "core/monomial.h"
#include "core/noncommutative.h"
#include "core/polynomial.h"
#include "core/result.h"
#include "core/rewrite.h"
#include "core/rewrite_closed_form.h"
#include "core/rewrite_scaled_forms.h"
#include "core/rewrite_guard.h"
#include "core/rewrite_powers.h"
#include "core/stable_order.h"

namespace zerandol {

// pattern -> value (its terms; none for 0), ordered by the pattern.
template <class F>
using ScaledSubstitutionMap = std::map<Monomial<F>, std::vector<ScaledWord<F>>>;

// A rewritten monomial: terms sorted by word, each word once, no zero
// coefficient.
template <class F>
using ScaledSum = std::vector<ScaledWord<F>>;

// The coefficient kind's value of a rule coefficient; real relaxations only
// see real rules.
template <class C>
C from_complex(Complex c) {
  if constexpr (std::is_same_v<C, double>) return c.real();
  else return c;
}

template <class F>
class ScaledRewriter {
 public:
  using Mono = Monomial<F>;

  ScaledRewriter() = default;
  // Built once per rule set: cold, compiled for size.
  [[gnu::cold]] ScaledRewriter(ScaledSubstitutionMap<F> substitutions, RewritingStrategy strategy,
                               std::uint32_t max_applications = kMaxRuleApplications);

  // Every value is one monomial with coefficient 1: the plain engine's
  // rules, results and messages.
  bool plain() const { return plain_; }
  const Rewriter<F>& plain_rewriter() const { return plain_rewriter_; }
  RewritingStrategy strategy() const { return strategy_; }

  // The normal form of m as a sum (empty when it rewrites to 0).
  Status rewrite(const Mono& m, ScaledSum<F>& out) const {
    out.clear();
    if (plain_) {
      out.push_back({Complex{1.0, 0.0}, m});
      return plain_rewriter_.rewrite_in_place(out.back().word);
    }
    if (strategy_ == RewritingStrategy::None) {
      out.push_back({Complex{1.0, 0.0}, m});
      return {};
    }
    return greedy(m, out);
  }

  // The normal form of left · right, the product's failures included.
  Status rewrite_product(const Mono& left, const Mono& right, ScaledSum<F>& out) const {
    if (plain_) {
      out.resize(1);
      out[0].coefficient = Complex{1.0, 0.0};
      return plain_rewriter_.rewrite_product(out[0].word, left, right);
    }
    Mono product;
    ZERANDOL_TRY(F::multiply_into(product, left, right));
    return rewrite(product, out);
  }

  // The normal form of adjoint(m).
  Status rewrite_adjoint(const Mono& m, ScaledSum<F>& out) const {
    if (plain_) {
      out.resize(1);
      out[0].coefficient = Complex{1.0, 0.0};
      return plain_rewriter_.rewrite_adjoint(out[0].word, m);
    }
    Mono adjoint;
    F::adjoint_into(adjoint, m);
    return rewrite(adjoint, out);
  }

  // Every term rewritten and the results summed, in monomial order; terms
  // that cancel are dropped. Plain rule sets sum exactly as the plain
  // engine does.
  template <class C>
  Result<Polynomial<F, C>> rewrite(const Polynomial<F, C>& p) const;

 private:
  static constexpr std::uint32_t kNoRule = ~std::uint32_t{0};

  // Every monomial of `monomials` rewritten: the terms of the results in
  // turn, each with the position of the monomial it came from, and `order`
  // that sorts them by word (stable_order). What rewrite(p) does that does
  // not depend on the coefficient kind, compiled once per flavour.
  struct RewrittenTerm {
    CompactMonomial<F> word;
    Complex coefficient;
    std::uint32_t source;
  };
  Status rewrite_all(const StridedKeys<CompactMonomial<F>>& monomials, std::vector<RewrittenTerm>& terms,
                     std::vector<std::uint32_t>& order) const;

  // The general loop: a stack of terms still to rewrite; finished terms
  // are gathered, then sorted and summed in the order they were finished.
  Status greedy(const Mono& m, ScaledSum<F>& out) const;

  // The first rule of the list that applies to `word`, and (for words) its
  // leftmost position; kNoRule when none does.
  std::uint32_t first_match(const Mono& word, std::uint32_t& at) const;

  // The word with `pattern` (at `at`) replaced by `replacement`: (prefix ×
  // replacement) × suffix, or quotient × replacement.
  static Status substitute(const Mono& word, std::uint32_t at, const Mono& pattern, const Mono& replacement,
                           Mono& scratch, Mono& out);

  // Terms with equal words summed in the order they came; zero sums left
  // out; the result sorted by word.
  static void sum_by_word(ScaledSum<F>& terms);

  RewritingStrategy strategy_ = RewritingStrategy::None;
  std::uint32_t max_applications_ = kMaxRuleApplications;
  bool plain_ = true;
  Rewriter<F> plain_rewriter_;
  std::vector<ScaledRule<F>> rules_;  // the working list
  std::map<std::uint64_t, std::vector<std::uint32_t>> by_first_;  // rules by first factor, in list order
  std::uint32_t empty_pattern_ = kNoRule;
  std::unique_ptr<const ScaledClosedForm<F>> closed_form_;
};

template <class F>
ScaledRewriter<F>::ScaledRewriter(ScaledSubstitutionMap<F> substitutions, RewritingStrategy strategy,
                                std::uint32_t max_applications)
    : strategy_(strategy), max_applications_(max_applications) {
  plain_ = std::all_of(substitutions.begin(), substitutions.end(), [](const auto& rule) {
    return rule.second.size() == 1 && rule.second[0].coefficient == Complex{1.0, 0.0};
  });
  if (plain_) {
    SubstitutionMap<F> map;
    for (auto& [pattern, value] : substitutions) map.emplace(pattern, std::move(value[0].word));
    plain_rewriter_ = Rewriter<F>(std::move(map), strategy, max_applications);
    return;
  }
  std::vector<ScaledRule<F>> listed(std::make_move_iterator(substitutions.begin()),
                                    std::make_move_iterator(substitutions.end()));
  std::vector<std::int16_t> keys;
  keys.reserve(listed.size());
  for (const auto& [pattern, value] : listed) {
    std::uint8_t value_degree = 0;
    for (const auto& term : value) value_degree = std::max(value_degree, F::degree(term.word));
    keys.push_back(static_cast<std::int16_t>(static_cast<std::int16_t>(value_degree) -
                                             static_cast<std::int16_t>(F::degree(pattern))));
  }
  rules_ = in_stable_order(std::move(listed), keys);
  if constexpr (std::is_same_v<F, NonCommutative>) {
    for (std::uint32_t r = 0; r < rules_.size(); ++r) {
      const auto& pattern = rules_[r].first.items;
      if (pattern.empty()) empty_pattern_ = std::min(empty_pattern_, r);
      else by_first_[pattern[0]].push_back(r);
    }
  }
  closed_form_ = recognise_scaled_forms<F>(rules_, max_applications);
}

template <class F>
template <class C>
Result<Polynomial<F, C>> ScaledRewriter<F>::rewrite(const Polynomial<F, C>& p) const {
  if (plain_) return plain_rewriter_.rewrite(p);
  std::vector<RewrittenTerm> terms;
  std::vector<std::uint32_t> order;
  ZERANDOL_TRY(rewrite_all(term_monomials(p), terms, order));
  const auto value = [&](const RewrittenTerm& term) {
    return times(p.terms[term.source].second, from_complex<C>(term.coefficient));
  };
  Polynomial<F, C> out;
  for (std::size_t k = 0; k < order.size();) {
    const RewrittenTerm& first = terms[order[k]];
    C total = value(first);
    std::size_t end = k + 1;
    for (; end < order.size() && terms[order[end]].word == first.word; ++end) total = total + value(terms[order[end]]);
    if (!is_zero(total)) out.terms.emplace_back(first.word, total);
    k = end;
  }
  return out;
}

template <class F>
Status ScaledRewriter<F>::rewrite_all(const StridedKeys<CompactMonomial<F>>& monomials,
                                      std::vector<RewrittenTerm>& terms, std::vector<std::uint32_t>& order) const {
  ScaledSum<F> sum;
  interrupt::Checkpoint checkpoint;
  for (std::size_t k = 0; k < monomials.count; ++k) {
    checkpoint.step();
    ZERANDOL_TRY(rewrite(monomials[k].decode(), sum));
    for (const auto& term : sum)
      terms.push_back({CompactMonomial<F>(term.word), term.coefficient, static_cast<std::uint32_t>(k)});
  }
  stable_order(strided_keys(terms.data(), terms.size(), &RewrittenTerm::word), order, checkpoint);
  return {};
}

template <class F>
Status ScaledRewriter<F>::greedy(const Mono& m, ScaledSum<F>& out) const {
  std::vector<ScaledWord<F>> pending{{Complex{1.0, 0.0}, m}};
  ScaledWord<F> closed;
  Mono left;
  interrupt::Checkpoint checkpoint;
  std::uint32_t applied = 0;
  while (!pending.empty()) {
    ScaledWord<F> term = std::move(pending.back());
    pending.pop_back();
    if (closed_form_ && closed_form_->rewrite(term.word, closed)) {
      closed.coefficient = times(term.coefficient, closed.coefficient);
      if (!is_zero(closed.coefficient)) out.push_back(std::move(closed));
      continue;
    }
    std::uint32_t at = 0;
    const std::uint32_t rule = first_match(term.word, at);
    if (rule == kNoRule) {
      out.push_back(std::move(term));
      continue;
    }
    if (applied == max_applications_) return not_terminating_error(m, applied);
    ++applied;
    checkpoint.step();
    const auto& [pattern, value] = rules_[rule];
    // Pushed last to first, so that the first term of the value is
    // rewritten first.
    for (auto v = value.rbegin(); v != value.rend(); ++v) {
      const Complex coefficient = times(term.coefficient, v->coefficient);
      if (is_zero(coefficient)) continue;
      ScaledWord<F> next{coefficient, {}};
      ZERANDOL_TRY(substitute(term.word, at, pattern, v->word, left, next.word));
      pending.push_back(std::move(next));
    }
  }
  sum_by_word(out);
  return {};
}

template <class F>
std::uint32_t ScaledRewriter<F>::first_match(const Mono& word, std::uint32_t& at) const {
  if constexpr (std::is_same_v<F, NonCommutative>) {
    std::uint32_t best = empty_pattern_;
    at = 0;
    const std::uint32_t n = word.items.size();
    for (std::uint32_t p = 0; p < n; ++p) {
      const auto found = by_first_.find(word.items[p]);
      if (found == by_first_.end()) continue;
      for (std::uint32_t r : found->second) {
        if (r >= best) break;
        const auto& pattern = rules_[r].first.items;
        if (pattern.size() <= n - p && std::equal(pattern.begin(), pattern.end(), word.items.begin() + p)) {
          best = r, at = p;
          break;
        }
      }
    }
    return best;
  } else {
    const unsigned degree = PowerRules::total_degree(word);
    for (std::uint32_t r = 0; r < rules_.size(); ++r) {
      const auto& [pattern, value] = rules_[r];
      if (PowerRules::total_degree(pattern) <= degree && PowerRules::divides(pattern, word)) return r;
    }
    return kNoRule;
  }
}

template <class F>
Status ScaledRewriter<F>::substitute(const Mono& word, std::uint32_t at, const Mono& pattern, const Mono& replacement,
                                   Mono& scratch, Mono& out) {
  if constexpr (std::is_same_v<F, NonCommutative>) {
    Mono prefix{{}, word.moment_matrix_id}, suffix{{}, word.moment_matrix_id};
    prefix.items.append(word.items.begin(), word.items.begin() + at);
    suffix.items.append(word.items.begin() + at + pattern.items.size(), word.items.end());
    ZERANDOL_TRY(F::multiply_into(scratch, prefix, replacement));
    return F::multiply_into(out, scratch, suffix);
  } else {
    if (pattern.moment_matrix_id != replacement.moment_matrix_id)
      return PowerRules::index_mismatch(pattern, replacement);
    PowerRules::divide(word, pattern, scratch);
    return F::multiply_into(out, scratch, replacement);
  }
}

template <class F>
void ScaledRewriter<F>::sum_by_word(ScaledSum<F>& terms) {
  if (terms.size() <= 1) return;
  std::vector<std::uint32_t> order;
  interrupt::Checkpoint checkpoint;
  stable_order(strided_keys(terms.data(), terms.size(), &ScaledWord<F>::word), order, checkpoint);
  ScaledSum<F> sums;
  for (std::size_t k = 0; k < order.size();) {
    ScaledWord<F>& first = terms[order[k]];
    Complex total = first.coefficient;
    std::size_t end = k + 1;
    for (; end < order.size() && terms[order[end]].word == first.word; ++end) total += terms[order[end]].coefficient;
    if (!is_zero(total)) sums.push_back({total, std::move(first.word)});
    k = end;
  }
  terms = std::move(sums);
}

// Compiled once per flavour beside Rewriter (rewrite_<flavour>.cpp; KIND
// as there).
#define ZERANDOL_SCALED_REWRITER(KIND, F)                                                                   \
  KIND template class ScaledRewriter<F>;                                                                    \
  KIND template Result<Polynomial<F, double>> ScaledRewriter<F>::rewrite(const Polynomial<F, double>&) const; \
  KIND template Result<Polynomial<F, Complex>> ScaledRewriter<F>::rewrite(const Polynomial<F, Complex>&) const
ZERANDOL_SCALED_REWRITER(extern, NonCommutative);
ZERANDOL_SCALED_REWRITER(extern, Commutative);

}  // namespace zerandol
