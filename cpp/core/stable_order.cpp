/*
 * Computes a stable order of strided keys as positions: the position vector is filled with 0 to
 * count-1, then sorted by the keys those positions reach, through the interruptible sort that
 * polls the checkpoint, and it is emitted once for each listed key type.
 */
#include "core/stable_order.h"

#include <numeric>

#include "core/interruptible_sort.h"

namespace zerandol {

template <class Key>
void stable_order(const StridedKeys<Key>& keys, std::vector<std::uint32_t>& order, interrupt::Checkpoint& checkpoint) {
  order.resize(keys.count);
  std::iota(order.begin(), order.end(), 0u);
  sort_in_place_interruptibly(
      order.begin(), order.end(),
      [&keys](std::uint32_t a, std::uint32_t b) {
        const auto c = keys[a] <=> keys[b];
        // Equal keys fall to the smaller position, so keys 5, 3, 5 give order 1, 0, 2.
        return c < 0 || (c == 0 && a < b);
      },
      checkpoint);
}

template void stable_order(const StridedKeys<std::int16_t>&, std::vector<std::uint32_t>&, interrupt::Checkpoint&);
template void stable_order(const StridedKeys<Monomial<NonCommutative>>&, std::vector<std::uint32_t>&,
                           interrupt::Checkpoint&);
template void stable_order(const StridedKeys<Monomial<Commutative>>&, std::vector<std::uint32_t>&,
                           interrupt::Checkpoint&);
template void stable_order(const StridedKeys<CompactMonomial<NonCommutative>>&, std::vector<std::uint32_t>&,
                           interrupt::Checkpoint&);
template void stable_order(const StridedKeys<CompactMonomial<Commutative>>&, std::vector<std::uint32_t>&,
                           interrupt::Checkpoint&);

}  // namespace zerandol
