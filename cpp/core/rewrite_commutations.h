// A shortcut for the commonest rule sets: commutations between ranked
// groups of operators, y·x -> x·y for every x of a lower-ranked group and
// every y of a higher-ranked one, and no other rule (the parties of a Bell
// scenario, B_j·A_i -> A_i·B_j).
//
// Under such rules every rewriting order ends in the same word, so Greedy's
// result is computed directly: factors outside every group stay where they
// are, each run between them is sorted stably by group rank, and equal
// projectors the sort makes adjacent keep one copy. Why: a step swaps one
// adjacent inversion and may join a projector with its equal neighbour at a
// seam; the factors of one group never pass each other, so each group's
// subsequence within a run only loses repeats of equal neighbouring
// projectors, and a word without rule matches is the sorted concatenation
// of those subsequences, with no repeats left. Every step removes at least
// one inversion, so there are at most n(n-1)/2 of them.
//
// That argument needs words without adjacent equal projectors, all factors
// and the word of the rules' moment-matrix index (so that no product can
// fail) and a bound on applications the word cannot reach; any other word
// is left to the general engine, as are all words of any other rule set.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/noncommutative.h"
#include "core/operator_symbols.h"

namespace zerandol {

class GroupCommutations {
 public:
  using Mono = Monomial<NonCommutative>;
  using Rule = std::pair<Mono, Mono>;

  GroupCommutations() = default;
  // Inactive unless `rules` are exactly the commutations between ranked
  // groups of their operators; `symbols` number those operators.
  GroupCommutations(const std::vector<Rule>& rules, const OperatorSymbols& symbols, std::uint32_t max_applications)
      : max_applications_(max_applications) {
    if (rules.empty()) return;
    id_ = rules[0].first.moment_matrix_id;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> moves;  // (y, x) of y·x -> x·y, as symbols
    for (const auto& [pattern, replacement] : rules) {
      if (pattern.items.size() != 2 || replacement.items.size() != 2) return;
      const std::uint64_t y = pattern.items[0], x = pattern.items[1];
      if (x == y || replacement.items[0] != x || replacement.items[1] != y) return;
      if (pattern.moment_matrix_id != id_ || replacement.moment_matrix_id != id_ || index_of(x) != id_ ||
          index_of(y) != id_)
        return;
      moves.emplace_back(symbols.of(y), symbols.of(x));
    }
    std::sort(moves.begin(), moves.end());
    if (std::adjacent_find(moves.begin(), moves.end()) != moves.end()) return;
    // In a ranked partition an operator moves past exactly the operators of
    // all lower groups, so that count is its rank; the rules must then be
    // all pairs of unequal counts, the higher first.
    std::vector<std::uint32_t> passes(symbols.count() + 1, 0);
    for (const auto& [y, x] : moves) ++passes[y];
    for (const auto& [y, x] : moves)
      if (passes[y] <= passes[x]) return;
    std::vector<std::uint32_t> sorted(passes.begin() + 1, passes.end());
    std::sort(sorted.begin(), sorted.end());
    std::size_t pairs = 0;
    for (std::uint32_t count : sorted)
      pairs += static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), count) - sorted.begin());
    if (pairs != moves.size()) return;
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.size() > kMaxGroups) return;
    groups_ = static_cast<std::uint32_t>(sorted.size());
    rank_.assign(symbols.count() + 1, 0);
    for (std::uint32_t s = 1; s <= symbols.count(); ++s)
      rank_[s] = static_cast<std::uint8_t>(
          1 + (std::lower_bound(sorted.begin(), sorted.end(), passes[s]) - sorted.begin()));
  }

  bool active() const { return !rank_.empty(); }

  // Rewrites m to its Greedy normal form and says true, or leaves m as it
  // was and says false when the shortcut does not apply to it.
  bool rewrite(Mono& m, const OperatorSymbols& symbols) const {
    if (rank_.empty()) return false;
    return normal_form(m.items.data(), m.items.size(), m.moment_matrix_id, m, symbols);
  }

  // The normal form of left · right into `out` (neither of them), or false
  // with `out` unspecified: the product and rewrite must be done apart.
  bool rewrite_product(Mono& out, const Mono& left, const Mono& right, const OperatorSymbols& symbols) const {
    const std::uint32_t a = left.items.size(), b = right.items.size();
    if (rank_.empty() || left.moment_matrix_id != id_ || right.moment_matrix_id != id_ ||
        a + b > NonCommutative::kMaxFactors)
      return false;
    // The product's join: a projector meeting itself at the seam.
    const std::uint32_t skip =
        a != 0 && b != 0 && NonCommutative::projector_pair(left.items[a - 1], right.items[0]);
    std::uint64_t word[NonCommutative::kMaxFactors];
    const std::uint64_t* l = left.items.data();
    const std::uint64_t* r = right.items.data() + skip;
    for (std::uint32_t p = 0; p < a; ++p) word[p] = l[p];
    for (std::uint32_t p = 0; p < b - skip; ++p) word[a + p] = r[p];
    return normal_form(word, a + b - skip, id_, out, symbols);
  }

  // The normal form of the adjoint of m into `out` (not m), or false with
  // `out` unspecified.
  bool rewrite_adjoint(Mono& out, const Mono& m, const OperatorSymbols& symbols) const {
    if (rank_.empty()) return false;
    const std::uint32_t n = m.items.size();
    std::uint64_t word[NonCommutative::kMaxFactors];
    for (std::uint32_t p = 0; p < n; ++p)
      word[p] = Operator<NonCommutative>::from_key(m.items[n - 1 - p]).adjoint().key();
    return normal_form(word, n, m.moment_matrix_id, out, symbols);
  }

 private:
  // Ranks are bytes; more groups would take tens of thousands of rules.
  static constexpr std::uint32_t kMaxGroups = 255;

  // The normal form of word[0, n), of index `id`, into `out`, which may
  // hold the word itself; false, with `out` untouched, when the shortcut
  // does not apply.
  bool normal_form(const std::uint64_t* word, std::uint32_t n, std::uint8_t id, Mono& out,
                   const OperatorSymbols& symbols) const {
    if (id != id_ || n * (n - 1) / 2 > max_applications_) return false;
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
    if (!inverted) {
      if (out.items.data() != word) {
        out.items.resize_for_overwrite(n);
        std::copy_n(word, n, out.items.data());
      }
      return true;
    }
    // A counting sort of each run between factors of rank 0 (outside the
    // groups), which stay in place.
    std::uint64_t sorted[NonCommutative::kMaxFactors];
    if (lowest != 0) {
      sort_run(word, rank, 0, n, sorted);
    } else {
      for (std::uint32_t p = 0; p < n;) {
        std::uint32_t end = p;
        while (end < n && rank[end] != 0) ++end;
        if (end == p) sorted[p] = word[p], ++end;
        else sort_run(word, rank, p, end, sorted);
        p = end;
      }
    }
    // Equal projectors the sort made neighbours keep one copy.
    out.items.resize_for_overwrite(n);
    std::uint64_t* keys = out.items.data();
    std::uint32_t kept = 1;
    keys[0] = sorted[0];
    for (std::uint32_t p = 1; p < n; ++p) {
      keys[kept] = sorted[p];
      kept += !NonCommutative::projector_pair(keys[kept - 1], sorted[p]);
    }
    out.items.resize_for_overwrite(kept);
    return true;
  }

  // Factors [begin, end) of nonzero rank into out[begin, end), stably
  // ordered by rank.
  void sort_run(const std::uint64_t* keys, const std::uint8_t* rank, std::uint32_t begin, std::uint32_t end,
                std::uint64_t* out) const {
    std::uint8_t next[kMaxGroups + 1];  // per rank: where its next factor goes
    // A fixed size when it can be: one store instead of a call.
    if (groups_ < 16) std::memset(next, 0, 16);
    else std::memset(next, 0, groups_ + 1);
    for (std::uint32_t p = begin; p < end; ++p) ++next[rank[p]];
    for (std::uint32_t r = 1, at = begin; r <= groups_; ++r) {
      const std::uint32_t count = next[r];
      next[r] = static_cast<std::uint8_t>(at);
      at += count;
    }
    for (std::uint32_t p = begin; p < end; ++p) out[next[rank[p]]++] = keys[p];
  }

  static std::uint8_t index_of(std::uint64_t key) { return Operator<NonCommutative>::from_key(key).moment_matrix_id(); }

  std::vector<std::uint8_t> rank_;  // by symbol, 1 for the lowest group; empty: inactive
  std::uint32_t groups_ = 0;
  std::uint8_t id_ = 0;
  std::uint32_t max_applications_ = 0;
};

}  // namespace zerandol
