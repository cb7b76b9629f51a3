// One variable, packed into a 64-bit key whose integer order is the field
// order (index, label, adjoint/conjugated, hermitian/real, projector,
// moment-matrix index), so comparing operators is one integer compare.
#pragma once
#include <compare>
#include <cstdint>

namespace zerandol {

// The two flavours name the flags differently; the packing is shared:
//   noncommutative: is_adjoint, hermitian, projector
//   commutative:    conjugated, real,      projector
template <class Flavour>
class Operator {
 public:
  static constexpr Operator make(std::uint8_t index, char32_t label, bool adjointed, bool self_adjoint,
                                 bool projector, std::uint8_t moment_matrix_id) {
    return from_key(std::uint64_t{index} << 43 | std::uint64_t{label} << 11 | std::uint64_t{adjointed} << 10 |
                    std::uint64_t{self_adjoint} << 9 | std::uint64_t{projector} << 8 | moment_matrix_id);
  }
  static constexpr Operator from_key(std::uint64_t key) {
    Operator op;
    op.key_ = key;
    return op;
  }

  constexpr std::uint64_t key() const { return key_; }
  constexpr std::uint8_t index() const { return static_cast<std::uint8_t>(key_ >> 43); }
  constexpr char32_t label() const { return static_cast<char32_t>((key_ >> 11) & 0xffffffffu); }
  // The label in the low 32 bits and the index above it, in one shift.
  constexpr std::uint64_t label_and_index() const { return key_ >> 11; }
  // is_adjoint (noncommutative) or conjugated (commutative).
  constexpr bool adjointed() const { return (key_ >> 10) & 1; }
  // hermitian (noncommutative) or real (commutative).
  constexpr bool self_adjoint() const { return (key_ >> 9) & 1; }
  constexpr bool projector() const { return (key_ >> 8) & 1; }
  constexpr std::uint8_t moment_matrix_id() const { return static_cast<std::uint8_t>(key_); }

  // A self-adjoint operator is its own adjoint; any other toggles the
  // adjoint flag and is no projector.
  constexpr Operator adjoint() const {
    if (self_adjoint()) return *this;
    return from_key((key_ ^ (std::uint64_t{1} << 10)) & ~(std::uint64_t{1} << 8));
  }

  friend constexpr bool operator==(Operator, Operator) = default;
  friend constexpr auto operator<=>(Operator a, Operator b) { return a.key_ <=> b.key_; }

 private:
  std::uint64_t key_ = 0;
};

}  // namespace zerandol
