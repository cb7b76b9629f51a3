// A shortcut for the commonest rule sets: commutations between ranked
// groups of operators, y·x -> x·y for every x of a lower-ranked group and
// every y of a higher-ranked one (the parties of a Bell scenario,
// B_j·A_i -> A_i·B_j), together with per-operator powers, x·x -> 1 (an
// involution: ±1 observables, unitaries that square to one) or x·x -> x
// (idempotence), and no other rule. Operators of no commutation rule form
// no group: they commute with nothing.
//
// Under such rules every rewriting order ends in the same word, so Greedy's
// result is computed directly. Why:
// - Every order terminates within n(n-1)/2 + n steps on a word of n
//   factors. Count the pairs of group factors (wherever they stand) whose
//   ranks are inverted: a commutation swaps two neighbours and removes
//   exactly one such pair; a power step removes factors and creates none;
//   the projector join of the monomial product (P·P = P at the seams of a
//   step) only removes factors. So there are at most n(n-1)/2 commutations
//   and n power steps.
// - The rules are locally confluent: their only overlaps are y·x·w (three
//   ranks falling: both orders end in w·x·y), y·x·x and y·y·x (a commutation
//   beside a power of either factor: both orders end in y·x's sorted,
//   reduced form) and x·x·x (a power with itself: both end in x). A pattern
//   occurs once in a rule set, so an operator has at most one power. A
//   projector never gets a power step on the words handled here: two equal
//   projectors only become neighbours at the seam of a step, where the
//   product joins them first.
// - Terminating and locally confluent, every order reaches the one normal
//   form (Newman's lemma), Greedy's order included.
//
// That form is computed by steps that are each a sequence of rule
// applications: each run of group factors between factors outside every
// group is sorted stably by rank (commutations; the factors of one group
// never pass each other), then one pass keeps a stack of the result and
// drops a factor equal to the top (x·x -> x, projectors) or drops both
// (x·x -> 1). A factor outside the groups that cancels joins the two runs
// around it, so the pass is repeated until none does; each repetition makes
// the word shorter. The final word has sorted runs and no equal neighbours
// with a power, so no rule applies to it.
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

// The ranks of symbols 1 .. count (index 0: no symbol) under the moves
// (y, x), each saying y·x -> x·y, when the moves are exactly the pairs of
// ranked groups, higher rank first: 1 for the lowest group, 0 for symbols
// of no move. Empty when they are not (or there are more than 255 groups);
// `groups` is the number of groups.
[[gnu::cold]] inline std::vector<std::uint8_t> rank_groups(std::vector<std::pair<std::uint32_t, std::uint32_t>> moves,
                                                           std::uint32_t count, std::uint32_t& groups) {
  std::sort(moves.begin(), moves.end());
  if (std::adjacent_find(moves.begin(), moves.end()) != moves.end()) return {};
  // In a ranked partition an operator moves past exactly the operators of
  // all lower groups, so that count is its rank; the moves must then be all
  // pairs of group members with unequal counts, the higher first.
  std::vector<std::uint32_t> passes(count + 1, 0);
  std::vector<std::uint8_t> member(count + 1, 0);
  for (const auto& [y, x] : moves) ++passes[y], member[y] = member[x] = 1;
  for (const auto& [y, x] : moves)
    if (y == x || passes[y] <= passes[x]) return {};
  std::vector<std::uint32_t> sorted;
  for (std::uint32_t s = 1; s <= count; ++s)
    if (member[s]) sorted.push_back(passes[s]);
  std::sort(sorted.begin(), sorted.end());
  std::size_t pairs = 0;
  for (std::uint32_t c : sorted)
    pairs += static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), c) - sorted.begin());
  if (pairs != moves.size()) return {};
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  if (sorted.size() > 255) return {};
  groups = static_cast<std::uint32_t>(sorted.size());
  std::vector<std::uint8_t> rank(count + 1, 0);
  for (std::uint32_t s = 1; s <= count; ++s)
    if (member[s])
      rank[s] = static_cast<std::uint8_t>(1 + (std::lower_bound(sorted.begin(), sorted.end(), passes[s]) - sorted.begin()));
  return rank;
}

class GroupCommutations {
 public:
  using Mono = Monomial<NonCommutative>;
  using Rule = std::pair<Mono, Mono>;

  GroupCommutations() = default;
  // Inactive unless `rules` are exactly commutations between ranked groups
  // of their operators and powers of single operators; `symbols` number
  // those operators.
  [[gnu::cold]] GroupCommutations(const std::vector<Rule>& rules, const OperatorSymbols& symbols,
                                  std::uint32_t max_applications)
      : max_applications_(max_applications) {
    if (rules.empty()) return;
    id_ = rules[0].first.moment_matrix_id;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> moves;  // (y, x) of y·x -> x·y, as symbols
    std::vector<std::uint8_t> power(symbols.count() + 1, kNoPower);
    for (const auto& [pattern, replacement] : rules) {
      if (pattern.items.size() != 2 || pattern.moment_matrix_id != id_ || replacement.moment_matrix_id != id_) return;
      const std::uint64_t y = pattern.items[0], x = pattern.items[1];
      if (index_of(x) != id_ || index_of(y) != id_) return;
      const auto& r = replacement.items;
      if (x != y) {
        if (r.size() != 2 || r[0] != x || r[1] != y) return;
        moves.emplace_back(symbols.of(y), symbols.of(x));
        continue;
      }
      const std::uint8_t kind = r.size() == 0 ? kCancels : r.size() == 1 && r[0] == x ? kCollapses : kNoPower;
      std::uint8_t& slot = power[symbols.of(x)];
      if (kind == kNoPower || slot != kNoPower) return;
      slot = kind;
    }
    rank_ = rank_groups(std::move(moves), symbols.count(), groups_);
    if (rank_.empty()) return;
    powers_ = std::any_of(power.begin(), power.end(), [](std::uint8_t k) { return k != kNoPower; });
    power_ = std::move(power);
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
  // Fewer groups than this sort with their counters in one register.
  static constexpr std::uint32_t kPackedRanks = 8;
  // What x·x becomes, per symbol.
  static constexpr std::uint8_t kNoPower = 0, kCancels = 1, kCollapses = 2;

  // The normal form of word[0, n), of index `id`, into `out`, which may
  // hold the word itself; false, with `out` untouched, when the shortcut
  // does not apply.
  // Defined in rewrite_commutations.cpp, once for every library that
  // rewrites.
  bool normal_form(const std::uint64_t* word, std::uint32_t n, std::uint8_t id, Mono& out,
                   const OperatorSymbols& symbols) const;

  // Each run between factors of rank 0 (outside the groups), which stay in
  // place, stably sorted by rank into `out`: a counting sort per run.
  void sort_runs(const std::uint64_t* word, const std::uint8_t* rank, std::uint32_t n, bool one_run,
                 std::uint64_t* out) const {
    if (one_run) return sort_run(word, rank, 0, n, out);
    for (std::uint32_t p = 0; p < n;) {
      std::uint32_t end = p;
      while (end < n && rank[end] != 0) ++end;
      if (end == p) out[p] = word[p], ++end;
      else sort_run(word, rank, p, end, out);
      p = end;
    }
  }

  // Without powers only equal projectors meet: one copy kept, without
  // branches. Returns the length kept.
  static std::uint32_t join_projectors(const std::uint64_t* from, std::uint32_t n, std::uint64_t* keys) {
    std::uint32_t kept = 1;
    keys[0] = from[0];
    for (std::uint32_t p = 1; p < n; ++p) {
      keys[kept] = from[p];
      kept += !NonCommutative::projector_pair(keys[kept - 1], from[p]);
    }
    return kept;
  }

  // One pass with the result as a stack: a factor equal to the top drops
  // (projectors, x·x -> x) or drops the top too (x·x -> 1). Returns the
  // length kept; `joined` tells whether a factor outside the groups
  // cancelled.
  std::uint32_t reduce(const std::uint64_t* from, std::uint32_t n, std::uint64_t* keys, bool& joined,
                       const OperatorSymbols& symbols) const {
    std::uint32_t kept = 0;
    for (std::uint32_t p = 0; p < n; ++p) {
      const std::uint64_t key = from[p];
      if (kept == 0 || keys[kept - 1] != key) {
        keys[kept++] = key;
        continue;
      }
      // Equal neighbours are rare enough for a second lookup.
      const std::uint32_t symbol = symbols.of(key);
      const std::uint8_t power = Operator<NonCommutative>::from_key(key).projector() ? kCollapses : power_[symbol];
      if (power == kNoPower) {
        keys[kept++] = key;
      } else if (power == kCancels) {
        --kept;
        joined |= rank_[symbol] == 0;
      }
    }
    return kept;
  }

  // Factors [begin, end) of nonzero rank into out[begin, end), stably
  // ordered by rank.
  void sort_run(const std::uint64_t* keys, const std::uint8_t* rank, std::uint32_t begin, std::uint32_t end,
                std::uint64_t* out) const {
    if (groups_ < kPackedRanks) return sort_run_packed(keys, rank, begin, end, out);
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

  // sort_run for ranks below 8: the per-rank counters are the bytes of one
  // register. Counters in memory made each factor wait for the store of
  // the one before when both had the same rank, which most neighbours have.
  // Every count and position is below 256 (a word has at most
  // kMaxFactors factors), so no byte carries into the next.
  static void sort_run_packed(const std::uint64_t* keys, const std::uint8_t* rank, std::uint32_t begin,
                              std::uint32_t end, std::uint64_t* out) {
    static_assert(NonCommutative::kMaxFactors < 256);
    constexpr std::uint64_t kBytes = 0x0101010101010101;
    std::uint64_t count = 0;
    for (std::uint32_t p = begin; p < end; ++p) count += std::uint64_t{1} << (8 * rank[p]);
    // Byte r: begin plus the factors of lower ranks (a prefix sum by multiplication).
    std::uint64_t next = ((count * kBytes) << 8) + begin * kBytes;
    for (std::uint32_t p = begin; p < end; ++p) {
      const std::uint32_t shift = 8 * rank[p];
      out[(next >> shift) & 0xff] = keys[p];
      next += std::uint64_t{1} << shift;
    }
  }

  static std::uint8_t index_of(std::uint64_t key) { return Operator<NonCommutative>::from_key(key).moment_matrix_id(); }

  std::vector<std::uint8_t> rank_;   // by symbol, 1 for the lowest group, 0 outside; empty: inactive
  std::vector<std::uint8_t> power_;  // by symbol: kNoPower, kCancels or kCollapses
  std::uint32_t groups_ = 0;
  bool powers_ = false;  // any operator with a power rule
  std::uint8_t id_ = 0;
  std::uint32_t max_applications_ = 0;
};

}  // namespace zerandol
