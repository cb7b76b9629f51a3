// Commutative products over few variables on packed exponent words: the
// layout. When both factors use at most 32 variables in all (one index, as
// multiply has checked) and no product can reach degree 255, every
// monomial becomes a 64- or 128-bit word of exponent lanes, each just wide
// enough for the product's degree, and a term product is one integer
// addition. The dense grid (packed_dense.h) and the hash table
// (packed_hash.h) fold the sums; multiply.h chooses between them.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/commutative.h"
#include "core/polynomial.h"

namespace zerandol::packed {

using u128 = unsigned __int128;

inline constexpr unsigned kMaxVariables = 32;
// Degrees up to 254 keep every exponent below the all-ones lane, which the
// sort key and the empty slot marker use.
inline constexpr unsigned kMaxDegree = 254;
// Scratch kept between calls up to this size; larger is freed after use.
inline constexpr std::size_t kKeptScratchBytes = std::size_t{32} << 20;


// The variables of both factors in operator order, and what the packing
// needs to know about them.
struct Layout {
  unsigned count = 0;
  std::array<std::uint64_t, kMaxVariables> keys{};  // operator keys, ascending
  std::array<unsigned, kMaxVariables> max_left{}, max_right{};
  std::uint32_t projector_left = 0, projector_right = 0;  // bit i: variable i
  std::uint8_t moment_matrix_id = 0;
  // Bits per lane: enough for every exponent of the product below all ones.
  unsigned bits = 8;
  // Each variable's stored item with exponent 0, when every one compresses.
  std::array<std::uint64_t, kMaxVariables> stored{};
  bool all_stored = false;

  // The variable of a monomial item (operator key << 8 | exponent).
  unsigned variable(std::uint64_t item) const {
    return static_cast<unsigned>(std::lower_bound(keys.begin(), keys.begin() + count, item >> 8) - keys.begin());
  }
  // Lane of variable i: the first variable is the most significant lane.
  unsigned shift(unsigned i) const { return bits * (count - 1 - i); }
  unsigned all_ones() const { return (1u << bits) - 1; }
};

// Adds a factor's variables to the layout and gives its highest degree;
// false when it does not fit (more than 32 variables in all, a zero
// exponent, or a projector raised to a power).
template <class C>
bool collect(Layout& layout, const Polynomial<Commutative, C>& p, unsigned& max_degree) {
  max_degree = 0;
  for (const auto& [m, c] : p.terms) {
    unsigned degree = 0;
    for (std::uint64_t item : m.items()) {
      const std::uint64_t key = item >> 8;
      unsigned i = 0;
      while (i < layout.count && layout.keys[i] != key) ++i;
      if (i == layout.count) {
        if (layout.count == kMaxVariables) return false;
        layout.keys[layout.count++] = key;
      }
      const unsigned e = Commutative::entry_exponent(item);
      if (e == 0 || (Operator<Commutative>::from_key(key).projector() && e != 1)) return false;
      degree += e;
    }
    max_degree = std::max(max_degree, degree);
  }
  return true;
}

// Sorts the keys and records per-variable maxima of each factor.
template <class C>
void finish_layout(Layout& layout, const Polynomial<Commutative, C>& p, const Polynomial<Commutative, C>& q) {
  std::sort(layout.keys.begin(), layout.keys.begin() + layout.count);
  auto scan = [&](const auto& poly, auto& max, std::uint32_t& projectors) {
    for (const auto& [m, c] : poly.terms)
      for (std::uint64_t item : m.items()) {
        const unsigned i = layout.variable(item);
        max[i] = std::max(max[i], Commutative::entry_exponent(item));
        if (Commutative::entry_operator(item).projector()) projectors |= 1u << i;
      }
  };
  scan(p, layout.max_left, layout.projector_left);
  scan(q, layout.max_right, layout.projector_right);
  layout.all_stored = true;
  for (unsigned i = 0; i < layout.count; ++i) {
    const auto item = CompactMonomial<Commutative>::stored_item(layout.keys[i] << 8, layout.moment_matrix_id);
    layout.all_stored = layout.all_stored && item;
    layout.stored[i] = item.value_or(0);
  }
}

template <class W>
W pack(const Layout& layout, const CompactMonomial<Commutative>& m) {
  W w = 0;
  for (std::uint64_t item : m.items()) {
    w |= W{Commutative::entry_exponent(item)} << layout.shift(layout.variable(item));
  }
  return w;
}

template <class W>
unsigned lane(const Layout& layout, W w, unsigned i) {
  return static_cast<unsigned>(w >> layout.shift(i)) & layout.all_ones();
}

// Appends the term of exponents e (one per variable of the layout), built
// in place.
template <class C>
void append_term(Polynomial<Commutative, C>& out, const Layout& layout, const unsigned* e, C c) {
  using Stored = CompactMonomial<Commutative>;
  std::uint64_t items[kMaxVariables];
  std::uint32_t n = 0;
  if (layout.all_stored) {
    for (unsigned i = 0; i < layout.count; ++i)
      if (e[i] != 0) items[n++] = layout.stored[i] | e[i];
    if (n <= Stored::kInline) {
      out.terms.emplace_back(Stored::from_stored(items, n, layout.moment_matrix_id), c);
      return;
    }
    n = 0;
  }
  for (unsigned i = 0; i < layout.count; ++i)
    if (e[i] != 0) items[n++] = layout.keys[i] << 8 | e[i];
  out.terms.emplace_back(Stored(items, n, layout.moment_matrix_id), c);
}

// RunningSum without its flag, exact when no term product is zero: then a fresh
// sum, 0 + c, is c; a sum that cancels is +0, which the next term turns
// into that term; and a nonzero sum is one that is present.
struct PlainSum {
  double sum = 0;

  void add(double c) { sum += c; }
  bool present() const { return sum != 0; }
  double value() const { return sum; }
};

// Whether no term product of p and q can be zero: no zero coefficient and
// none so small that a product underflows. Complex products are left out:
// their parts are often zero, and 0 + (-0) loses the sign of a zero part.
inline bool products_nonzero(const Polynomial<Commutative, double>& p, const Polynomial<Commutative, double>& q) {
  auto smallest = [](const auto& poly) {
    double lo = std::numeric_limits<double>::infinity();
    for (const auto& [m, c] : poly.terms) {
      if (c == 0) return 0.0;
      if (std::fabs(c) < lo) lo = std::fabs(c);
    }
    return lo;
  };
  return smallest(p) * smallest(q) >= std::numeric_limits<double>::min();
}

}  // namespace zerandol::packed
