// A least-significant-byte-first radix sort of items by an integer key:
// linear in the count, where a comparison sort of a million keys makes
// about 20 hard-to-predict comparisons each. The counts of every byte come
// from one read of the keys, and a byte that all keys share costs no pass.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/interrupt.h"

namespace zerandol {

// Sorts the n items at `data` by the low `bits` bits of key(item) (any
// higher bits equal), stably, through `other` (room for n); true when the
// result is in `data`, false when it is in `other`.
template <class T, class Key>
bool radix_sort(T* data, T* other, std::size_t n, unsigned bits, Key key, interrupt::Checkpoint& checkpoint) {
  const unsigned passes = (bits + 7) / 8;
  std::array<std::array<std::size_t, 256>, 8> counts{};
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t k = key(data[i]);
    for (unsigned d = 0; d < passes; ++d) ++counts[d][k >> (8 * d) & 0xff];
  }
  checkpoint.steps(n);
  T* from = data;
  T* to = other;
  for (unsigned d = 0; d < passes; ++d) {
    const auto& count = counts[d];
    if (n == 0 || count[key(from[0]) >> (8 * d) & 0xff] == n) continue;
    std::array<std::size_t, 256> start;
    std::size_t sum = 0;
    for (unsigned b = 0; b < 256; ++b) start[b] = sum, sum += count[b];
    for (std::size_t i = 0; i < n; ++i) to[start[key(from[i]) >> (8 * d) & 0xff]++] = from[i];
    checkpoint.steps(n);
    std::swap(from, to);
  }
  return from == data;
}

}  // namespace zerandol
