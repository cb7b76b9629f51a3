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
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "core/interrupt.h"

namespace zerandol {

class TermOrder {
 public:
  struct Keyed {
    std::uint64_t key;
    std::uint32_t id;  // the entry's position
  };

  // The present entries (`.key` a stored monomial, `.present`), by
  // position, in ascending key order; nothing when the keys do not allow
  // it: a monomial off the inline form, two indices, more than 64 differing
  // bits, or too few terms to pay for the passes.
  template <class Entries>
  const std::vector<Keyed>* sort(const Entries& entries, interrupt::Checkpoint& checkpoint) {
    constexpr std::size_t kFewest = 64;
    const std::uint64_t* first = nullptr;
    std::array<std::uint64_t, 3> differ{0, 0, 0};
    std::size_t present = 0;
    for (const auto& e : entries) {
      if (!e.present) continue;
      if (!e.key.is_inline()) return nullptr;
      const std::uint64_t* w = e.key.words();
      if (!first) first = w;
      for (int k = 0; k < 3; ++k) differ[k] |= w[k] ^ first[k];
      ++present;
    }
    checkpoint.steps(entries.size());
    // The index sits in bits 16-23 of the last word.
    if (present < kFewest || (differ[2] >> 16 & 0xff) != 0) return nullptr;
    if (!plan(differ)) return nullptr;

    keyed_.resize(present);
    std::array<std::array<std::uint32_t, 256>, 8> counts{};
    std::size_t at = 0;
    for (std::uint32_t id = 0; id < entries.size(); ++id) {
      if (!entries[id].present) continue;
      const std::uint64_t key = compress(entries[id].key.words());
      keyed_[at++] = Keyed{key, id};
      for (unsigned d = 0; d < passes_; ++d) ++counts[d][key >> (8 * d) & 0xff];
    }
    checkpoint.steps(present);

    // Least significant byte first; every pass is stable. A byte whose
    // value all keys share needs no pass.
    spare_.resize(present);
    for (unsigned d = 0; d < passes_; ++d) {
      auto& count = counts[d];
      if (count[keyed_.front().key >> (8 * d) & 0xff] == present) continue;
      std::array<std::uint32_t, 256> start;
      std::uint32_t sum = 0;
      for (unsigned b = 0; b < 256; ++b) start[b] = sum, sum += count[b];
      for (const Keyed& k : keyed_) spare_[start[k.key >> (8 * d) & 0xff]++] = k;
      keyed_.swap(spare_);
      checkpoint.steps(present);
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
    passes_ = (total + 7) / 8;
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

  std::vector<Field> fields_;
  unsigned passes_ = 0;
  std::vector<Keyed> keyed_, spare_;
};

}  // namespace zerandol
