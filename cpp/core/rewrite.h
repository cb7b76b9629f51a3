// Substitution rewriting: monomials and polynomials are brought to a normal
// form by rules pattern -> replacement, under one of two strategies.
//
// `Rewriter` prepares the working rule list once per substitution map (the
// stable sort by degree difference) and is then reused by every rewrite of
// a relaxation build.
//
// INTERFACE FIRST: the Greedy loop below is the literal algorithm; the
// owner of this file replaces it by the fast version with the same results.
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/arithmetic.h"
#include "core/log.h"
#include "core/monomial.h"
#include "core/polynomial.h"
#include "core/polynomial_text.h"
#include "core/result.h"

namespace zerandol {

enum class RewritingStrategy : std::uint8_t { None = 0, Greedy = 1 };

// Ordered by the monomial order, so a pattern occurs at most once.
template <class F>
using SubstitutionMap = std::map<Monomial<F>, Monomial<F>>;

template <class F>
class Rewriter {
 public:
  Rewriter() = default;
  Rewriter(SubstitutionMap<F> substitutions, RewritingStrategy strategy);

  const SubstitutionMap<F>& substitutions() const { return substitutions_; }
  RewritingStrategy strategy() const { return strategy_; }

  // The normal form of `m`, or the message of the first failing product.
  Result<Monomial<F>> rewrite(const Monomial<F>& m) const;
  // In place, for loops that reuse one scratch monomial; on failure `m` is
  // unspecified.
  Status rewrite_in_place(Monomial<F>& m) const;

  // Every monomial rewritten, the terms summed in term order with
  // merge_btreemaps; logs its two trace records.
  template <class C>
  Result<Polynomial<F, C>> rewrite(const Polynomial<F, C>& p) const;

 private:
  SubstitutionMap<F> substitutions_;
  RewritingStrategy strategy_ = RewritingStrategy::None;
  // The working rule list: map order, then stable-sorted by
  // degree(replacement) - degree(pattern).
  std::vector<std::pair<Monomial<F>, Monomial<F>>> rules_;
};

}  // namespace zerandol
