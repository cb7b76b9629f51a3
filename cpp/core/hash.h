// The hash step behind the Python hash values of operators and monomials.
#pragma once
#include <bit>
#include <cstdint>

namespace zerandol {

inline constexpr std::uint64_t kHashMultiplier = 0xf1357aea2e62a9c5ULL;

class HashState {
 public:
  constexpr HashState& add(std::uint64_t v) {
    h_ = (h_ + v) * kHashMultiplier;
    return *this;
  }
  constexpr std::uint64_t finish() const { return std::rotl(h_, 26); }

 private:
  std::uint64_t h_ = 0;
};

// Python reserves -1 for errors.
constexpr std::int64_t python_hash(std::uint64_t h) {
  auto s = static_cast<std::int64_t>(h);
  return s == -1 ? -2 : s;
}

}  // namespace zerandol
