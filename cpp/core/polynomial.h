// A polynomial: terms sorted by monomial, each monomial at most once. Zero
// coefficients may be present; the operations say when they are kept.
#pragma once
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "core/coefficient.h"
#include "core/log.h"
#include "core/monomial.h"

namespace zerandol {

template <class Flavour, class Coefficient>
struct Polynomial {
  using Mono = Monomial<Flavour>;
  using Term = std::pair<Mono, Coefficient>;
  std::vector<Term> terms;

  static Polynomial single(Mono m, Coefficient c) {
    Polynomial p;
    p.terms.emplace_back(std::move(m), c);
    return p;
  }
  bool is_zero() const { return terms.empty(); }
};

template <class Flavour, class Coefficient>
using Terms = std::vector<typename Polynomial<Flavour, Coefficient>::Term>;

// Sum (sign +1) or difference (sign -1) of two sorted maps in one linear
// pass; entries that combine to zero are dropped, as are zero entries of
// either operand.
template <class F, class C>
Polynomial<F, C> merge_btreemaps(const Polynomial<F, C>& left, const Polynomial<F, C>& right, int sign) {
  Polynomial<F, C> out;
  out.terms.reserve(left.terms.size() + right.terms.size());
  auto emit = [&](const Monomial<F>& m, C value) {
    if (!is_zero(value)) out.terms.emplace_back(m, value);
  };
  auto l = left.terms.begin(), r = right.terms.begin();
  while (l != left.terms.end() && r != right.terms.end()) {
    const auto order = l->first <=> r->first;
    if (order < 0) {
      emit(l->first, l->second);
      ++l;
    } else if (order > 0) {
      emit(r->first, sign > 0 ? r->second : -r->second);
      ++r;
    } else {
      log::emit(log::Level::Trace, log::kMergeTarget, log::kMergeFile, __LINE__,
                [] { return std::string("Key collision in merge_btreemaps, aggregating values."); });
      emit(l->first, sign > 0 ? l->second + r->second : l->second - r->second);
      ++l, ++r;
    }
  }
  for (; l != left.terms.end(); ++l) emit(l->first, l->second);
  for (; r != right.terms.end(); ++r) emit(r->first, sign > 0 ? r->second : -r->second);
  return out;
}

// Adds c at m: a new monomial is inserted even with a zero coefficient; an
// existing entry whose sum becomes zero is removed.
template <class F, class C>
void manage_entry(Polynomial<F, C>& p, const Monomial<F>& m, C c) {
  auto it = std::lower_bound(p.terms.begin(), p.terms.end(), m,
                             [](const auto& term, const Monomial<F>& key) { return term.first < key; });
  if (it == p.terms.end() || it->first != m) {
    p.terms.insert(it, {m, c});
    return;
  }
  const C sum = it->second + c;
  if (is_zero(sum)) p.terms.erase(it);
  else it->second = sum;
}

// Collects term products in generation order and folds them into a sorted
// polynomial with exactly the results of calling manage_entry on each in
// turn (same float accumulation order), at the cost of one sort.
template <class F, class C>
class TermAccumulator {
 public:
  void reserve(std::size_t n) { pending_.reserve(n); }
  void add(Monomial<F> m, C c) { pending_.emplace_back(std::move(m), c); }

  Polynomial<F, C> finish() && {
    std::vector<std::uint32_t> order(pending_.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return pending_[a].first < pending_[b].first; });
    Polynomial<F, C> out;
    out.terms.reserve(order.size());
    for (std::size_t i = 0; i < order.size();) {
      auto& group = pending_[order[i]].first;
      std::optional<C> state;
      std::size_t j = i;
      for (; j < order.size() && pending_[order[j]].first == group; ++j) {
        const C c = pending_[order[j]].second;
        if (!state) {
          state = c;
        } else {
          const C sum = *state + c;
          state = is_zero(sum) ? std::nullopt : std::optional<C>(sum);
        }
      }
      if (state) out.terms.emplace_back(std::move(group), *state);
      i = j;
    }
    return out;
  }

 private:
  std::vector<std::pair<Monomial<F>, C>> pending_;
};

// The moment-matrix index shared by every monomial; none for the zero
// polynomial or when indices differ.
template <class F, class C>
std::optional<std::uint8_t> get_unique_moment_matrix_id(const Polynomial<F, C>& p) {
  if (p.terms.empty()) return std::nullopt;
  const std::uint8_t id = p.terms.front().first.moment_matrix_id;
  for (const auto& [m, c] : p.terms)
    if (m.moment_matrix_id != id) return std::nullopt;
  return id;
}

}  // namespace zerandol
