// Sorting that long operations can stop. Polling in every comparison costs
// several percent of a product's time, so the work is cut into pieces
// instead: blocks of 2^17 items (tens of milliseconds of work) are sorted
// one by one, then neighbouring runs are merged level by level through a
// second buffer, with a poll after each piece. A stop waits for one merge at
// most, which is linear in the length. Up to one block this is exactly the
// block sort.
//
// Where no second buffer is wanted (it is fresh memory the size of the
// input), sort_in_place_interruptibly splits ranges longer than a block by
// quicksort partitions instead, one linear pass and a poll each, until every
// piece is a block sorted in one go; not stable.
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <iterator>
#include <utility>

#include "core/interrupt.h"

namespace zerandol {

// Sorts `items` (a vector) by `less`; `sort_block(first, last, less)` sorts
// one block. The result is that of a stable sort when `sort_block` is stable.
template <class Items, class Less, class SortBlock>
void sort_interruptibly(Items& items, Less less, SortBlock sort_block, interrupt::Checkpoint& checkpoint) {
  constexpr std::size_t kBlock = std::size_t{1} << 17;
  const std::size_t n = items.size();
  for (std::size_t begin = 0; begin < n; begin += kBlock) {
    const std::size_t end = std::min(begin + kBlock, n);
    sort_block(items.begin() + begin, items.begin() + end, less);
    checkpoint.steps((end - begin) * 17);  // about the comparisons made
  }
  if (n <= kBlock) return;
  Items merged(n);
  for (std::size_t width = kBlock; width < n; width *= 2) {
    const auto from = std::make_move_iterator(items.begin());
    for (std::size_t begin = 0; begin < n; begin += 2 * width) {
      const std::size_t middle = std::min(begin + width, n), end = std::min(begin + 2 * width, n);
      std::merge(from + begin, from + middle, from + middle, from + end, merged.begin() + begin, less);
      checkpoint.steps(end - begin);
    }
    std::swap(items, merged);
  }
}

// Sorts [first, last) by `less`, not stably. Ranges that split badly again
// and again are sorted whole: still O(n log n), but polled only after.
template <class It, class Less>
void sort_in_place_interruptibly(It first, It last, Less less, interrupt::Checkpoint& checkpoint) {
  constexpr std::ptrdiff_t kBlock = std::ptrdiff_t{1} << 17;
  const auto n = last - first;
  int depth = 2 * std::bit_width(static_cast<std::size_t>(std::max<std::ptrdiff_t>(n, 1)));
  while (last - first > kBlock && depth-- > 0) {
    // The median of three as pivot, moved to the front out of the way.
    const auto size = last - first;
    It a = first + 1, b = first + size / 2, c = last - 1;
    if (less(*b, *a)) std::iter_swap(a, b);
    if (less(*c, *b)) {
      std::iter_swap(b, c);
      if (less(*b, *a)) std::iter_swap(a, b);
    }
    std::iter_swap(first, b);
    const It middle = std::partition(first + 1, last, [&](const auto& x) { return less(x, *first); });
    std::iter_swap(first, middle - 1);
    checkpoint.steps(static_cast<std::size_t>(size));
    // The shorter side now, the longer one by the loop: the stack stays
    // logarithmic.
    if (middle - 1 - first < last - middle) {
      sort_in_place_interruptibly(first, middle - 1, less, checkpoint);
      first = middle;
    } else {
      sort_in_place_interruptibly(middle, last, less, checkpoint);
      last = middle - 1;
    }
  }
  std::sort(first, last, less);
  checkpoint.steps(static_cast<std::size_t>(last - first) * 17);  // about the comparisons made
}

}  // namespace zerandol
