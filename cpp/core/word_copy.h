// Copies of a few 8-byte words, one word at a time through a register.
// Small objects here (stored monomials, terms) are usually just written
// word by word; a compiler left alone merges such copies into wider loads,
// which the processor cannot forward from the narrower stores, and every
// move then stalls until the stores retire.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zerandol {

inline void copy_words(void* to, const void* from, std::size_t words) {
  auto* t = static_cast<unsigned char*>(to);
  const auto* f = static_cast<const unsigned char*>(from);
  for (std::size_t i = 0; i < words; ++i) {
    std::uint64_t w;
    std::memcpy(&w, f + 8 * i, 8);
    asm("" : "+r"(w));  // keeps the word whole: no merging with its neighbours
    std::memcpy(t + 8 * i, &w, 8);
  }
}

}  // namespace zerandol
