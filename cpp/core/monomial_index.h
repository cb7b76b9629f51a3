// A hash index of distinct monomials: each key is stored once and named by
// a 32-bit id (its insertion number), optionally with a value beside it.
// Lookups allocate nothing; a key is copied only when it is new.
//
// The slots are a TaggedSlots table, so most probes that miss never touch
// a key.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "core/monomial.h"
#include "core/tagged_slots.h"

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
    slots_.grow(std::bit_ceil(2 * n));
  }

  // Brings the slot a later probe of hash `h` starts at into the cache.
  void prefetch(std::uint64_t h) const { slots_.prefetch(h); }

  Id find(const Monomial<F>& m) const { return find(m, hash(m)); }
  Id find(const Monomial<F>& m, std::uint64_t h) const {
    const std::size_t s = slots_.probe(TaggedSlots::tag(h), [&](Id id) { return entries_[id].key == m; });
    return slots_.empty(s) ? kAbsent : slots_.id(s);
  }

  // The id of `m`, inserted (copied or moved, with `value`) if new; the
  // flag says whether it was.
  template <class M>
  std::pair<Id, bool> insert(M&& m, std::uint64_t h, V value = {}) {
    const std::uint32_t t = TaggedSlots::tag(h);
    const std::size_t s = slots_.probe(t, [&](Id id) { return entries_[id].key == m; });
    if (!slots_.empty(s)) return {slots_.id(s), false};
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
    slots_.reset(std::max(TaggedSlots::kMinSlots, std::bit_ceil(2 * std::max<std::size_t>(n, 1))));
  }

  // Bytes held, used or not.
  std::size_t capacity_bytes() const {
    return entries_.capacity() * sizeof(Entry) + slots_.capacity_bytes();
  }

  // The entries, in id order; the index is left empty.
  std::vector<Entry> release() && {
    std::vector<Entry> out = std::move(entries_);
    entries_.clear();
    slots_.release();
    return out;
  }

 private:
  template <class M>
  Id place(std::size_t s, std::uint32_t t, M&& m, V&& value) {
    if (entries_.size() >= TaggedSlots::kLastId) throw std::bad_alloc();
    const auto id = static_cast<Id>(entries_.size());
    entries_.push_back(Entry{Monomial<F>(std::forward<M>(m)), std::move(value)});
    slots_.fill(s, t, id, entries_.size());
    return id;
  }

  std::vector<Entry> entries_;
  TaggedSlots slots_;
};

}  // namespace zerandol
