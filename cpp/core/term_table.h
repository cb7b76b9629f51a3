// Running sums of term products keyed by the stored form of their monomials,
// in the order the products arrive: what a product folds into before its
// terms are sorted. A key takes 24 bytes and, when inline, hashes and
// compares as three words, so an entry is 40 bytes (real coefficients) and
// a probe that finds its key reads one cache line of entries.
//
// Open addressing with linear probing over 64-bit slots holding an entry's
// id and 32 bits of its key's hash, so most probes that miss read no key.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "core/coefficient.h"
#include "core/compact_monomial.h"

namespace zerandol {

template <class F, class C>
class TermTable {
 public:
  struct Entry {
    CompactMonomial<F> key;
    C sum;
    bool present;  // false once the running sum has cancelled to zero
  };

  std::vector<Entry>& entries() { return entries_; }
  // How many entries are present.
  std::size_t present() const { return present_; }
  // The bits in which some key's words differ from the first key's, when
  // every key is inline (entries absent now included).
  const std::array<std::uint64_t, 3>* differing_bits() const { return all_inline_ ? &differ_ : nullptr; }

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
    const std::size_t wanted = std::max(kMinSlots, std::min(most, std::max(fresh, std::bit_floor(slots_.capacity()))));
    slots_.assign(wanted, kEmptySlot);
    mask_ = wanted - 1;
  }

  // Brings the slot a later add of hash `h` starts at into the cache.
  void prefetch(std::uint64_t h) const { __builtin_prefetch(&slots_[home(tag(h))]); }

  // Adds c at m: a new monomial is inserted even with a zero coefficient; an
  // entry whose sum becomes zero is marked absent, and a later term
  // re-inserts it with that term's coefficient.
  void add(CompactMonomial<F>&& m, std::uint64_t h, C c) {
    const std::uint32_t t = tag(h);
    std::size_t s = home(t);
    for (;; s = (s + 1) & mask_) {
      const std::uint64_t slot = slots_[s];
      if (slot == kEmptySlot) break;
      if (slot_tag(slot) != t) continue;
      Entry& e = entries_[slot_id(slot)];
      if (!(e.key == m)) continue;
      if (!e.present) {
        e.sum = c;
        e.present = true;
        ++present_;
      } else {
        const C sum = e.sum + c;
        e.present = !is_zero(sum);
        if (e.present) e.sum = sum;
        else --present_;
      }
      return;
    }
    // The last id is the empty-slot marker.
    if (entries_.size() >= kEmptyId) throw std::bad_alloc();
    const auto id = static_cast<std::uint32_t>(entries_.size());
    if (!m.is_inline()) {
      all_inline_ = false;
    } else {
      const std::uint64_t* w = m.words();
      if (id == 0) first_ = {w[0], w[1], w[2]};
      for (int k = 0; k < 3; ++k) differ_[k] |= w[k] ^ first_[k];
    }
    ++present_;
    entries_.push_back(Entry{std::move(m), c, true});
    slots_[s] = std::uint64_t{t} << 32 | id;
    if (2 * entries_.size() > slots_.size()) rehash(2 * slots_.size());
  }

  // Bytes held, used or not.
  std::size_t capacity_bytes() const {
    return entries_.capacity() * sizeof(Entry) + slots_.capacity() * sizeof(std::uint64_t);
  }

 private:
  static constexpr std::uint64_t kEmptySlot = ~std::uint64_t{0};
  static constexpr std::uint32_t kEmptyId = ~std::uint32_t{0};
  static constexpr std::size_t kMinSlots = 16;
  static constexpr std::size_t kFreshKeys = std::size_t{1} << 18;
  static constexpr std::size_t kReservedKeys = std::size_t{1} << 24;

  static std::uint32_t tag(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }
  static std::uint32_t slot_tag(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }
  static std::uint32_t slot_id(std::uint64_t slot) { return static_cast<std::uint32_t>(slot); }
  std::size_t home(std::uint32_t t) const { return t & mask_; }

  // The slot position comes from the tag alone, so rehashing reads no key.
  void rehash(std::size_t capacity) {
    // The tag has 32 bits; a larger table could not spread the keys.
    if (capacity > (std::size_t{1} << 32)) throw std::bad_alloc();
    std::vector<std::uint64_t> fresh(capacity, kEmptySlot);
    mask_ = capacity - 1;
    for (std::uint64_t slot : slots_) {
      if (slot == kEmptySlot) continue;
      std::size_t s = home(slot_tag(slot));
      while (fresh[s] != kEmptySlot) s = (s + 1) & mask_;
      fresh[s] = slot;
    }
    slots_ = std::move(fresh);
  }

  std::vector<Entry> entries_;
  std::size_t present_ = 0;
  bool all_inline_ = true;
  std::array<std::uint64_t, 3> first_{0, 0, 0}, differ_{0, 0, 0};
  std::vector<std::uint64_t> slots_ = std::vector<std::uint64_t>(kMinSlots, kEmptySlot);
  std::size_t mask_ = kMinSlots - 1;
};

}  // namespace zerandol
