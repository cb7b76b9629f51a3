/*
 * Fixes the grid's shape and places each factor's monomials in it; the strides come from the
 * constructor and the run's choice of slicing, both of which place_factors reads.
 */
#include "core/product/packed_dense.h"

namespace zerandol::packed {

DenseGrid::DenseGrid(const Layout& layout) : layout_(layout) {
  std::size_t stride = 1;
  // Strides are built from the last variable backwards, so it varies fastest: with radices {4, 5},
  // the strides are {5, 1} and x^1 y^2 sits at cell 7.
  for (unsigned i = layout.count; i-- > 0;) {
    stride_[i] = stride;
    radix_[i] = layout.max_left[i] + layout.max_right[i] + 1;
    stride *= radix_[i];
  }
}

auto DenseGrid::place(const CompactMonomial<Commutative>& m) const -> Placed {
  Placed placed{0, 0};
  for (std::uint64_t item : m.items()) {
    const unsigned i = layout_.variable(item), e = Commutative::entry_exponent(item);
    if (sliced_ && i == 0) placed.top = e;
    else placed.at += e * stride_[i];
  }
  return placed;
}

void DenseGrid::place_factors(const Monomials& p, const Monomials& q) {
  left_.reserve(p.count);
  for (std::size_t i = 0; i < p.count; ++i) left_.push_back(place(p[i]));
  const unsigned groups = (sliced_ ? layout_.max_right[0] : 0) + 1;
  group_start_.assign(groups + 1, 0);
  std::vector<Placed> placed(q.count);
  for (std::size_t j = 0; j < placed.size(); ++j) {
    placed[j] = place(q[j]);
    // Counting at top + 1 makes the prefix sums below give each group's first index in
    // group_start_.
    ++group_start_[placed[j].top + 1];
  }
  for (unsigned g = 1; g <= groups; ++g) group_start_[g] += group_start_[g - 1];
  right_.resize(placed.size());
  right_term_.resize(placed.size());
  // Filling in term order keeps each group's terms in their original order.
  std::vector<std::size_t> next(group_start_.begin(), group_start_.end() - 1);
  for (std::size_t j = 0; j < placed.size(); ++j) {
    const std::size_t k = next[placed[j].top]++;
    right_[k] = placed[j].at;
    right_term_[k] = j;
  }
}

}  // namespace zerandol::packed
