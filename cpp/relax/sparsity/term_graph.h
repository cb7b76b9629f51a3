// Term sparsity: the support (the normal forms a relaxation needs) and the
// graph it induces on a generating set. g_i and g_j are joined when some
// term of rewrite(g_i† h g_j) lies in the support (h = 1 for a moment
// block, the constraint for a localising block). The support is kept
// closed under adjoints, so the graph is symmetric.
//
// Pairs are found from the support, never by trying every pair:
// - splits: each way of writing a support monomial s as A·t·B with t a
//   term of h (a factor of a word; a divisor for commutative monomials)
//   names the pair (A†, B) when both are in the set;
// - inverses: under substitution rules or projectors the product of a
//   pair may be shorter than the pair, so for each row g_i and each s the
//   terms w of rewrite(L† s), L a term of rewrite(g_i† t), are candidates,
//   kept when the pair's product has a term in the support. This finds
//   every partner when words are invertible up to a scalar (Pauli
//   operators, x·x = 1, projectors); under other rules a pair found by
//   neither search is left out, which only drops entries from the blocks.
#pragma once
#include <cstdint>
#include <vector>

#include "core/interrupt.h"
#include "core/monomial_index.h"
#include "core/monomial.h"
#include "core/result.h"
#include "core/rewrite_scaled.h"
#include "relax/sparsity/graph.h"

namespace zerandol::sparsity {

template <class F>
class Support {
 public:
  explicit Support(const ScaledRewriter<F>& rewriter) : rewriter_(rewriter) {}

  std::size_t size() const { return index_.size(); }
  const Monomial<F>& at(std::size_t k) const { return index_.key(static_cast<std::uint32_t>(k)); }
  bool contains(const Monomial<F>& m) const { return index_.find(m) != MonomialIndex<F>::kAbsent; }

  // A normal form and the normal forms of its adjoint.
  Status add(const Monomial<F>& m) {
    if (!index_.insert(m).second) return {};
    ZERANDOL_TRY(rewriter_.rewrite_adjoint(m, adjoint_));
    for (const auto& term : adjoint_) index_.insert(term.word);
    return {};
  }
  // The terms of rewrite(left · right).
  Status add_product(const Monomial<F>& left, const Monomial<F>& right) {
    ZERANDOL_TRY(rewriter_.rewrite_product(left, right, product_));
    for (const auto& term : product_) ZERANDOL_TRY(add(term.word));
    return {};
  }

 private:
  const ScaledRewriter<F>& rewriter_;
  MonomialIndex<F> index_;
  ScaledSum<F> adjoint_, product_;
};

namespace term_detail {

template <class F>
Monomial<F> slice(const Monomial<F>& m, std::uint32_t from, std::uint32_t to) {
  Monomial<F> out{{}, m.moment_matrix_id};
  out.items.append(m.items.begin() + from, m.items.begin() + to);
  return out;
}

// Calls visit(A, B) for every A, B with s = A·t·B.
template <class F, class Visit>
void splits(const Monomial<F>& s, const Monomial<F>& t, Visit&& visit) {
  if constexpr (F::kItemLowBits == 0) {  // words: every occurrence of t
    const std::uint32_t n = s.items.size(), d = t.items.size();
    for (std::uint32_t p = 0; p + d <= n; ++p)
      if (std::equal(t.items.begin(), t.items.end(), s.items.begin() + p)) visit(slice(s, 0, p), slice(s, p + d, n));
  } else {  // commutative monomials: t divides s, then every divisor A of s / t
    constexpr std::uint64_t kExponent = (std::uint64_t{1} << F::kItemLowBits) - 1;
    std::vector<std::uint64_t> base;
    std::vector<unsigned> most;
    const std::uint64_t* j = t.items.begin();
    for (std::uint64_t e : s.items) {
      unsigned exponent = static_cast<unsigned>(e & kExponent);
      if (j != t.items.end() && (*j & ~kExponent) == (e & ~kExponent)) {
        if ((*j & kExponent) > exponent) return;
        exponent -= static_cast<unsigned>(*j & kExponent);
        ++j;
      }
      if (exponent > 0) {
        base.push_back(e & ~kExponent);
        most.push_back(exponent);
      }
    }
    if (j != t.items.end()) return;
    std::vector<unsigned> digit(base.size(), 0);
    Monomial<F> a{{}, s.moment_matrix_id}, b{{}, s.moment_matrix_id};
    while (true) {
      a.items.clear();
      b.items.clear();
      for (std::size_t k = 0; k < base.size(); ++k) {
        if (digit[k] > 0) a.items.push_back(base[k] | digit[k]);
        if (digit[k] < most[k]) b.items.push_back(base[k] | (most[k] - digit[k]));
      }
      visit(a, b);
      std::size_t k = 0;
      while (k < base.size() && ++digit[k] > most[k]) digit[k++] = 0;
      if (k == base.size()) return;
    }
  }
}

}  // namespace term_detail

// The term graph of `set` (distinct normal forms of one moment-matrix
// index); `constraint` (the monomials of its terms) is null for a moment
// block. `inverses` turns on the second search (rules or projectors
// present).
template <class F>
Result<Graph> term_graph(const std::vector<Monomial<F>>& set, const std::vector<Monomial<F>>* constraint,
                         const Support<F>& support, const ScaledRewriter<F>& rewriter, bool inverses) {
  const auto n = static_cast<std::uint32_t>(set.size());
  Graph graph(n);
  if (n == 0) return graph;
  const std::uint8_t k = set[0].moment_matrix_id;
  MonomialIndex<F> position;
  position.reserve(n);
  for (const Monomial<F>& g : set) position.insert(g);
  const std::vector<Monomial<F>> identity{Monomial<F>::identity(k)};
  const std::vector<Monomial<F>>& factors = constraint == nullptr ? identity : *constraint;

  interrupt::Checkpoint checkpoint;
  Monomial<F> row;
  for (std::size_t e = 0; e < support.size(); ++e) {
    const Monomial<F>& s = support.at(e);
    if (s.moment_matrix_id != k) continue;
    for (const Monomial<F>& t : factors)
      term_detail::splits(s, t, [&](const Monomial<F>& a, const Monomial<F>& b) {
        checkpoint.step();
        const auto j = position.find(b);
        if (j == MonomialIndex<F>::kAbsent) return;
        F::adjoint_into(row, a);
        if (const auto i = position.find(row); i != MonomialIndex<F>::kAbsent) graph.add_edge(i, j);
      });
  }
  if (!inverses) {
    graph.finish();
    return graph;
  }

  ScaledSum<F> left, candidates, product;
  Monomial<F> row_adjoint, left_adjoint, word;
  // Whether some term of rewrite(g_i† h g_j) lies in the support.
  auto joined = [&](std::uint32_t j) -> Result<bool> {
    for (const Monomial<F>& t : factors) {
      ZERANDOL_TRY(F::multiply_into(word, row_adjoint, t));
      ZERANDOL_TRY(rewriter.rewrite_product(word, set[j], product));
      for (const auto& term : product)
        if (support.contains(term.word)) return true;
    }
    return false;
  };
  for (std::uint32_t i = 0; i < n; ++i) {
    F::adjoint_into(row_adjoint, set[i]);
    for (const Monomial<F>& t : factors) {
      ZERANDOL_TRY(rewriter.rewrite_product(row_adjoint, t, left));
      for (const auto& l : left) {
        F::adjoint_into(left_adjoint, l.word);
        for (std::size_t e = 0; e < support.size(); ++e) {
          const Monomial<F>& s = support.at(e);
          if (s.moment_matrix_id != k) continue;
          checkpoint.step();
          ZERANDOL_TRY(rewriter.rewrite_product(left_adjoint, s, candidates));
          for (const auto& w : candidates) {
            const auto j = position.find(w.word);
            if (j == MonomialIndex<F>::kAbsent || j == i) continue;
            auto found = joined(j);
            if (!found) return found.take_error();
            if (*found) graph.add_edge(i, j);
          }
        }
      }
    }
  }
  graph.finish();
  return graph;
}

}  // namespace zerandol::sparsity
