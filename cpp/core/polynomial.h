// A polynomial: terms sorted by monomial, each monomial at most once. Zero
// coefficients may be present; the operations say when they are kept.
#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/coefficient.h"
#include "core/compact_monomial.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/monomial.h"
#include "core/running_sum.h"
#include "core/small_vector.h"

namespace zerandol {

// The flavours, named by the explicit instantiations declared beside the
// functions on polynomials.
struct Commutative;
struct NonCommutative;

template <class Flavour, class Coefficient>
struct Polynomial {
  using Mono = Monomial<Flavour>;
  using Stored = CompactMonomial<Flavour>;
  using Term = std::pair<Stored, Coefficient>;
  // Room for three terms inline: most polynomials made one call at a time
  // (x + 1, a + b, a + b + 1) then need no allocation.
  using Terms = SmallVector<Term, 3>;
  Terms terms;

  static Polynomial single(Stored m, Coefficient c) {
    Polynomial p;
    p.terms.emplace_back(std::move(m), c);
    return p;
  }
  static Polynomial single(const Mono& m, Coefficient c) { return single(Stored(m), c); }
  bool is_zero() const { return terms.empty(); }
};

// Sum (sign +1) or difference (sign -1) of two sorted maps in one linear
// pass; entries that combine to zero are dropped, as are zero entries of
// either operand.
template <class F, class C>
Polynomial<F, C> merge_sorted_terms(const Polynomial<F, C>& left, const Polynomial<F, C>& right, int sign) {
  Polynomial<F, C> out;
  out.terms.reserve(left.terms.size() + right.terms.size());
  interrupt::Checkpoint checkpoint;
  // Inlined: a sum is mostly this call, which GCC may otherwise leave out
  // of line in a large unit.
  auto emit = [&](const CompactMonomial<F>& m, C value) __attribute__((always_inline)) {
    checkpoint.step();
    if (!is_zero(value)) out.terms.emplace_back(m, value);
  };
  auto l = left.terms.begin(), r = right.terms.begin();
  const auto l_end = left.terms.end(), r_end = right.terms.end();
  while (l != l_end && r != r_end) {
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
  for (; l != l_end; ++l) emit(l->first, l->second);
  for (; r != r_end; ++r) emit(r->first, sign > 0 ? r->second : -r->second);
  return out;
}

// Adds c at m by the summing rule (RunningSum): a cancelled entry is
// removed, so a later term re-enters as a new monomial.
template <class F, class C>
void add_term(Polynomial<F, C>& p, const Monomial<F>& monomial, C c) {
  const CompactMonomial<F> m(monomial);
  auto it = std::lower_bound(p.terms.begin(), p.terms.end(), m,
                             [](const auto& term, const CompactMonomial<F>& key) { return term.first < key; });
  if (it == p.terms.end() || it->first != m) {
    p.terms.insert(it, {m, c});  // enters even at zero
    return;
  }
  RunningSum<C> sum(it->second);
  sum.add(c);
  if (sum.present()) it->second = sum.value();
  else p.terms.erase(it);
}

// The moment-matrix index shared by every monomial; none for the zero
// polynomial or when indices differ.
template <class F, class C>
std::optional<std::uint8_t> shared_moment_matrix_id(const Polynomial<F, C>& p) {
  if (p.terms.empty()) return std::nullopt;
  const std::uint8_t id = p.terms.front().first.moment_matrix_id();
  for (const auto& [m, c] : p.terms)
    if (m.moment_matrix_id() != id) return std::nullopt;
  return id;
}

}  // namespace zerandol
