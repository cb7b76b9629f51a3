// The general fold of a product's term products (any flavour, any
// coefficient): see the strategies listed in core/product/multiply.h.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/commutative.h"
#include "core/compact_monomial.h"
#include "core/interrupt.h"
#include "core/noncommutative.h"
#include "core/polynomial.h"
#include "core/product/scratch_buffer.h"
#include "core/product/term_order.h"
#include "core/product/term_records.h"
#include "core/product/term_table.h"
#include "core/stable_order.h"

namespace zerandol {

// Folds term products, in generation order, into a polynomial with exactly
// the result of calling add_term on each in turn (same float
// accumulation order): one hash lookup per product in a table keyed by the
// stored monomials, then one sort of the distinct terms, by radix on short
// keys where they allow it. Once the table outgrows the cache while most
// products are new monomials, the rest are written down and folded by
// sorting (TermRecords), which streams where the table would miss the cache
// on every product. The table and the sort's buffers are kept per thread
// between calls (up to a size), so repeated products reuse warm memory.
template <class F, class C>
class TermAccumulator {
 public:
  // Distinct monomials the table holds before the records may take over.
  static constexpr std::size_t kRecordsFrom = std::size_t{1} << 15;

  // `n` products are coming.
  explicit TermAccumulator(std::size_t n, std::size_t records_from = kRecordsFrom);
  TermAccumulator(const TermAccumulator&) = delete;
  TermAccumulator& operator=(const TermAccumulator&) = delete;
  ~TermAccumulator();

  // Products wait in a short queue while the table slot they will probe is
  // prefetched: the entries stream through the cache and would otherwise
  // evict the table, making every probe a miss. Order is kept (FIFO).
  void add(CompactMonomial<F>&& m, C c);

  Polynomial<F, C> finish() &&;

 private:
  static constexpr std::size_t kLookahead = 8;
  // A product with a million distinct terms stays warm.
  static constexpr std::size_t kKeptBytes = std::size_t{128} << 20;
  // Each of the records' two buffers keeps this much firmly; the kernel
  // may reclaim the rest between calls.
  static constexpr std::size_t kKeptRecordBytes = std::size_t{64} << 20;

  void flush() {
    for (std::size_t i = queued_ > kLookahead ? queued_ - kLookahead : 0; i < queued_; ++i) {
      Pending& p = queue_[i % kLookahead];
      work_->table.add(std::move(p.m), p.hash, p.c);
    }
    queued_ = 0;
  }

  // The table has reached records_at_ monomials. The records take over when
  // most products so far were new monomials, every key is inline and as
  // many products are still to come as the table holds; otherwise the table
  // goes on (asked again at twice the size, while products collide).
  void consider_records() {
    const std::size_t held = work_->table.entries().size();
    const std::size_t left = expected_ > queued_ ? expected_ - queued_ : 0;
    const auto* differ = work_->table.differing_bits();
    if (!differ || left < held) {
      records_at_ = ~std::size_t{0};
      return;
    }
    if (2 * held < queued_) {
      records_at_ = 2 * held;
      return;
    }
    flush();
    work_->records.start(left, work_->table.reference(), *differ);
    recording_ = used_records_ = true;
  }

  struct Pending {
    CompactMonomial<F> m;
    C c;
    std::uint64_t hash;
  };

  struct Work {
    TermTable<F, C> table;
    TermOrder order;
    std::vector<std::uint32_t> positions;  // the entries in key order, when sorted by comparison
    TermRecords<F, C> records;
    // The table and its sorts, whose memory is freed past kKeptBytes.
    std::size_t capacity_bytes() const {
      return table.capacity_bytes() + order.capacity_bytes() + positions.capacity() * sizeof(std::uint32_t);
    }
    void drop_table() {
      table = TermTable<F, C>{};
      order = TermOrder{};
      positions = {};
    }
  };
  struct Pool {
    Work work;
    bool busy = false;
  };
  static Pool& pool() {
    thread_local Pool p;
    return p;
  }
  // The kept workspace, or a fresh one while it is in use further up the
  // stack.
  Work* borrow() {
    if (pool().busy) {
      own_.emplace();
      return &*own_;
    }
    pool().busy = true;
    return &pool().work;
  }

  std::optional<Work> own_;
  Work* work_;
  std::array<Pending, kLookahead> queue_;
  // Products handed over so far (the queue's last kLookahead not yet in the
  // table); flush() restarts the count, which consider_records allows for.
  std::size_t queued_ = 0;
  std::size_t expected_;
  std::size_t records_at_;
  bool recording_ = false, used_records_ = false;
};

template <class F, class C>
TermAccumulator<F, C>::TermAccumulator(std::size_t n, std::size_t records_from)
    : work_(borrow()), expected_(n), records_at_(std::max<std::size_t>(records_from, 1)) {
  work_->table.reset(n);
}

template <class F, class C>
TermAccumulator<F, C>::~TermAccumulator() {
  if (used_records_) work_->records.loosen(kKeptRecordBytes);
  if (work_ != &pool().work) return;
  if (work_->capacity_bytes() > kKeptBytes) pool().work.drop_table();
  pool().busy = false;
}

template <class F, class C>
void TermAccumulator<F, C>::add(CompactMonomial<F>&& m, C c) {
  if (recording_) {
    if (work_->records.add(m, c)) return;
    // A monomial the records cannot hold: the table takes over again.
    interrupt::Checkpoint checkpoint;
    work_->records.fold_into(work_->table, checkpoint);
    recording_ = false;
    records_at_ = ~std::size_t{0};
  }
  const std::uint64_t h = m.hash();
  work_->table.prefetch(h);
  Pending& next = queue_[queued_++ % kLookahead];
  if (queued_ > kLookahead) work_->table.add(std::move(next.m), next.hash, next.c);
  next = Pending{std::move(m), c, h};
  if (work_->table.entries().size() >= records_at_) consider_records();
}

template <class F, class C>
Polynomial<F, C> TermAccumulator<F, C>::finish() && {
  flush();
  auto& entries = work_->table.entries();
  Polynomial<F, C> out;
  interrupt::Checkpoint checkpoint;
  if (recording_) {
    if (work_->records.finish(work_->table, out.terms, checkpoint)) return out;
    work_->records.fold_into(work_->table, checkpoint);
  }
  if (const auto* sorted = work_->order.sort(entries, work_->table.present(), work_->table.differing_bits(),
                                             work_->table.reference(), checkpoint)) {
    // Entries are read in key order, all over the table: fetched ahead.
    constexpr std::size_t kAhead = 8;
    const std::size_t n = sorted->size();
    reserve_in_huge_pages(out.terms, n);
    for (std::size_t k = 0; k < n; ++k) {
      checkpoint.step();
      if (k + kAhead < n) {
        const auto* ahead = reinterpret_cast<const char*>(&entries[(*sorted)[k + kAhead].id]);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + sizeof(entries[0]) - 1);
      }
      auto& e = entries[(*sorted)[k].id];
      out.terms.emplace_back(std::move(e.key), e.sum.value());
    }
    return out;
  }
  // Otherwise by comparison, of the keys alone: the sort is the one for
  // every coefficient kind. A product by one monomial has nothing to sort.
  auto& order = work_->positions;
  if (entries.size() > 1)
    stable_order(strided_keys(entries.data(), entries.size(), &TermTable<F, C>::Entry::key), order, checkpoint);
  else
    order.assign(entries.size(), 0);
  reserve_in_huge_pages(out.terms, work_->table.present());
  for (const std::uint32_t k : order) {
    checkpoint.step();
    auto& e = entries[k];
    if (e.sum.present()) out.terms.emplace_back(std::move(e.key), e.sum.value());
  }
  return out;
}

// Compiled once per variant, beside the product folds (multiply_*.cpp),
// rather than in every file that accumulates.
extern template class TermAccumulator<NonCommutative, double>;
extern template class TermAccumulator<NonCommutative, Complex>;
extern template class TermAccumulator<Commutative, double>;
extern template class TermAccumulator<Commutative, Complex>;

}  // namespace zerandol
