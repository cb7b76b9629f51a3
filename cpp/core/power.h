// Square-and-multiply with a fallible product, shared by monomial and
// polynomial powers: O(log k) products.
#pragma once
#include <cstdint>
#include <utility>

#include "core/result.h"

namespace zerandol {

template <class T, class Product>
Result<T> fallible_exponentiation_by_squaring(T base, T unit, std::uint8_t exponent, Product&& product) {
  if (exponent == 0) return unit;
  T acc = std::move(unit);
  unsigned k = exponent;
  while (k > 1) {
    if (k & 1) {
      ZERANDOL_ASSIGN_OR_RETURN(acc, product(acc, base));
      k -= 1;
    }
    ZERANDOL_ASSIGN_OR_RETURN(base, product(base, base));
    k /= 2;
  }
  return product(base, acc);
}

}  // namespace zerandol
