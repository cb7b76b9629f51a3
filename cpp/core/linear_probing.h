// Open addressing with linear probing over a power-of-two array of slots:
// the one probe and the one move into a larger array of both hash tables,
// the tagged id slots of the indexes (tagged_slots.h) and the packed
// product's key-and-sum slots (product/packed_hash.h). Each table keeps
// its own slot layout and memory; a slot's start position comes from the
// slot itself, so moving needs no owner data.
#pragma once
#include <cstddef>

namespace zerandol::probing {

// The first slot from `start` (wrapped by `mask`) at which `stop` holds:
// the match, or the empty slot where it would go.
template <class Slot, class Stop>
std::size_t probe(const Slot* slots, std::size_t mask, std::size_t start, Stop&& stop) {
  for (std::size_t s = start & mask;; s = (s + 1) & mask)
    if (stop(slots[s])) return s;
}

// Puts every slot of `from` for which `is_empty` fails into the empty
// array `to` of mask + 1 slots, each at the first empty slot from
// `start(slot)`.
template <class Slot, class IsEmpty, class Start>
void move_all(Slot* from, std::size_t count, Slot* to, std::size_t mask, IsEmpty&& is_empty, Start&& start) {
  for (std::size_t k = 0; k < count; ++k) {
    if (is_empty(from[k])) continue;
    const std::size_t s = probe(to, mask, start(from[k]), is_empty);
    to[s] = from[k];
  }
}

}  // namespace zerandol::probing
