// Substitution rewriting: monomials and polynomials are brought to a normal
// form by rules pattern -> replacement, under one of two strategies.
//
// `Rewriter` prepares the working rule list once per substitution map (the
// stable sort by degree difference) and the flavour's Greedy engine over it
// (rewrite_words.h, rewrite_powers.h); it is then reused by every rewrite
// of a relaxation build.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/commutative.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/monomial.h"
#include "core/noncommutative.h"
#include "core/polynomial.h"
#include "core/polynomial_text.h"
#include "core/result.h"
#include "core/rewrite_powers.h"
#include "core/rewrite_words.h"
#include "core/running_sum.h"
#include "core/small_vector.h"
#include "core/stable_order.h"

namespace zerandol {

enum class RewritingStrategy : std::uint8_t { None = 0, Greedy = 1 };

// Ordered by the monomial order, so a pattern occurs at most once.
template <class F>
using SubstitutionMap = std::map<Monomial<F>, Monomial<F>>;

template <class F>
class Rewriter {
 public:
  using Mono = Monomial<F>;
  using Rule = std::pair<Mono, Mono>;

  Rewriter() = default;
  // `max_applications` bounds the Greedy steps of one monomial (tests use
  // small bounds). Built once per rule set: cold, compiled for size.
  [[gnu::cold]] Rewriter(SubstitutionMap<F> substitutions, RewritingStrategy strategy,
                         std::uint32_t max_applications = kMaxRuleApplications);

  const SubstitutionMap<F>& substitutions() const { return substitutions_; }
  RewritingStrategy strategy() const { return strategy_; }
  // The working rule list: map order, then stable-sorted by
  // degree(replacement) - degree(pattern).
  const std::vector<Rule>& rules() const { return rules_; }

  // The normal form of `m`, or the message of the first failing product.
  Result<Mono> rewrite(const Mono& m) const;

  // In place, for loops that reuse one scratch monomial; on failure `m` is
  // unspecified.
  Status rewrite_in_place(Mono& m) const {
    if (strategy_ == RewritingStrategy::None || rules_.empty()) return {};
    return engine_.rewrite(m, rules_);
  }

  // rewrite(left · right) into `out` (neither of them), the product's
  // failures included; in one pass where the rules allow.
  Status rewrite_product(Mono& out, const Mono& left, const Mono& right) const {
    if constexpr (std::is_same_v<F, NonCommutative>)
      if (strategy_ == RewritingStrategy::Greedy && engine_.rewrite_product(out, left, right)) return {};
    ZERANDOL_TRY(F::multiply_into(out, left, right));
    return rewrite_in_place(out);
  }

  // rewrite(adjoint(m)) into `out` (not m).
  Status rewrite_adjoint(Mono& out, const Mono& m) const {
    if constexpr (std::is_same_v<F, NonCommutative>)
      if (strategy_ == RewritingStrategy::Greedy && engine_.rewrite_adjoint(out, m)) return {};
    F::adjoint_into(out, m);
    return rewrite_in_place(out);
  }

  // Every monomial rewritten, the terms summed in term order as one-term
  // polynomials added one after another with merge_sorted_terms; logs its two
  // trace records.
  template <class C>
  Result<Polynomial<F, C>> rewrite(const Polynomial<F, C>& p) const;

 private:
  using Engine = std::conditional_t<std::is_same_v<F, NonCommutative>, WordRules, PowerRules>;
  // Normal forms of a polynomial's monomials; few, mostly.
  using Normal = SmallVector<CompactMonomial<F>, 3>;

  // The result of folding the one-term polynomials with merge_sorted_terms in
  // term order, without the quadratic cost: terms are grouped by monomial
  // and each group replays what the successive merges do to its entry. A
  // merge drops zero entries of either side, so the first term survives
  // only if it is non-zero or meets its twin in the very first merge; an
  // entry that cancels is gone, and the next equal term starts afresh
  // (RunningSum, with zeros dropped).
  template <class C>
  static Polynomial<F, C> sum_in_term_order(Normal monomials, const Polynomial<F, C>& p);

  // The normal forms of the monomials in term order, up to the first
  // failure (its message): what rewrite(p) does that does not depend on
  // the coefficients, compiled once per flavour.
  std::optional<Error> rewrite_all(const StridedKeys<CompactMonomial<F>>& monomials, Normal& normal) const;

  SubstitutionMap<F> substitutions_;
  RewritingStrategy strategy_ = RewritingStrategy::None;
  std::vector<Rule> rules_;
  Engine engine_;
};

template <class F>
Rewriter<F>::Rewriter(SubstitutionMap<F> substitutions, RewritingStrategy strategy, std::uint32_t max_applications)
    : substitutions_(std::move(substitutions)), strategy_(strategy) {
  std::vector<Rule> listed(substitutions_.begin(), substitutions_.end());
  // Degrees are 8-bit before the signed subtraction.
  std::vector<std::int16_t> keys;
  keys.reserve(listed.size());
  for (const auto& [pattern, replacement] : listed)
    keys.push_back(static_cast<std::int16_t>(static_cast<std::int16_t>(F::degree(replacement)) -
                                             static_cast<std::int16_t>(F::degree(pattern))));
  rules_ = in_stable_order(std::move(listed), keys);
  engine_ = Engine(rules_, max_applications);
}

template <class F>
auto Rewriter<F>::rewrite(const Mono& m) const -> Result<Mono> {
  Mono out = m;
  ZERANDOL_TRY(rewrite_in_place(out));
  return out;
}

template <class F>
template <class C>
Result<Polynomial<F, C>> Rewriter<F>::rewrite(const Polynomial<F, C>& p) const {
  if (p.terms.empty()) return Polynomial<F, C>{};
  log::emit(log::Level::Trace, log::kPolynomialTarget, log::kPolynomialFile, __LINE__,
            [&] { return "Rewriting polynomial " + text(p) + "."; });
  Normal normal;
  std::optional<Error> failure =
      rewrite_all(term_monomials(p), normal);
  // The sums made before the failing term have logged their collisions.
  Polynomial<F, C> out = sum_in_term_order(std::move(normal), p);
  if (failure) return std::move(*failure);
  log::emit(log::Level::Trace, log::kPolynomialTarget, log::kPolynomialFile, __LINE__,
            [&] { return "Rewrote polynomial into " + text(out) + "."; });
  return out;
}

template <class F>
std::optional<Error> Rewriter<F>::rewrite_all(const StridedKeys<CompactMonomial<F>>& monomials, Normal& normal) const {
  normal.reserve(monomials.count);
  interrupt::Checkpoint checkpoint;
  for (std::size_t k = 0; k < monomials.count; ++k) {
    checkpoint.step();
    Mono m = monomials[k].decode();
    if (auto status = rewrite_in_place(m); !status) return status.take_error();
    normal.emplace_back(m);
  }
  return std::nullopt;
}

// `monomials` are the normal forms of p's first terms.
template <class F>
template <class C>
Polynomial<F, C> Rewriter<F>::sum_in_term_order(Normal monomials, const Polynomial<F, C>& p) {
  Polynomial<F, C> out;
  if (monomials.size() <= 1) {  // nothing merged
    if (!monomials.empty()) out.terms.emplace_back(std::move(monomials[0]), p.terms[0].second);
    return out;
  }
  std::vector<std::uint32_t> order;
  interrupt::Checkpoint checkpoint;
  stable_order(strided_keys(monomials.data(), monomials.size()), order, checkpoint);
  for (std::size_t g = 0; g < order.size();) {
    std::size_t end = g + 1;
    while (end < order.size() && monomials[order[end]] == monomials[order[g]]) ++end;
    RunningSum<C> sum;
    for (std::size_t k = g; k < end; ++k) {
      const std::uint32_t t = order[k];
      if (sum.present())
        log::emit(log::Level::Trace, log::kMergeTarget, log::kMergeFile, __LINE__,
                  [] { return std::string("Key collision in merge_btreemaps, aggregating values."); });
      sum.add(p.terms[t].second);
      if (t != 0 || k + 1 == end || order[k + 1] != 1) sum.drop_zero();
    }
    if (sum.present()) out.terms.emplace_back(std::move(monomials[order[g]]), sum.value());
    g = end;
  }
  return out;
}

// Compiled once per flavour (rewrite_<flavour>.cpp; KIND is `extern` here
// and empty there): the rule preparation and the polynomial rewrite are
// among the largest functions of every file that rewrites.
#define ZERANDOL_REWRITER(KIND, F)                                                                   \
  KIND template class Rewriter<F>;                                                                   \
  KIND template Result<Polynomial<F, double>> Rewriter<F>::rewrite(const Polynomial<F, double>&) const; \
  KIND template Result<Polynomial<F, Complex>> Rewriter<F>::rewrite(const Polynomial<F, Complex>&) const
ZERANDOL_REWRITER(extern, NonCommutative);
ZERANDOL_REWRITER(extern, Commutative);

}  // namespace zerandol
