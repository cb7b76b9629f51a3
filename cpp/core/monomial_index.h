// A hash index of distinct monomials: each key is stored once and named by
// a 32-bit id (its insertion number), optionally with a value beside it.
// Lookups allocate nothing; a key is copied only when it is new.
//
// Open addressing with linear probing over 64-bit slots that hold the id and
// 32 bits of the key's hash, so most probes that miss never touch a key.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "core/monomial.h"

namespace zerandol {

struct NoValue {};

template <class F, class V = NoValue>
class MonomialIndex {
 public:
  using Id = std::uint32_t;
  static constexpr Id kAbsent = ~Id{0};

  // A small value sits in the key's tail padding: a key and a 32-bit
  // value take 80 bytes, not 88.
  struct Entry {
    [[no_unique_address]] Monomial<F> key;
    [[no_unique_address]] V value;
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

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Monomial<F>& key(Id id) const { return entries_[id].key; }
  V& value(Id id) { return entries_[id].value; }
  const V& value(Id id) const { return entries_[id].value; }

  // Room for `n` keys without rehashing.
  void reserve(std::size_t n) {
    entries_.reserve(n);
    if (2 * n > slots_.size()) rehash(std::bit_ceil(2 * n));
  }

  // Brings the slot a later probe of hash `h` starts at into the cache.
  void prefetch(std::uint64_t h) const { __builtin_prefetch(&slots_[home(tag(h))]); }

  Id find(const Monomial<F>& m) const { return find(m, hash(m)); }
  Id find(const Monomial<F>& m, std::uint64_t h) const {
    const std::uint32_t t = tag(h);
    for (std::size_t s = home(t);; s = (s + 1) & mask_) {
      const std::uint64_t slot = slots_[s];
      if (slot == kEmptySlot) return kAbsent;
      if (slot_tag(slot) == t && entries_[slot_id(slot)].key == m) return slot_id(slot);
    }
  }

  // The id of `m`, inserted (copied or moved, with `value`) if new; the
  // flag says whether it was.
  template <class M>
  std::pair<Id, bool> insert(M&& m, std::uint64_t h, V value = {}) {
    const std::uint32_t t = tag(h);
    std::size_t s = home(t);
    for (;; s = (s + 1) & mask_) {
      const std::uint64_t slot = slots_[s];
      if (slot == kEmptySlot) break;
      if (slot_tag(slot) == t && entries_[slot_id(slot)].key == m) return {slot_id(slot), false};
    }
    return {place(s, t, std::forward<M>(m), std::move(value)), true};
  }
  template <class M>
  std::pair<Id, bool> insert(M&& m) {
    const std::uint64_t h = hash(m);
    return insert(std::forward<M>(m), h);
  }

  // Empties the index for about `n` keys, keeping its memory: a reused
  // index touches no fresh pages.
  void reset(std::size_t n) {
    entries_.clear();
    entries_.reserve(n);
    const std::size_t wanted = std::max(kMinSlots, std::bit_ceil(2 * std::max<std::size_t>(n, 1)));
    slots_.assign(wanted, kEmptySlot);
    mask_ = wanted - 1;
  }

  // Bytes held, used or not.
  std::size_t capacity_bytes() const {
    return entries_.capacity() * sizeof(Entry) + slots_.capacity() * sizeof(std::uint64_t);
  }

  // The entries, in id order; the index is left empty.
  std::vector<Entry> release() && {
    std::vector<Entry> out = std::move(entries_);
    entries_.clear();
    slots_ = std::vector<std::uint64_t>(kMinSlots, kEmptySlot);  // frees the table
    mask_ = kMinSlots - 1;
    return out;
  }

 private:
  static constexpr std::uint64_t kEmptySlot = ~std::uint64_t{0};
  static constexpr std::size_t kMinSlots = 16;

  static std::uint32_t tag(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }
  static std::uint32_t slot_tag(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }
  static Id slot_id(std::uint64_t slot) { return static_cast<Id>(slot); }
  std::size_t home(std::uint32_t t) const { return t & mask_; }

  template <class M>
  Id place(std::size_t s, std::uint32_t t, M&& m, V&& value) {
    // The last id is the empty-slot marker.
    if (entries_.size() >= kAbsent - 1) throw std::bad_alloc();
    const auto id = static_cast<Id>(entries_.size());
    entries_.push_back(Entry{Monomial<F>(std::forward<M>(m)), std::move(value)});
    slots_[s] = std::uint64_t{t} << 32 | id;
    if (2 * entries_.size() > slots_.size()) rehash(2 * slots_.size());
    return id;
  }

  // The slot position comes from the tag alone, so rehashing needs no key.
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
  std::vector<std::uint64_t> slots_ = std::vector<std::uint64_t>(kMinSlots, kEmptySlot);
  std::size_t mask_ = kMinSlots - 1;
};

}  // namespace zerandol
