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
#include "core/stable_order.h"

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

// The monomials of a factor (term_monomials): the layout looks at nothing
// else, so it is compiled once for both coefficient kinds
// (packed_layout.cpp).
using Monomials = StridedKeys<CompactMonomial<Commutative>>;

// Adds a factor's variables to the layout and gives its highest degree;
// false when it does not fit (more than 32 variables in all, a zero
// exponent, or a projector raised to a power).
bool collect(Layout& layout, const Monomials& factor, unsigned& max_degree);

// Sorts the keys and records per-variable maxima of each factor.
void finish_layout(Layout& layout, const Monomials& p, const Monomials& q);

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
