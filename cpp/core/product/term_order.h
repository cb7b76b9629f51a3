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
#include "core/product/radix_sort.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZERANDOL_BIT_GATHER 1
#endif

namespace zerandol {

// The key of the bits in which a set of inline monomials of one index
// differ: planned from the or of every monomial's words xor a reference
// monomial's (the reference among them), it compresses a monomial into at
// most 64 bits that order as its words do, and expands back exactly. Where
// the processor gathers and scatters bits under a mask in one instruction,
// a key takes three of those instead of a loop over the fields.
class KeyPlan {
 public:
  // False when the keys would need more than 64 bits or the monomials
  // differ in their index (bits 16-23 of the last word).
  bool plan(const std::array<std::uint64_t, 3>& differ, const std::array<std::uint64_t, 3>& reference) {
    if ((differ[2] >> 16 & 0xff) != 0) return false;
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
    reference_ = reference;
    masks_ = {0, 0, 0};
    for (const Field& f : fields_) masks_[f.word] |= mask(f.width) << f.shift;
    low_bits_[2] = 0;
    low_bits_[1] = static_cast<unsigned>(std::popcount(masks_[2]));
    low_bits_[0] = low_bits_[1] + static_cast<unsigned>(std::popcount(masks_[1]));
    return true;
  }
  unsigned bits() const { return bits_; }

  std::uint64_t compress(const std::uint64_t* w) const {
#ifdef ZERANDOL_BIT_GATHER
    if (gathers()) return gather(w);
#endif
    return compress_by_fields(w);
  }
  // The words of the monomial whose key is `key`.
  std::array<std::uint64_t, 3> expand(std::uint64_t key) const {
#ifdef ZERANDOL_BIT_GATHER
    if (gathers()) return scatter(key);
#endif
    return expand_by_fields(key);
  }

  // The same, a field at a time, on any processor.
  std::uint64_t compress_by_fields(const std::uint64_t* w) const {
    std::uint64_t key = 0;
    for (const Field& f : fields_) {
      const std::uint64_t bits = w[f.word] >> f.shift & mask(f.width);
      key = f.width == 64 ? bits : key << f.width | bits;
    }
    return key;
  }
  std::array<std::uint64_t, 3> expand_by_fields(std::uint64_t key) const {
    std::array<std::uint64_t, 3> w = reference_;
    for (auto f = fields_.rbegin(); f != fields_.rend(); ++f) {
      const std::uint64_t field = mask(f->width) << f->shift;
      w[f->word] = (w[f->word] & ~field) | (key << f->shift & field);
      key = f->width == 64 ? 0 : key >> f->width;
    }
    return w;
  }

 private:
  struct Field {
    unsigned word, shift, width;
  };
  static std::uint64_t mask(unsigned width) { return ~std::uint64_t{0} >> (64 - width); }
  // x << s and x >> s, 0 past 63 (a word with no bits in the key).
  static std::uint64_t up(std::uint64_t x, unsigned s) { return s < 64 ? x << s : 0; }
  static std::uint64_t down(std::uint64_t x, unsigned s) { return s < 64 ? x >> s : 0; }

#ifdef ZERANDOL_BIT_GATHER
  // AMD processors of families 15h and 17h (up to Zen 2) run pext and pdep
  // in microcode, hundreds of cycles each: slower than the field loop.
  static bool gathers() {
    static const bool fast = __builtin_cpu_supports("bmi2") && !__builtin_cpu_is("amdfam15h") &&
                             !__builtin_cpu_is("amdfam17h");
    return fast;
  }
  // The fields of a word, in order, are its bits under the word's mask.
  __attribute__((target("bmi2"))) std::uint64_t gather(const std::uint64_t* w) const {
    return up(_pext_u64(w[0], masks_[0]), low_bits_[0]) | up(_pext_u64(w[1], masks_[1]), low_bits_[1]) |
           _pext_u64(w[2], masks_[2]);
  }
  __attribute__((target("bmi2"))) std::array<std::uint64_t, 3> scatter(std::uint64_t key) const {
    std::array<std::uint64_t, 3> w;
    for (int k = 0; k < 3; ++k) w[k] = (reference_[k] & ~masks_[k]) | _pdep_u64(down(key, low_bits_[k]), masks_[k]);
    return w;
  }
#endif

  std::vector<Field> fields_;
  unsigned bits_ = 0;
  std::array<std::uint64_t, 3> reference_{};
  // The key's bits of each word, and how far above the key's low end they sit.
  std::array<std::uint64_t, 3> masks_{};
  std::array<unsigned, 3> low_bits_{};
};

class TermOrder {
 public:
  struct Keyed {
    std::uint64_t key;
    std::uint32_t id;  // the entry's position
  };

  // The `present` entries (`.key` a stored monomial, `.sum.present()`), by
  // position, in ascending key order, given the bits in which the keys
  // differ from the reference monomial (none when some key is not inline);
  // nothing when the keys do not allow it: not inline, two indices, more
  // than 64 differing bits, or too few terms to pay for the passes.
  template <class Entries>
  const std::vector<Keyed>* sort(const Entries& entries, std::size_t present,
                                 const std::array<std::uint64_t, 3>* differ,
                                 const std::array<std::uint64_t, 3>& reference, interrupt::Checkpoint& checkpoint) {
    constexpr std::size_t kFewest = 64;
    if (!differ || present < kFewest || !plan_.plan(*differ, reference)) return nullptr;

    keyed_.resize(present);
    spare_.resize(present);
    std::size_t at = 0;
    for (std::uint32_t id = 0; id < entries.size(); ++id)
      if (entries[id].sum.present()) keyed_[at++] = Keyed{plan_.compress(entries[id].key.words()), id};
    checkpoint.steps(present);
    radix_sort_in_pieces(keyed_.data(), spare_.data(), present, plan_.bits(), key_of, starts_, checkpoint);
    return &keyed_;
  }

  std::size_t capacity_bytes() const { return (keyed_.capacity() + spare_.capacity()) * sizeof(Keyed); }

 private:
  static std::uint64_t key_of(const Keyed& k) { return k.key; }

  KeyPlan plan_;
  std::vector<Keyed> keyed_, spare_;
  std::vector<std::size_t> starts_;
};

}  // namespace zerandol
