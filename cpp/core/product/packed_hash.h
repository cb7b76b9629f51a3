// The hash table of a packed product: open addressing with linear probing
// (core/linear_probing.h) on the packed word, in slots that hold the word
// and its sum, so a probe reads no other memory. The sums are folded in
// the order of the term products; the distinct monomials are then sorted,
// by radix from kRadixMinimum of them, into monomial order.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "core/interrupt.h"
#include "core/interruptible_sort.h"
#include "core/linear_probing.h"
#include "core/product/packed_layout.h"
#include "core/product/radix_sort.h"
#include "core/product/scratch_buffer.h"

namespace zerandol::packed {

// From this many distinct monomials the keys are radix sorted.
inline constexpr std::size_t kRadixMinimum = 2048;

template <class W, class S>
struct Slot {
  W key;  // all ones: empty (no exponent is a lane of all ones)
  S sum;
};

// A present sum and its sort key, outside HashProduct: the same sort then
// serves either kind of sum.
template <class W, class C>
struct KeyedSum {
  W key;
  C sum;

  struct ByKey {
    bool operator()(const KeyedSum& a, const KeyedSum& b) const { return a.key < b.key; }
  };
  // Keys are distinct, so any sort gives the one order.
  struct SortBlock {
    template <class It>
    void operator()(It first, It last, ByKey less) const {
      std::sort(first, last, less);
    }
  };
};

template <class W, class C, class S>
class HashProduct {
 public:
  static constexpr W kEmpty = ~W{0};

  HashProduct(const Layout& layout) : layout_(layout) {
    for (unsigned i = 0; i < layout.count; ++i) {
      lane_low_ |= W{1} << layout.shift(i);
      lanes_ |= W{layout.all_ones()} << layout.shift(i);
      if ((layout.projector_left & layout.projector_right) >> i & 1) projectors_ |= W{1} << layout.shift(i);
    }
  }

  // The table starts small and doubles: products often fold into far
  // fewer monomials, and a table beyond the cache costs a miss per probe.
  Polynomial<Commutative, C> run(const Polynomial<Commutative, C>& p, const Polynomial<Commutative, C>& q) {
    thread_local KeptCells kept;
    RestingCells<Slot<W, S>> scratch(kept, kKeptScratchBytes);
    const Slot<W, S> rest{kEmpty, S{}};
    resize(scratch, std::bit_ceil(4 * std::max({p.terms.size(), q.terms.size(), std::size_t{4}})), rest);
    std::vector<W> right(q.terms.size());
    std::vector<C> weights(q.terms.size());
    for (std::size_t j = 0; j < right.size(); ++j) {
      right[j] = pack<W>(layout_, q.terms[j].first);
      weights[j] = q.terms[j].second;
    }
    interrupt::Checkpoint checkpoint;
    for (const auto& [u, c] : p.terms) {
      checkpoint.steps(right.size());
      const W left = pack<W>(layout_, u);
      for (std::size_t j = 0; j < right.size(); ++j) {
        W w = left + right[j];
        // A projector present in both factors stays at exponent 1.
        w = (w & ~(projectors_ << 1)) | ((w >> 1) & projectors_);
        find(w, scratch, rest).add(times(weights[j], c));
      }
    }
    auto out = drain(checkpoint);
    scratch.done();
    return out;
  }

 private:
  static std::uint64_t hash(W w) {
    std::uint64_t h = static_cast<std::uint64_t>(w) * 0x9e3779b97f4a7c15ULL;
    if constexpr (sizeof(W) > 8) h ^= static_cast<std::uint64_t>(w >> 64) * 0xc2b2ae3d27d4eb4fULL;
    return h ^ (h >> 32);
  }

  static bool empty(const Slot<W, S>& slot) { return slot.key == kEmpty; }
  static std::size_t start(const Slot<W, S>& slot) { return hash(slot.key); }

  S& find(W w, RestingCells<Slot<W, S>>& scratch, const Slot<W, S>& rest) {
    const auto at = [&] {
      return probing::probe(slots_, mask_, hash(w),
                            [w](const Slot<W, S>& slot) { return slot.key == w || empty(slot); });
    };
    std::size_t s = at();
    if (empty(slots_[s])) {
      if (2 * (used_ + 1) > mask_ + 1) {
        resize(scratch, 2 * (mask_ + 1), rest);
        s = at();
      }
      ++used_;
      slots_[s].key = w;
    }
    return slots_[s].sum;
  }

  // Uses the first n slots of the scratch buffer (empty at rest), moving
  // the occupied ones of the current table over.
  void resize(RestingCells<Slot<W, S>>& scratch, std::size_t n, const Slot<W, S>& rest) {
    std::vector<Slot<W, S>> moved;
    moved.reserve(used_);
    for (std::size_t s = 0; s < (slots_ ? mask_ + 1 : 0); ++s)
      if (!empty(slots_[s])) {
        moved.push_back(slots_[s]);
        slots_[s] = rest;
      }
    slots_ = scratch.get(n, rest);
    mask_ = n - 1;
    probing::move_all(moved.data(), moved.size(), slots_, mask_, empty, start);
  }

  // Sort key: per variable (most significant first) the exponent, or for
  // an absent variable 0 when no later variable follows (a shorter item
  // list is smaller) and all ones when one does (a later operator's item
  // is greater than any exponent of this one). Comparing keys is comparing
  // monomials.
  // Computed on all lanes at once, without branches on the exponents.
  W sort_key(W w) const {
    if (w == 0) return 0;
    const unsigned bits = layout_.bits;
    const W top = lane_low_ << (bits - 1), below_top = lanes_ & ~top;
    // Per lane: the low bits plus all ones below the top bit carry into
    // the top bit exactly when they are not all zero.
    const W nonzero = (((w & below_top) + below_top) | w) & top;
    const W zero_lanes = ((top & ~nonzero) >> (bits - 1)) * W{layout_.all_ones()};
    // The lanes more significant than the least significant nonzero one.
    const unsigned end = (lowest_set_bit(w) / bits + 1) * bits;
    const W earlier = end >= layout_.count * bits ? W{0} : lanes_ & (~W{0} << end);
    return w | (zero_lanes & earlier);
  }
  static unsigned lowest_set_bit(W w) {
    const auto low = static_cast<std::uint64_t>(w);
    if (sizeof(W) == 8 || low != 0) return static_cast<unsigned>(std::countr_zero(low));
    return 64 + static_cast<unsigned>(std::countr_zero(static_cast<std::uint64_t>(w >> 32 >> 32)));
  }

  // The present sums in monomial order; every slot is left empty.
  Polynomial<Commutative, C> drain(interrupt::Checkpoint& checkpoint) {
    using Keyed = KeyedSum<W, C>;
    std::vector<Keyed> keyed;
    keyed.reserve(used_);
    for (std::size_t s = 0; s <= mask_; ++s) {
      Slot<W, S>& slot = slots_[s];
      if (empty(slot)) continue;
      if (slot.sum.present()) keyed.push_back({sort_key(slot.key), slot.sum.value()});
      slot = Slot<W, S>{kEmpty, S{}};
    }
    checkpoint.steps(mask_ + 1);
    if (sizeof(W) == 8 && keyed.size() >= kRadixMinimum) {
      std::vector<Keyed> spare(keyed.size());
      const auto key = [](const Keyed& k) { return static_cast<std::uint64_t>(k.key); };
      if (!radix_sort(keyed.data(), spare.data(), keyed.size(), layout_.count * layout_.bits, key, checkpoint))
        keyed.swap(spare);
    } else {
      sort_interruptibly(keyed, typename Keyed::ByKey{}, typename Keyed::SortBlock{}, checkpoint);
    }
    Polynomial<Commutative, C> out;
    out.terms.reserve(keyed.size());
    std::array<unsigned, kMaxVariables> e{};
    for (const Keyed& k : keyed) {
      checkpoint.step();
      for (unsigned i = 0; i < layout_.count; ++i) {
        const unsigned x = lane(layout_, k.key, i);
        e[i] = x == layout_.all_ones() ? 0 : x;
      }
      append_term(out, layout_, e.data(), k.sum);
    }
    return out;
  }

  const Layout& layout_;
  W projectors_ = 0;  // lowest bit of the lanes of projectors in both factors
  W lane_low_ = 0;    // lowest bit of every lane
  W lanes_ = 0;       // every bit of every lane
  Slot<W, S>* slots_ = nullptr;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;
};

}  // namespace zerandol::packed
