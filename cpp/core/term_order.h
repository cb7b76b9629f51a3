// The ascending order of a product's distinct terms from short integer
// keys. The monomials of one product share their index and are mostly
// inline, and few of their bits differ between them: operator indices and
// exponents, while labels, flags and padding repeat. The bits of every byte
// in which some monomial differs from the first (from the byte's highest to
// its lowest differing bit), put side by side most significant first, make
// a key that orders the monomials as their three words do. When those bits
// fit 64, a radix sort over the key's bytes orders the terms in a few
// linear passes, where a comparison sort makes about 20 hard-to-predict
// comparisons of three-word keys per term.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/interrupt.h"
#include "core/radix_sort.h"

namespace zerandol {

class TermOrder {
 public:
  struct Keyed {
    std::uint64_t key;
    std::uint32_t id;  // the entry's position
  };

  // The `present` entries (`.key` a stored monomial, `.present`), by
  // position, in ascending key order, given the bits in which the keys
  // differ from one another (none when some key is not inline); nothing
  // when the keys do not allow it: not inline, two indices, more than 64
  // differing bits, or too few terms to pay for the passes.
  template <class Entries>
  const std::vector<Keyed>* sort(const Entries& entries, std::size_t present,
                                 const std::array<std::uint64_t, 3>* differ, interrupt::Checkpoint& checkpoint) {
    constexpr std::size_t kFewest = 64;
    // The index sits in bits 16-23 of the last word.
    if (!differ || present < kFewest || ((*differ)[2] >> 16 & 0xff) != 0) return nullptr;
    if (!plan(*differ)) return nullptr;

    keyed_.resize(present);
    spare_.resize(present);
    std::size_t at = 0;
    for (std::uint32_t id = 0; id < entries.size(); ++id)
      if (entries[id].present) keyed_[at++] = Keyed{compress(entries[id].key.words()), id};
    checkpoint.steps(present);

    // Many keys: one pass on the top bits splits them into pieces that fit
    // the cache, and each piece is sorted on the bits below there. Passes
    // over the whole memory would cost more than the rest together.
    const unsigned split = present > kCached ? static_cast<unsigned>(std::bit_width(present / kCached)) : 0u;
    const unsigned top = std::min(bits_, split);
    if (top == 0) {
      if (!radix_sort(keyed_.data(), spare_.data(), present, bits_, key_of, checkpoint)) keyed_.swap(spare_);
      return &keyed_;
    }
    const unsigned low = bits_ - top;
    std::vector<std::uint32_t>& start = starts_;
    start.assign((std::size_t{1} << top) + 1, 0);
    for (const Keyed& k : keyed_) ++start[(k.key >> low) + 1];
    for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    std::vector<std::uint32_t>& next = next_;
    next.assign(start.begin(), start.end() - 1);
    for (const Keyed& k : keyed_) spare_[next[k.key >> low]++] = k;
    checkpoint.steps(present);
    for (std::size_t b = 0; b + 1 < start.size(); ++b) {
      const std::size_t n = start[b + 1] - start[b];
      if (n == 0) continue;
      // The piece is sorted into spare_, then lands in keyed_.
      Keyed* piece = spare_.data() + start[b];
      Keyed* out = keyed_.data() + start[b];
      if (radix_sort(piece, out, n, low, key_of, checkpoint)) std::copy(piece, piece + n, out);
    }
    return &keyed_;
  }

  std::size_t capacity_bytes() const { return (keyed_.capacity() + spare_.capacity()) * sizeof(Keyed); }

 private:
  struct Field {
    unsigned word, shift, width;
  };

  // The fields of the key from the differing bits; false past 64 bits.
  bool plan(const std::array<std::uint64_t, 3>& differ) {
    fields_.clear();
    unsigned total = 0;
    for (unsigned k = 0; k < 3; ++k) {
      for (int b = 7; b >= 0; --b) {
        const auto bits = static_cast<unsigned>(differ[k] >> (8 * b) & 0xff);
        if (bits == 0) continue;
        const unsigned low = static_cast<unsigned>(std::countr_zero(bits));
        const unsigned width = static_cast<unsigned>(std::bit_width(bits)) - low;
        const unsigned shift = 8 * static_cast<unsigned>(b) + low;
        total += width;
        if (!fields_.empty() && fields_.back().word == k && fields_.back().shift == shift + width) {
          fields_.back().shift = shift;
          fields_.back().width += width;
        } else {
          fields_.push_back({k, shift, width});
        }
      }
    }
    if (total > 64) return false;
    bits_ = total;
    return true;
  }

  std::uint64_t compress(const std::uint64_t* w) const {
    std::uint64_t key = 0;
    for (const Field& f : fields_) {
      const std::uint64_t bits = w[f.word] >> f.shift & (~std::uint64_t{0} >> (64 - f.width));
      key = f.width == 64 ? bits : key << f.width | bits;
    }
    return key;
  }

  static std::uint64_t key_of(const Keyed& k) { return k.key; }

  // About this many keys are sorted at once in the cache.
  static constexpr std::size_t kCached = 2048;

  std::vector<Field> fields_;
  unsigned bits_ = 0;
  std::vector<Keyed> keyed_, spare_;
  std::vector<std::uint32_t> starts_, next_;
};

}  // namespace zerandol
