// A polynomial: terms sorted by monomial, each monomial at most once. Zero
// coefficients may be present; the operations say when they are kept.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/coefficient.h"
#include "core/compact_monomial.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/monomial.h"
#include "core/monomial_index.h"
#include "core/small_vector.h"

namespace zerandol {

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
Polynomial<F, C> merge_btreemaps(const Polynomial<F, C>& left, const Polynomial<F, C>& right, int sign) {
  Polynomial<F, C> out;
  out.terms.reserve(left.terms.size() + right.terms.size());
  interrupt::Checkpoint checkpoint;
  auto emit = [&](const CompactMonomial<F>& m, C value) {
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

// Adds c at m: a new monomial is inserted even with a zero coefficient; an
// existing entry whose sum becomes zero is removed.
template <class F, class C>
void manage_entry(Polynomial<F, C>& p, const Monomial<F>& monomial, C c) {
  const CompactMonomial<F> m(monomial);
  auto it = std::lower_bound(p.terms.begin(), p.terms.end(), m,
                             [](const auto& term, const CompactMonomial<F>& key) { return term.first < key; });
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
// distinct monomials at the end. The index is kept per thread between
// calls (up to a size), so repeated products reuse warm memory.
template <class F, class C>
class TermAccumulator {
 public:
  // `n` products are coming; many may share a monomial, so the up-front
  // room is capped and the table grows on demand.
  explicit TermAccumulator(std::size_t n) : index_(borrow()) {
    index_->reset(std::min<std::size_t>(n, std::size_t{1} << 18));
  }
  TermAccumulator(const TermAccumulator&) = delete;
  TermAccumulator& operator=(const TermAccumulator&) = delete;
  ~TermAccumulator() {
    if (index_ != &pool().index) return;
    if (index_->capacity_bytes() > kKeptBytes) pool().index = Index{};
    pool().busy = false;
  }

  // Products wait in a short queue while the table slot they will probe is
  // prefetched: the entries stream through the cache and would otherwise
  // evict the table, making every probe a miss. Order is kept (FIFO).
  void add(Monomial<F> m, C c) {
    const std::uint64_t h = Index::hash(m);
    index_->prefetch(h);
    Pending& next = queue_[queued_++ % kLookahead];
    if (queued_ > kLookahead) insert(std::move(next));
    next = Pending{std::move(m), c, h};
  }

  Polynomial<F, C> finish() && {
    for (std::size_t i = queued_ > kLookahead ? queued_ - kLookahead : 0; i < queued_; ++i)
      insert(std::move(queue_[i % kLookahead]));
    std::vector<std::uint32_t> order;
    order.reserve(index_->size());
    for (std::uint32_t i = 0; i < index_->size(); ++i)
      if (index_->value(i).present) order.push_back(i);
    order = index_->ordered(std::move(order));
    Polynomial<F, C> out;
    out.terms.reserve(order.size());
    interrupt::Checkpoint checkpoint;
    for (std::uint32_t i : order) {
      checkpoint.step();
      out.terms.emplace_back(CompactMonomial<F>(index_->key(i)), index_->value(i).sum);
    }
    return out;
  }

 private:
  static constexpr std::size_t kLookahead = 8;
  static constexpr std::size_t kKeptBytes = std::size_t{32} << 20;

  struct Sum {
    C sum;
    bool present;  // false once the running sum has cancelled to zero
  };
  using Index = MonomialIndex<F, Sum>;

  struct Pending {
    Monomial<F> m;
    C c;
    std::uint64_t hash;
  };

  struct Pool {
    Index index;
    bool busy = false;
  };
  static Pool& pool() {
    thread_local Pool p;
    return p;
  }
  // The kept index, or a fresh one while it is in use further up the stack.
  Index* borrow() {
    if (pool().busy) {
      own_.emplace();
      return &*own_;
    }
    pool().busy = true;
    return &pool().index;
  }

  void insert(Pending&& p) {
    const auto [id, inserted] = index_->insert(std::move(p.m), p.hash, Sum{p.c, true});
    if (inserted) return;
    Sum& e = index_->value(id);
    if (!e.present) {
      e.sum = p.c;
      e.present = true;
    } else {
      const C sum = e.sum + p.c;
      e.present = !is_zero(sum);
      if (e.present) e.sum = sum;
    }
  }

  std::optional<Index> own_;
  Index* index_;
  std::array<Pending, kLookahead> queue_;
  std::size_t queued_ = 0;
};

// The moment-matrix index shared by every monomial; none for the zero
// polynomial or when indices differ.
template <class F, class C>
std::optional<std::uint8_t> get_unique_moment_matrix_id(const Polynomial<F, C>& p) {
  if (p.terms.empty()) return std::nullopt;
  const std::uint8_t id = p.terms.front().first.moment_matrix_id();
  for (const auto& [m, c] : p.terms)
    if (m.moment_matrix_id() != id) return std::nullopt;
  return id;
}

}  // namespace zerandol
