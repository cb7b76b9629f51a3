// The order of a sequence of keys as their positions, ascending, equal keys
// in position order: what a stable sort of the sequence gives. Terms of
// polynomials and rules are sorted this way by their key alone, reached
// through a stride, so that one sort per key type serves every coefficient
// kind and every kind of term; and an ordinary sort with ties broken by
// position stands in for a stable sort, whose buffered merges are several
// times its code. Compiled once per key type (stable_order.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/commutative.h"
#include "core/compact_monomial.h"
#include "core/interrupt.h"
#include "core/monomial.h"
#include "core/noncommutative.h"

namespace zerandol {

// `count` keys, each `stride` bytes after the one before, from `first`.
template <class Key>
struct StridedKeys {
  const Key* first;
  std::size_t stride;
  std::size_t count;

  const Key& operator[](std::size_t i) const {
    return *reinterpret_cast<const Key*>(reinterpret_cast<const char*>(first) + i * stride);
  }
};

// The n keys from `keys`, one after another.
template <class Key>
StridedKeys<Key> strided_keys(const Key* keys, std::size_t n) {
  return {keys, sizeof(Key), n};
}

// The `key` members of the n items from `items`.
template <class Item, class Key>
StridedKeys<Key> strided_keys(const Item* items, std::size_t n, Key Item::*key) {
  return {n == 0 ? nullptr : &(items->*key), sizeof(Item), n};
}

// The monomials of a polynomial's terms, in term order: what the work that
// does not depend on the coefficients reads, compiled once per flavour.
template <class Poly>
auto term_monomials(const Poly& p) {
  return strided_keys(p.terms.data(), p.terms.size(), &Poly::Term::first);
}

// Sets `order` to the positions of the keys in ascending key order, equal
// keys in position order; long sorts poll `checkpoint`.
template <class Key>
void stable_order(const StridedKeys<Key>& keys, std::vector<std::uint32_t>& order, interrupt::Checkpoint& checkpoint);

// The items in ascending order of their keys (keys[i] is items[i]'s),
// equal keys in the order given.
template <class T, class Key>
std::vector<T> in_stable_order(std::vector<T> items, const std::vector<Key>& keys) {
  std::vector<std::uint32_t> order;
  interrupt::Checkpoint checkpoint;
  stable_order(strided_keys(keys.data(), keys.size()), order, checkpoint);
  std::vector<T> out;
  out.reserve(items.size());
  for (const std::uint32_t i : order) out.push_back(std::move(items[i]));
  return out;
}

extern template void stable_order(const StridedKeys<std::int16_t>&, std::vector<std::uint32_t>&,
                                  interrupt::Checkpoint&);
extern template void stable_order(const StridedKeys<Monomial<NonCommutative>>&, std::vector<std::uint32_t>&,
                                  interrupt::Checkpoint&);
extern template void stable_order(const StridedKeys<Monomial<Commutative>>&, std::vector<std::uint32_t>&,
                                  interrupt::Checkpoint&);
extern template void stable_order(const StridedKeys<CompactMonomial<NonCommutative>>&, std::vector<std::uint32_t>&,
                                  interrupt::Checkpoint&);
extern template void stable_order(const StridedKeys<CompactMonomial<Commutative>>&, std::vector<std::uint32_t>&,
                                  interrupt::Checkpoint&);

}  // namespace zerandol
