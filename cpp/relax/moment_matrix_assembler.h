// The last steps shared by the moment-matrix and localising builders: the
// entries, met in whatever order their scan found them, are sorted by key
// and renumbered; then each position is counted into its slice, the slice
// bounds are laid out, and the positions are placed, in (row, column)
// order within every slice.
//
// Slice 2e holds the positions of entry e, slice 2e+1 its adjoint
// positions; a builder names slices by the entries in the order met and
// turns them into sorted ones with `entry`. Coefficients are the caller's:
// the assembler is compiled once per flavour.
#pragma once
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "core/function_ref.h"
#include "core/monomial.h"
#include "relax/moment_matrix.h"

namespace zerandol {

// The entries ordered by `keys`, distinct numbers: the order of their
// positions in `keys` when these are sorted.
inline std::vector<std::uint32_t> ascending_order(const std::vector<std::uint32_t>& keys) {
  std::vector<std::uint32_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
  return order;
}

template <class F>
class MomentMatrixAssembler {
 public:
  explicit MomentMatrixAssembler(std::size_t size) { layout_.size = size; }

  // The entries in the order met: `order` lists them in ascending order of
  // their keys, `take_key(e)` hands over the key of entry e, `complex[e]`
  // tells whether it has adjoint positions.
  void order_entries(const std::vector<std::uint32_t>& order, FunctionRef<Monomial<F>(std::uint32_t)> take_key,
                     const std::vector<std::uint8_t>& complex) {
    const auto count = static_cast<std::uint32_t>(order.size());
    renumbered_.resize(count);
    layout_.complex.resize(count);
    layout_.keys.reserve(count);
    for (std::uint32_t e = 0; e < count; ++e) {
      renumbered_[order[e]] = e;
      layout_.complex[e] = complex[order[e]];
      layout_.keys.insert(take_key(order[e]));
    }
    layout_.bounds.assign(2 * std::size_t{count} + 1, 0);
  }

  // The sorted entry of the entry met as `met`.
  std::uint32_t entry(std::uint32_t met) const { return renumbered_[met]; }
  bool complex(std::uint32_t entry) const { return layout_.complex[entry] != 0; }

  // First every position is counted into its (sorted) slice ...
  void count(std::size_t slice, std::uint64_t positions = 1) { layout_.bounds[slice + 1] += positions; }

  // ... then the slices are laid out; the number of positions is returned ...
  std::uint64_t lay_out() {
    for (std::size_t s = 0; s + 1 < layout_.bounds.size(); ++s) layout_.bounds[s + 1] += layout_.bounds[s];
    cursor_.assign(layout_.bounds.begin(), layout_.bounds.end() - 1);
    layout_.rows.resize(layout_.bounds.back());
    layout_.cols.resize(layout_.bounds.back());
    return layout_.bounds.back();
  }

  // ... and the positions placed, each slice's in (row, column) order; the
  // place taken is returned, for the caller's coefficient.
  std::uint64_t place(std::size_t slice, std::size_t row, std::size_t col) {
    const std::uint64_t at = cursor_[slice]++;
    layout_.rows[at] = static_cast<std::uint32_t>(row);
    layout_.cols[at] = static_cast<std::uint32_t>(col);
    return at;
  }

  MomentMatrixLayout<F> finish() && { return std::move(layout_); }

 private:
  MomentMatrixLayout<F> layout_;
  std::vector<std::uint32_t> renumbered_;
  std::vector<std::uint64_t> cursor_;
};

}  // namespace zerandol
