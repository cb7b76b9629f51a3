// The last steps shared by the moment-matrix and localising builders: the
// entries, met in whatever order their scan found them, are sorted by key
// and renumbered; then each position is counted into its slice, the slice
// bounds are laid out, and the positions are placed, in (row, column)
// order within every slice.
//
// Slice 2e holds the positions of entry e, slice 2e+1 its adjoint
// positions; a builder names slices by the entries in the order met and
// turns them into sorted ones with `slice`.
#pragma once
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "relax/moment_matrix.h"

namespace zerandol {

template <class F, class C>
class MomentMatrixAssembler {
 public:
  explicit MomentMatrixAssembler(std::size_t size) { parts_.size = size; }

  // The `count` entries in the order met: `less(a, b)` orders two of them
  // by key, `take_key(e)` hands over the key of entry e, `complex[e]` tells
  // whether it has adjoint positions.
  template <class Less, class TakeKey>
  void order_entries(std::uint32_t count, Less&& less, TakeKey&& take_key, const std::vector<std::uint8_t>& complex) {
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), less);
    renumbered_.resize(count);
    parts_.complex.resize(count);
    parts_.keys.reserve(count);
    for (std::uint32_t e = 0; e < count; ++e) {
      renumbered_[order[e]] = e;
      parts_.complex[e] = complex[order[e]];
      parts_.keys.insert(take_key(order[e]));
    }
    parts_.bounds.assign(2 * std::size_t{count} + 1, 0);
  }

  // The sorted entry of the entry met as `met`.
  std::uint32_t entry(std::uint32_t met) const { return renumbered_[met]; }
  bool complex(std::uint32_t entry) const { return parts_.complex[entry] != 0; }

  // First every position is counted into its (sorted) slice ...
  void count(std::size_t slice, std::uint64_t positions = 1) { parts_.bounds[slice + 1] += positions; }

  // ... then the slices are laid out, with a coefficient per position or
  // none (every coefficient 1) ...
  void lay_out(bool with_values) {
    for (std::size_t s = 0; s + 1 < parts_.bounds.size(); ++s) parts_.bounds[s + 1] += parts_.bounds[s];
    cursor_.assign(parts_.bounds.begin(), parts_.bounds.end() - 1);
    parts_.rows.resize(parts_.bounds.back());
    parts_.cols.resize(parts_.bounds.back());
    if (with_values) parts_.data.resize(parts_.bounds.back());
  }

  // ... and the positions placed, each slice's in (row, column) order.
  void place(std::size_t slice, std::size_t row, std::size_t col) {
    const std::uint64_t at = cursor_[slice]++;
    parts_.rows[at] = static_cast<std::uint32_t>(row);
    parts_.cols[at] = static_cast<std::uint32_t>(col);
  }
  void place(std::size_t slice, std::size_t row, std::size_t col, C value) {
    parts_.data[cursor_[slice]] = value;
    place(slice, row, col);
  }

  MomentMatrix<F, C> finish() && { return MomentMatrix<F, C>(std::move(parts_)); }

 private:
  typename MomentMatrix<F, C>::Parts parts_;
  std::vector<std::uint32_t> renumbered_;
  std::vector<std::uint64_t> cursor_;
};

}  // namespace zerandol
