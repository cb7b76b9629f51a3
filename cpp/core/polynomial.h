// A polynomial: terms sorted by monomial, each monomial at most once. Zero
// coefficients may be present; the operations say when they are kept.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/coefficient.h"
#include "core/interrupt.h"
#include "core/interruptible_sort.h"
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

// Sum (sign +1) or difference (sign -1) of two sorted maps in one linear
// pass; entries that combine to zero are dropped, as are zero entries of
// either operand.
template <class F, class C>
Polynomial<F, C> merge_btreemaps(const Polynomial<F, C>& left, const Polynomial<F, C>& right, int sign) {
  Polynomial<F, C> out;
  out.terms.reserve(left.terms.size() + right.terms.size());
  interrupt::Checkpoint checkpoint;
  auto emit = [&](const Monomial<F>& m, C value) {
    checkpoint.step();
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

// Folds term products, in generation order, into a polynomial with exactly
// the result of calling manage_entry on each in turn (same float
// accumulation order): one hash lookup per product, one sort of the
// distinct monomials at the end.
template <class F, class C>
class TermAccumulator {
 public:
  // `n` products are coming; many may share a monomial, so the up-front
  // room is capped and the table grows on demand.
  void reserve(std::size_t n) {
    n = std::min<std::size_t>(n, std::size_t{1} << 18);
    entries_.reserve(n);
    rehash(std::max<std::size_t>(16, std::bit_ceil(2 * n)));
  }

  // Products wait in a short queue while the table slot they will probe is
  // prefetched: the entries stream through the cache and would otherwise
  // evict the table, making every probe a miss. Order is kept (FIFO).
  void add(Monomial<F> m, C c) {
    const std::uint64_t h = hash(m);
    __builtin_prefetch(&slots_[h & mask_]);
    Pending& next = queue_[queued_++ % kLookahead];
    if (queued_ > kLookahead) insert(std::move(next));
    next = Pending{std::move(m), c, h};
  }

  Polynomial<F, C> finish() && {
    for (std::size_t i = queued_ > kLookahead ? queued_ - kLookahead : 0; i < queued_; ++i)
      insert(std::move(queue_[i % kLookahead]));
    // Sorting indices moves 4 bytes per swap instead of a whole term; a merge
    // sort profits from the ascending runs in which products are generated.
    std::vector<std::uint32_t> order;
    order.reserve(entries_.size());
    for (std::uint32_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].present) order.push_back(i);
    interrupt::Checkpoint checkpoint;
    sort_interruptibly(
        order, [&](std::uint32_t a, std::uint32_t b) { return entries_[a].term.first < entries_[b].term.first; },
        [](auto first, auto last, auto less) { std::stable_sort(first, last, less); }, checkpoint);
    Polynomial<F, C> out;
    out.terms.reserve(order.size());
    for (std::uint32_t i : order) {
      checkpoint.step();
      out.terms.push_back(std::move(entries_[i].term));
    }
    return out;
  }

 private:
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
  static constexpr std::size_t kLookahead = 8;

  struct Pending {
    Monomial<F> m;
    C c;
    std::uint64_t hash;
  };

  void insert(Pending&& p) {
    std::size_t slot = p.hash & mask_;
    for (; slots_[slot] != kEmpty; slot = (slot + 1) & mask_) {
      Entry& e = entries_[slots_[slot]];
      if (e.hash != p.hash || e.term.first != p.m) continue;
      if (!e.present) {
        e.term.second = p.c;
        e.present = true;
      } else {
        const C sum = e.term.second + p.c;
        e.present = !is_zero(sum);
        if (e.present) e.term.second = sum;
      }
      return;
    }
    slots_[slot] = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(Entry{{std::move(p.m), p.c}, p.hash, true});
    if (2 * entries_.size() > slots_.size()) rehash(2 * slots_.size());
  }

  struct Entry {
    typename Polynomial<F, C>::Term term;
    std::uint64_t hash;
    bool present;  // false once the running sum has cancelled to zero
  };

  // Items differ mostly in their high bits (the operator index), so every
  // bit is mixed down before the table masks the low ones.
  static std::uint64_t hash(const Monomial<F>& m) {
    std::uint64_t h = m.moment_matrix_id;
    for (std::uint64_t item : m.items) h = std::rotl(h, 23) ^ item;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
  }

  void rehash(std::size_t capacity) {
    slots_.assign(capacity, kEmpty);
    mask_ = capacity - 1;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
      std::size_t slot = entries_[i].hash & mask_;
      while (slots_[slot] != kEmpty) slot = (slot + 1) & mask_;
      slots_[slot] = i;
    }
  }

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_ = std::vector<std::uint32_t>(16, kEmpty);
  std::size_t mask_ = 15;
  std::array<Pending, kLookahead> queue_;
  std::size_t queued_ = 0;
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
