// Running sums of term products keyed by the stored form of their monomials,
// in the order the products arrive: what a product folds into before its
// terms are sorted. A key takes 24 bytes and, when inline, hashes and
// compares as three words, so an entry is 40 bytes (real coefficients) and
// a probe that finds its key reads one cache line of entries.
//
// The slots are a TaggedSlots table, so most probes that miss read no key.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "core/compact_monomial.h"
#include "core/running_sum.h"
#include "core/tagged_slots.h"

namespace zerandol {

template <class F, class C>
class TermTable {
 public:
  struct Entry {
    CompactMonomial<F> key;
    RunningSum<C> sum;  // absent once it has cancelled to zero
  };

  std::vector<Entry>& entries() { return entries_; }
  const std::vector<Entry>& entries() const { return entries_; }
  // How many entries are present.
  std::size_t present() const { return present_; }
  // The bits in which some key's words differ from the first key's (the
  // reference), when every key is inline (entries absent now included).
  const std::array<std::uint64_t, 3>* differing_bits() const { return all_inline_ ? &differ_ : nullptr; }
  const std::array<std::uint64_t, 3>& reference() const { return first_; }

  // Empties the table for `n` term products, keeping its memory: a reused
  // table touches no fresh pages. Room for every product to be distinct is
  // reserved (up to a bound): untouched pages cost nothing, and growing
  // would copy the entries. Many products may share a monomial, so fresh
  // slots are capped and grow on demand; slots already held are used up to
  // what n products could need.
  void reset(std::size_t n) {
    entries_.clear();
    entries_.reserve(std::min(n, kReservedKeys));
    present_ = 0;
    all_inline_ = true;
    differ_ = {0, 0, 0};
    const std::size_t most = std::bit_ceil(2 * std::max<std::size_t>(n, 1));
    const std::size_t fresh = std::bit_ceil(2 * std::min(std::max<std::size_t>(n, 1), kFreshKeys));
    slots_.reset(std::max(TaggedSlots::kMinSlots, std::min(most, std::max(fresh, std::bit_floor(slots_.capacity())))));
  }

  // Brings the slot a later add of hash `h` starts at into the cache.
  void prefetch(std::uint64_t h) const { slots_.prefetch(h); }

  // Adds c at m by the summing rule (RunningSum); an entry whose sum
  // cancelled stays in the table, absent.
  void add(CompactMonomial<F>&& m, std::uint64_t h, C c) {
    const std::uint32_t t = TaggedSlots::tag(h);
    const std::size_t s = slots_.probe(t, [&](std::uint32_t id) { return entries_[id].key == m; });
    if (!slots_.empty(s)) {
      RunningSum<C>& sum = entries_[slots_.id(s)].sum;
      present_ -= sum.present();
      sum.add(c);
      present_ += sum.present();
      return;
    }
    if (entries_.size() >= TaggedSlots::kLastId) throw std::bad_alloc();
    const auto id = static_cast<std::uint32_t>(entries_.size());
    if (!m.is_inline()) {
      all_inline_ = false;
    } else {
      const std::uint64_t* w = m.words();
      if (id == 0) first_ = {w[0], w[1], w[2]};
      for (int k = 0; k < 3; ++k) differ_[k] |= w[k] ^ first_[k];
    }
    ++present_;
    entries_.push_back(Entry{std::move(m), RunningSum<C>(c)});
    slots_.fill(s, t, id, entries_.size());
  }

  // Bytes held, used or not.
  std::size_t capacity_bytes() const {
    return entries_.capacity() * sizeof(Entry) + slots_.capacity_bytes();
  }

 private:
  static constexpr std::size_t kFreshKeys = std::size_t{1} << 18;
  static constexpr std::size_t kReservedKeys = std::size_t{1} << 24;

  std::vector<Entry> entries_;
  std::size_t present_ = 0;
  bool all_inline_ = true;
  std::array<std::uint64_t, 3> first_{0, 0, 0}, differ_{0, 0, 0};
  TaggedSlots slots_;
};

}  // namespace zerandol
