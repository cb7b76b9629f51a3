#include "core/rewrite_commutations.h"

#include <algorithm>

namespace zerandol {

bool GroupCommutations::normal_form(const std::uint64_t* word, std::uint32_t n, std::uint8_t id, Mono& out,
                                    const OperatorSymbols& symbols) const {
  const std::uint64_t steps = std::uint64_t{n} * (n - (n != 0)) / 2 + (powers_ ? n : 0);
  if (id != id_ || steps > max_applications_) return false;
  // Ranks and checks in one pass without early exits: words mostly pass.
  const std::uint8_t* rank_of = rank_.data();
  std::uint8_t rank[NonCommutative::kMaxFactors];
  std::uint64_t previous = 0;  // joins nothing
  std::uint32_t previous_rank = 0, foreign = 0, inverted = 0, lowest = kMaxGroups;
  for (std::uint32_t p = 0; p < n; ++p) {
    const std::uint64_t key = word[p];
    const std::uint32_t r = rank[p] = rank_of[symbols.of(key)];
    foreign |= (index_of(key) != id_) | NonCommutative::projector_pair(previous, key);
    inverted |= (r != 0) & (previous_rank > r);
    lowest = std::min(lowest, r);
    previous = key, previous_rank = r;
  }
  if (foreign) return false;
  out.moment_matrix_id = id;
  if (!inverted && !powers_) {
    if (out.items.data() != word) {
      out.items.resize_for_overwrite(n);
      std::copy_n(word, n, out.items.data());
    }
    return true;
  }
  std::uint64_t sorted[NonCommutative::kMaxFactors], again[NonCommutative::kMaxFactors];
  const std::uint64_t* from = word;
  for (;;) {
    if (inverted) {
      sort_runs(from, rank, n, lowest != 0, sorted);
      from = sorted;
    }
    // The reducing pass writes at or before where it reads, so `from`
    // may be out's own buffer.
    out.items.resize_for_overwrite(n);
    bool joined = false;
    n = powers_ ? reduce(from, n, out.items.data(), joined, symbols) : join_projectors(from, n, out.items.data());
    out.items.resize_for_overwrite(n);
    if (!joined) return true;
    // A factor outside the groups cancelled and joined two runs: again,
    // on the shorter word.
    from = std::copy_n(out.items.data(), n, again) - n;
    inverted = 0, lowest = kMaxGroups;
    for (std::uint32_t p = 0, previous_rank = 0; p < n; ++p) {
      const std::uint32_t r = rank[p] = rank_of[symbols.of(again[p])];
      inverted |= (r != 0) & (previous_rank > r);
      lowest = std::min(lowest, r);
      previous_rank = r;
    }
  }
}

}  // namespace zerandol
