// The next Greedy step is the smallest rule number over the positions of a
// word, at its first position: one branch-free pass over (number, position)
// pairs packed into one integer, whose minimum is exactly that choice.
#pragma once
#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace zerandol {

// (smallest value, its first position) over values[0, n), n <= 256; the
// position is meaningless when n is 0.
template <class T>
[[gnu::always_inline]] inline std::pair<T, std::uint32_t> first_minimum(const T* values, std::uint32_t n) {
  using Packed = std::conditional_t<(sizeof(T) < 4), std::uint32_t, std::uint64_t>;
  Packed smallest = ~Packed{0};
  for (std::uint32_t p = 0; p < n; ++p) smallest = std::min(smallest, Packed{values[p]} << 8 | p);
  return {static_cast<T>(smallest >> 8), static_cast<std::uint32_t>(smallest & 0xff)};
}

}  // namespace zerandol
