// The slot table of the hash indexes: open addressing with linear probing
// (core/linear_probing.h) over 64-bit slots that hold an entry's 32-bit id
// and the top 32 bits of its key's hash (the tag), so most probes that miss
// read no key, and growing the table reads none at all. The entries live
// with the owner.
#pragma once
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "core/linear_probing.h"

namespace zerandol {

class TaggedSlots {
 public:
  static constexpr std::size_t kMinSlots = 16;
  // The last id is the empty-slot marker's: owners stop below it.
  static constexpr std::uint32_t kLastId = ~std::uint32_t{0} - 1;

  static std::uint32_t tag(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }

  // The slot holding the entry of tag `t` for which `same(id)` holds, or
  // the empty slot where it would go.
  template <class Same>
  std::size_t probe(std::uint32_t t, Same&& same) const {
    return probing::probe(slots_.data(), mask_, t, [&](std::uint64_t slot) {
      return is_empty(slot) || (tag_of(slot) == t && same(id_of(slot)));
    });
  }
  bool empty(std::size_t s) const { return is_empty(slots_[s]); }
  std::uint32_t id(std::size_t s) const { return id_of(slots_[s]); }

  // Puts entry `id` with tag `t` in the empty slot `s`; with `count`
  // entries in all, doubles the table once it is half full.
  void fill(std::size_t s, std::uint32_t t, std::uint32_t id, std::size_t count) {
    slots_[s] = std::uint64_t{t} << 32 | id;
    if (2 * count > slots_.size()) rehash(2 * slots_.size());
  }

  // Brings the slot a probe of hash `h` starts at into the cache.
  void prefetch(std::uint64_t h) const { __builtin_prefetch(&slots_[tag(h) & mask_]); }

  // Empties the table to `n` slots, a power of two, keeping its memory.
  void reset(std::size_t n) {
    slots_.assign(n, kEmptySlot);
    mask_ = n - 1;
  }
  // At least `n` slots (a power of two), keeping every entry.
  void grow(std::size_t n) {
    if (n > slots_.size()) rehash(n);
  }
  // Empties the table and frees its memory.
  void release() {
    slots_ = std::vector<std::uint64_t>(kMinSlots, kEmptySlot);
    mask_ = kMinSlots - 1;
  }
  std::size_t capacity() const { return slots_.capacity(); }
  std::size_t capacity_bytes() const { return slots_.capacity() * sizeof(std::uint64_t); }

 private:
  static constexpr std::uint64_t kEmptySlot = ~std::uint64_t{0};

  static std::uint32_t id_of(std::uint64_t slot) { return static_cast<std::uint32_t>(slot); }
  static std::uint32_t tag_of(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }
  static bool is_empty(std::uint64_t slot) { return slot == kEmptySlot; }

  // The slot position comes from the tag alone, so rehashing needs no key.
  void rehash(std::size_t capacity) {
    // The tag has 32 bits; a larger table could not spread the keys.
    if (capacity > (std::size_t{1} << 32)) throw std::bad_alloc();
    std::vector<std::uint64_t> fresh(capacity, kEmptySlot);
    mask_ = capacity - 1;
    probing::move_all(slots_.data(), slots_.size(), fresh.data(), mask_, is_empty, tag_of);
    slots_ = std::move(fresh);
  }

  std::vector<std::uint64_t> slots_ = std::vector<std::uint64_t>(kMinSlots, kEmptySlot);
  std::size_t mask_ = kMinSlots - 1;
};

}  // namespace zerandol
