// Small numbers for the operators of a rule set: symbols 1, 2, ... for the
// distinct operator keys given, 0 for any other key. The word rewriters
// match and rank factors by symbol, so that their tables are indexed by
// small integers; a lookup is one multiplicative hash probe.
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zerandol {

class OperatorSymbols {
 public:
  OperatorSymbols() = default;
  // Any order, repeats allowed.
  [[gnu::cold]] explicit OperatorSymbols(std::vector<std::uint64_t> keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    count_ = static_cast<std::uint32_t>(keys.size());
    const std::size_t capacity = std::max<std::size_t>(2, std::bit_ceil(2 * keys.size()));
    slots_.assign(capacity, Slot{});
    shift_ = 64 - std::countr_zero(capacity);
    mask_ = capacity - 1;
    for (std::uint32_t k = 0; k < keys.size(); ++k) {
      std::size_t s = slot_of(keys[k]);
      while (slots_[s].symbol != 0) s = (s + 1) & mask_;
      slots_[s] = {keys[k], k + 1};
    }
  }

  // The number of symbols; they are 1 .. count().
  std::uint32_t count() const { return count_; }

  std::uint32_t of(std::uint64_t key) const {
    for (std::size_t s = slot_of(key);; s = (s + 1) & mask_)
      if (slots_[s].symbol == 0 || slots_[s].key == key) return slots_[s].symbol;
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t symbol = 0;  // 0: free
  };

  std::size_t slot_of(std::uint64_t key) const { return (key * 0x9E3779B97F4A7C15ull) >> shift_; }

  std::vector<Slot> slots_ = std::vector<Slot>(2);
  unsigned shift_ = 63;
  std::size_t mask_ = 1;
  std::uint32_t count_ = 0;
};

}  // namespace zerandol
