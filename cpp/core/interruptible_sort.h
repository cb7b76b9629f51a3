// Sorting that long operations can stop. Polling in every comparison costs
// several percent of a product's time, so the work is cut into pieces
// instead: blocks of 2^17 items (tens of milliseconds of work) are sorted
// one by one, then neighbouring runs are merged level by level through a
// second buffer, with a poll after each piece. A stop waits for one merge at
// most, which is linear in the length. Up to one block this is exactly the
// block sort.
#pragma once
#include <algorithm>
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

}  // namespace zerandol
