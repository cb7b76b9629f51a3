// A product of variables: the flavour's items (a word of operator keys, or
// packed operator/exponent pairs) and the monomial's moment-matrix index.
// Ordered by the items lexicographically, then by the index.
#pragma once
#include <compare>
#include <cstdint>

#include "core/inline_vector.h"

namespace zerandol {

template <class Flavour>
struct Monomial {
  InlineVector items;
  std::uint8_t moment_matrix_id = 0;

  static Monomial identity(std::uint8_t moment_matrix_id) { return Monomial{{}, moment_matrix_id}; }
  bool is_identity() const { return items.empty(); }

  friend bool operator==(const Monomial&, const Monomial&) = default;
  friend std::strong_ordering operator<=>(const Monomial& a, const Monomial& b) {
    if (auto c = a.items <=> b.items; c != 0) return c;
    return a.moment_matrix_id <=> b.moment_matrix_id;
  }
};

}  // namespace zerandol
