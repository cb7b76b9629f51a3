// Greedy rewriting of noncommutative words. Each step applies the first
// rule of the working list that occurs anywhere in the word, at its
// leftmost occurrence, as (prefix × replacement) × suffix, and starts over
// from the first rule.
//
// Rescanning the whole list after every step is what makes the obvious loop
// slow, so the word keeps, per start position, the first rule of the list
// that matches there; a step changes only the factors between the prefix
// and the surviving suffix, so only the positions whose windows reach into
// that region are matched again, through an index of rules by first
// operator. The step itself runs on a stack buffer; the monomial products
// are called only to word the message of a step that fails.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/interrupt.h"
#include "core/noncommutative.h"
#include "core/result.h"
#include "core/rewrite_guard.h"

namespace zerandol {

class WordRules {
 public:
  using Mono = Monomial<NonCommutative>;
  using Rule = std::pair<Mono, Mono>;

  WordRules() = default;
  WordRules(const std::vector<Rule>& rules, std::uint32_t max_applications) : max_applications_(max_applications) {
    std::vector<std::pair<std::uint64_t, Candidate>> by_first;
    replacements_.reserve(rules.size());
    for (std::uint32_t r = 0; r < rules.size(); ++r) {
      const auto& [pattern, replacement] = rules[r];
      replacements_.push_back({static_cast<std::uint32_t>(keys_.size()), replacement.items.size(),
                               pattern.items.size(), replacement.moment_matrix_id});
      keys_.insert(keys_.end(), replacement.items.begin(), replacement.items.end());
      const std::uint32_t length = pattern.items.size();
      if (length == 0) {
        empty_pattern_ = std::min(empty_pattern_, r);
        continue;
      }
      longest_ = std::max(longest_, length);
      by_first.push_back({pattern.items[0], {length > 1 ? pattern.items[1] : 0, r, length,
                                             static_cast<std::uint32_t>(keys_.size())}});
      keys_.insert(keys_.end(), pattern.items.begin(), pattern.items.end());
    }
    // Within one first operator the candidates stay in list order.
    std::stable_sort(by_first.begin(), by_first.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::uint32_t distinct = 0;
    for (std::size_t i = 0; i < by_first.size(); ++i) distinct += i == 0 || by_first[i].first != by_first[i - 1].first;
    const std::size_t capacity = std::max<std::size_t>(2, std::bit_ceil(std::size_t{2} * distinct));
    slots_.assign(capacity, Slot{});
    shift_ = 64 - std::countr_zero(capacity);
    candidates_.reserve(by_first.size());
    std::size_t open = 0;  // the slot of the current first operator
    for (std::size_t i = 0; i < by_first.size(); ++i) {
      if (i == 0 || by_first[i].first != by_first[i - 1].first) {
        open = slot_of(by_first[i].first);
        while (slots_[open].begin != slots_[open].end) open = (open + 1) & (capacity - 1);
        slots_[open] = {by_first[i].first, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i)};
      }
      candidates_.push_back(by_first[i].second);
      ++slots_[open].end;
    }
  }

  // Rewrites m in place; `rules` is the list this index was built from.
  Status rewrite(Mono& m, const std::vector<Rule>& rules) const {
    std::uint64_t word[kMaxFactors];
    std::uint32_t best[kMaxFactors];  // first matching rule per start position
    std::uint32_t n = m.items.size();
    std::copy(m.items.begin(), m.items.end(), word);
    for (std::uint32_t p = 0; p < n; ++p) best[p] = match_at(word, n, p);
    const std::uint8_t id = m.moment_matrix_id;
    interrupt::Checkpoint checkpoint;
    std::uint32_t applied = 0;
    for (;; ++applied) {
      // An empty pattern occurs at position 0 of every word.
      std::uint32_t rule = empty_pattern_, at = 0;
      for (std::uint32_t p = 0; p < n; ++p)
        if (best[p] < rule) rule = best[p], at = p;
      if (rule == kNoRule) break;
      if (applied == max_applications_) return not_terminating_error(m, applied);
      checkpoint.step();

      const Replacement& rep = replacements_[rule];
      const std::uint64_t* r = keys_.data() + rep.begin;
      const std::uint32_t tail = n - at - rep.pattern_length;
      // The two products' failures and projector joins at the seams.
      std::uint32_t skip_replacement = 0, skip_suffix = 0;
      bool ok;
      if (at == 0 || rep.length == 0) ok = id == rep.moment_matrix_id;
      else ok = seam(word[at - 1], r[0], skip_replacement) && at + rep.length - skip_replacement <= kMaxFactors;
      const std::uint32_t kept = rep.length - skip_replacement;
      if (ok && at + kept != 0 && tail != 0) {
        const std::uint64_t last = kept != 0 ? r[rep.length - 1] : word[at - 1];
        ok = seam(last, word[at + rep.pattern_length], skip_suffix) && at + kept + tail - skip_suffix <= kMaxFactors;
      }
      if (!ok) return product_error(word, n, id, at, rules[rule]);

      const std::uint32_t from = at + rep.pattern_length + skip_suffix, to = at + kept, count = tail - skip_suffix;
      if (from != to) {
        std::memmove(word + to, word + from, count * sizeof word[0]);
        std::memmove(best + to, best + from, count * sizeof best[0]);
      }
      std::copy(r + skip_replacement, r + rep.length, word + at);
      n = to + count;
      // Windows that start in the suffix saw nothing change.
      for (std::uint32_t p = at + 1 >= longest_ ? at + 1 - longest_ : 0; p < to; ++p) best[p] = match_at(word, n, p);
    }
    if (applied != 0) {
      m.items.clear();
      m.items.append(word, word + n);
    }
    return {};
  }

 private:
  static constexpr std::uint32_t kNoRule = ~std::uint32_t{0};
  static constexpr std::uint32_t kMaxFactors = NonCommutative::kMaxFactors;

  // A rule whose pattern starts with a given operator.
  struct Candidate {
    std::uint64_t second;  // the pattern's second operator, if any
    std::uint32_t rule;
    std::uint32_t length;
    std::uint32_t pattern;  // offset of the whole pattern in keys_
  };
  // The candidates [begin, end) of one first operator; begin == end marks a
  // free slot.
  struct Slot {
    std::uint64_t first = 0;
    std::uint32_t begin = 0, end = 0;
  };
  struct Replacement {
    std::uint32_t begin;  // offset in keys_
    std::uint32_t length;
    std::uint32_t pattern_length;
    std::uint8_t moment_matrix_id;
  };

  std::size_t slot_of(std::uint64_t key) const { return (key * 0x9E3779B97F4A7C15ull) >> shift_; }

  // The first rule of the list that matches at p, or kNoRule.
  std::uint32_t match_at(const std::uint64_t* word, std::uint32_t n, std::uint32_t p) const {
    const std::uint64_t first = word[p];
    std::size_t s = slot_of(first);
    while (slots_[s].first != first) {
      if (slots_[s].begin == slots_[s].end) return kNoRule;
      s = (s + 1) & (slots_.size() - 1);
    }
    const std::uint32_t room = n - p;
    for (std::uint32_t c = slots_[s].begin; c < slots_[s].end; ++c) {
      const Candidate& cand = candidates_[c];
      if (cand.length > room) continue;
      if (cand.length == 1) return cand.rule;
      if (word[p + 1] != cand.second) continue;
      if (std::equal(word + p + 2, word + p + cand.length, keys_.data() + cand.pattern + 2)) return cand.rule;
    }
    return kNoRule;
  }

  // The seam checks of the monomial product: parties must agree, and a
  // projector next to itself keeps one copy.
  static bool seam(std::uint64_t left, std::uint64_t right, std::uint32_t& skip) {
    const auto a = Operator<NonCommutative>::from_key(left), b = Operator<NonCommutative>::from_key(right);
    if (a.moment_matrix_id() != b.moment_matrix_id()) return false;
    skip = a == b && a.projector();
    return true;
  }

  // The failing step, done by the monomial products for their message.
  static Error product_error(const std::uint64_t* word, std::uint32_t n, std::uint8_t id, std::uint32_t at,
                             const Rule& rule) {
    Mono prefix{{}, id}, suffix{{}, id};
    prefix.items.append(word, word + at);
    suffix.items.append(word + at + rule.first.items.size(), word + n);
    auto left = NonCommutative::multiply(prefix, rule.second);
    if (!left) return left.take_error();
    auto whole = NonCommutative::multiply(*left, suffix);
    if (!whole) return whole.take_error();
    throw std::logic_error("a rewriting step expected to fail succeeded");
  }

  std::vector<std::uint64_t> keys_;  // replacements and patterns, flat
  std::vector<Replacement> replacements_;
  std::vector<Candidate> candidates_;
  std::vector<Slot> slots_ = std::vector<Slot>(2);
  unsigned shift_ = 63;
  std::uint32_t empty_pattern_ = kNoRule;
  std::uint32_t longest_ = 0;
  std::uint32_t max_applications_ = kMaxRuleApplications;
};

}  // namespace zerandol
