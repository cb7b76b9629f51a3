// A least-significant-byte-first radix sort of items by an integer key:
// linear in the count, where a comparison sort of a million keys makes
// about 20 hard-to-predict comparisons each. The counts of every byte come
// from one read of the keys, and a byte that all keys share costs no pass.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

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

// The same for many items, result in `data`: one stable pass on the top
// bits splits them into pieces that fit the cache, and each piece is sorted
// on the bits below. Passes over the whole memory would cost more than the
// rest together. `start` is workspace.
template <class T, class Key>
void radix_sort_in_pieces(T* data, T* other, std::size_t n, unsigned bits, Key key, std::vector<std::size_t>& start,
                          interrupt::Checkpoint& checkpoint) {
  // About this many items are sorted at once in the cache.
  constexpr std::size_t kCached = 2048;
  const unsigned split = n > kCached ? static_cast<unsigned>(std::bit_width(n / kCached)) : 0u;
  const unsigned top = std::min(bits, split);
  if (top == 0) {
    if (!radix_sort(data, other, n, bits, key, checkpoint)) std::copy(other, other + n, data);
    return;
  }
  const unsigned low = bits - top;
  start.assign((std::size_t{1} << top) + 1, 0);
  for (std::size_t i = 0; i < n; ++i) ++start[(key(data[i]) >> low) + 1];
  for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  // Bucket b's next place is kept in start[b], which then ends at the
  // start of b + 1: shifted back below.
  for (std::size_t i = 0; i < n; ++i) other[start[key(data[i]) >> low]++] = data[i];
  checkpoint.steps(n);
  std::size_t from = 0;
  for (std::size_t b = 0; b + 1 < start.size(); ++b) {
    const std::size_t to = start[b];
    if (to == from) continue;
    // The piece is sorted from `other` into `data`.
    if (radix_sort(other + from, data + from, to - from, low, key, checkpoint))
      std::copy(other + from, other + to, data + from);
    from = to;
  }
}

}  // namespace zerandol
