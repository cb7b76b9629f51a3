// The plain Greedy algorithm for rules whose values are scaled sums, step
// by step as it reads: each term takes the first rule of the working list
// (pattern order, stable-sorted by the largest degree of the value minus the
// pattern's) that occurs in its word, at the leftmost occurrence, and
// becomes coefficient · value_k · (prefix × word_k × suffix) for each term
// of the value; finished terms with equal words are summed. Slow, but
// obviously right: the closed forms are held against it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/coefficient.h"
#include "core/noncommutative.h"
#include "core/result.h"
#include "core/rewrite_closed_form.h"
#include "core/rewrite_guard.h"

namespace zerandol::reference {

using ScaledRules = std::vector<ScaledRule<NonCommutative>>;

inline ScaledRules working_list(ScaledRules rules) {
  std::sort(rules.begin(), rules.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto key = [](const ScaledRule<NonCommutative>& r) {
    int degree = 0;
    for (const auto& term : r.second) degree = std::max<int>(degree, term.word.items.size());
    return degree - static_cast<int>(r.first.items.size());
  };
  std::stable_sort(rules.begin(), rules.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  return rules;
}

// The normal form of m as terms sorted by word, zero sums dropped.
inline Result<std::vector<ScaledWord<NonCommutative>>> literal_scaled(const ScaledRules& list,
                                                                      const Monomial<NonCommutative>& m,
                                                                      std::uint32_t bound) {
  using NC = NonCommutative;
  std::vector<ScaledWord<NC>> pending{{Complex{1.0, 0.0}, m}}, done;
  std::uint32_t applied = 0;
  while (!pending.empty()) {
    ScaledWord<NC> term = std::move(pending.back());
    pending.pop_back();
    const ScaledRule<NC>* rule = nullptr;
    std::uint32_t at = 0;
    const std::uint32_t n = term.word.items.size();
    for (const auto& r : list) {
      const std::uint32_t k = r.first.items.size();
      for (std::uint32_t i = 0; k <= n && i + k <= n && rule == nullptr; ++i)
        if (std::equal(r.first.items.begin(), r.first.items.end(), term.word.items.begin() + i)) rule = &r, at = i;
      if (rule != nullptr) break;
    }
    if (rule == nullptr) {
      done.push_back(std::move(term));
      continue;
    }
    if (applied == bound) return not_terminating_error(m, applied);
    ++applied;
    for (auto v = rule->second.rbegin(); v != rule->second.rend(); ++v) {
      Monomial<NC> prefix{{}, term.word.moment_matrix_id}, suffix{{}, term.word.moment_matrix_id};
      prefix.items.append(term.word.items.begin(), term.word.items.begin() + at);
      suffix.items.append(term.word.items.begin() + at + rule->first.items.size(), term.word.items.end());
      auto left = NC::multiply(prefix, v->word);
      if (!left) return left.take_error();
      auto whole = NC::multiply(*left, suffix);
      if (!whole) return whole.take_error();
      pending.push_back({times(term.coefficient, v->coefficient), std::move(*whole)});
    }
  }
  std::stable_sort(done.begin(), done.end(), [](const auto& a, const auto& b) { return a.word < b.word; });
  std::vector<ScaledWord<NC>> out;
  for (std::size_t k = 0; k < done.size();) {
    Complex total = done[k].coefficient;
    std::size_t end = k + 1;
    for (; end < done.size() && done[end].word == done[k].word; ++end) total += done[end].coefficient;
    if (!is_zero(total)) out.push_back({total, done[k].word});
    k = end;
  }
  return out;
}

}  // namespace zerandol::reference
