// Greedy rewriting of noncommutative words. Each step applies the first
// rule of the working list that occurs anywhere in the word, at its
// leftmost occurrence, as (prefix × replacement) × suffix, and starts over
// from the first rule.
//
// Rescanning the whole list after every step is what makes the obvious loop
// slow, so the word keeps, per start position, the first rule of the list
// that matches there, and a step is the smallest of those at its first
// position. A step changes only the factors between the prefix and the
// surviving suffix, so only the positions whose windows reach into that
// region are matched again. Matching runs on small symbols (one per
// operator that occurs in a pattern, 0 for any other) through an index of
// rules by first symbol, or, when no pattern is longer than two factors, a
// table of the first matching rule per pair of symbols. The step itself
// runs on stack buffers; the monomial products are called only to word the
// message of a step that fails. Rule sets that only commute ranked groups
// of operators past each other, with x·x -> 1 or x·x -> x per operator,
// skip all this (rewrite_commutations.h).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/interrupt.h"
#include "core/noncommutative.h"
#include "core/operator_symbols.h"
#include "core/result.h"
#include "core/rewrite_commutations.h"
#include "core/rewrite_guard.h"
#include "core/rewrite_minimum.h"

namespace zerandol {

class WordRules {
 public:
  using Mono = Monomial<NonCommutative>;
  using Rule = std::pair<Mono, Mono>;

  WordRules() = default;
  [[gnu::cold]] WordRules(const std::vector<Rule>& rules, std::uint32_t max_applications)
      : max_applications_(max_applications) {
    std::vector<std::uint64_t> operators;
    for (const auto& rule : rules) operators.insert(operators.end(), rule.first.items.begin(), rule.first.items.end());
    symbols_ = OperatorSymbols(std::move(operators));
    std::vector<std::vector<Candidate>> by_first(symbols_.count() + 1);
    replacements_.reserve(rules.size());
    for (std::uint32_t r = 0; r < rules.size(); ++r) {
      const auto& [pattern, replacement] = rules[r];
      replacements_.push_back({static_cast<std::uint32_t>(replacement_keys_.size()), replacement.items.size(),
                               pattern.items.size(), replacement.moment_matrix_id});
      for (std::uint64_t key : replacement.items) {
        replacement_keys_.push_back(key);
        replacement_symbols_.push_back(symbols_.of(key));
      }
      const std::uint32_t length = pattern.items.size();
      if (length == 0) {
        empty_pattern_ = std::min(empty_pattern_, r);
        continue;
      }
      longest_ = std::max(longest_, length);
      by_first[symbols_.of(pattern.items[0])].push_back({r, length, static_cast<std::uint32_t>(pattern_symbols_.size())});
      for (std::uint64_t key : pattern.items) pattern_symbols_.push_back(symbols_.of(key));
    }
    // Candidates per first symbol, in list order.
    first_.push_back(0);
    for (const auto& list : by_first) {
      candidates_.insert(candidates_.end(), list.begin(), list.end());
      first_.push_back(static_cast<std::uint32_t>(candidates_.size()));
    }
    if (longest_ <= 2 && symbols_.count() <= kMaxPairSymbols) fill_pairs();
    commutations_ = GroupCommutations(rules, symbols_, max_applications);
  }

  // Rewrites m in place; `rules` is the list these were built from.
  Status rewrite(Mono& m, const std::vector<Rule>& rules) const {
    if (commutations_.rewrite(m, symbols_)) return {};
    // Rule numbers fit a byte for all but huge lists; bytes are scanned
    // fastest.
    if (replacements_.size() < 0xff)
      return pairs_.empty() ? run<std::uint8_t, false>(m, rules) : run<std::uint8_t, true>(m, rules);
    return pairs_.empty() ? run<std::uint32_t, false>(m, rules) : run<std::uint32_t, true>(m, rules);
  }

  // The rewritten product or adjoint in one go, when the rules allow it
  // (true); otherwise the caller forms it and calls rewrite.
  bool rewrite_product(Mono& out, const Mono& left, const Mono& right) const {
    return commutations_.rewrite_product(out, left, right, symbols_);
  }
  bool rewrite_adjoint(Mono& out, const Mono& m) const { return commutations_.rewrite_adjoint(out, m, symbols_); }

 private:
  static constexpr std::uint32_t kNoRule = ~std::uint32_t{0};
  static constexpr std::uint32_t kMaxFactors = NonCommutative::kMaxFactors;
  // Up to this many symbols the pair table (kMaxPairSymbols + 1)² stays small.
  static constexpr std::uint32_t kMaxPairSymbols = 64;

  // A rule whose pattern starts with a given symbol.
  struct Candidate {
    std::uint32_t rule;
    std::uint32_t length;
    std::uint32_t pattern;  // offset of its symbols in pattern_symbols_
  };
  struct Replacement {
    std::uint32_t begin;  // offset in replacement_keys_ and replacement_symbols_
    std::uint32_t length;
    std::uint32_t pattern_length;
    std::uint8_t moment_matrix_id;
  };

  // The Greedy loop. Best holds rule numbers (its maximum: none); kPairs
  // says that the pair table decides every match.
  // Defined in rewrite_words.cpp, once for every library that rewrites.
  template <class Best, bool kPairs>
  Status run(Mono& m, const std::vector<Rule>& rules) const;

  // With patterns of one or two factors, the first match at p depends only
  // on the symbols at p and p + 1 (0 past the end).
  void fill_pairs() {
    const std::uint32_t stride = pair_stride_ = symbols_.count() + 1;
    pairs_.assign(std::size_t{stride} * stride, kNoRule);
    for (std::uint32_t first = 1; first <= symbols_.count(); ++first)
      for (std::uint32_t second = 0; second <= symbols_.count(); ++second)
        for (std::uint32_t c = first_[first]; c < first_[first + 1]; ++c)
          if (candidates_[c].length == 1 || pattern_symbols_[candidates_[c].pattern + 1] == second) {
            pairs_[first * stride + second] = candidates_[c].rule;
            break;
          }
  }

  // The first rule of the list that matches at p, or kNoRule.
  template <bool kPairs>
  std::uint32_t match_at(const std::uint32_t* symbols, std::uint32_t n, std::uint32_t p) const {
    if constexpr (kPairs) {
      return pairs_[symbols[p] * pair_stride_ + symbols[p + 1]];
    } else {
      const std::uint32_t room = n - p;
      for (std::uint32_t c = first_[symbols[p]]; c < first_[symbols[p] + 1]; ++c) {
        const Candidate& cand = candidates_[c];
        if (cand.length <= room && std::equal(symbols + p + 1, symbols + p + cand.length,
                                              pattern_symbols_.data() + cand.pattern + 1))
          return cand.rule;
      }
      return kNoRule;
    }
  }

  // The seam check of the monomial product: parties must agree.
  static bool same_party(std::uint64_t left, std::uint64_t right) {
    return Operator<NonCommutative>::from_key(left).moment_matrix_id() ==
           Operator<NonCommutative>::from_key(right).moment_matrix_id();
  }

  // The failing step, done by the monomial products for their message.
  [[gnu::cold]] static Error product_error(const std::uint64_t* keys, std::uint32_t n, std::uint8_t id,
                                           std::uint32_t at, const Rule& rule) {
    Mono prefix{{}, id}, suffix{{}, id};
    prefix.items.append(keys, keys + at);
    suffix.items.append(keys + at + rule.first.items.size(), keys + n);
    auto left = NonCommutative::multiply(prefix, rule.second);
    if (!left) return left.take_error();
    auto whole = NonCommutative::multiply(*left, suffix);
    if (!whole) return whole.take_error();
    throw std::logic_error("a rewriting step expected to fail succeeded");
  }

  OperatorSymbols symbols_;
  std::vector<std::uint64_t> replacement_keys_;
  std::vector<std::uint32_t> replacement_symbols_;
  std::vector<Replacement> replacements_;
  std::vector<std::uint32_t> pattern_symbols_;
  std::vector<Candidate> candidates_;
  std::vector<std::uint32_t> first_;  // candidates_ range per first symbol
  std::vector<std::uint32_t> pairs_;  // (first, second) symbol -> first matching rule
  std::uint32_t pair_stride_ = 0;
  std::uint32_t empty_pattern_ = kNoRule;
  std::uint32_t longest_ = 0;
  std::uint32_t max_applications_ = kMaxRuleApplications;
  GroupCommutations commutations_;
};

}  // namespace zerandol
