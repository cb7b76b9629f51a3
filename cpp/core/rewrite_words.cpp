#include "core/rewrite_words.h"

namespace zerandol {

template <class Best, bool kPairs>
Status WordRules::run(Mono& m, const std::vector<Rule>& rules) const {
  constexpr Best kNone = std::numeric_limits<Best>::max();
  std::uint64_t keys[kMaxFactors];
  std::uint32_t symbols[kMaxFactors + 1];  // symbols[n] == 0 ends the word
  Best best[kMaxFactors];                  // first matching rule per start position
  std::uint32_t n = m.items.size();
  for (std::uint32_t p = 0; p < n; ++p) {
    keys[p] = m.items[p];
    symbols[p] = symbols_.of(keys[p]);
  }
  symbols[n] = 0;
  for (std::uint32_t p = 0; p < n; ++p) best[p] = static_cast<Best>(match_at<kPairs>(symbols, n, p));
  // Members the loop reads, kept in registers across its calls.
  const Replacement* replacements = replacements_.data();
  const std::uint64_t* replacement_keys = replacement_keys_.data();
  const std::uint32_t* replacement_symbols = replacement_symbols_.data();
  const std::uint32_t empty_pattern = empty_pattern_, reach = longest_ == 0 ? 0 : longest_ - 1;
  const std::uint8_t id = m.moment_matrix_id;
  interrupt::Checkpoint checkpoint;
  std::uint32_t applied = 0;
  for (;; ++applied) {
    // The smallest rule, at its first position; an empty pattern occurs
    // at position 0 of every word.
    auto [smallest, at] = first_minimum(best, n);
    std::uint32_t rule = smallest == kNone ? kNoRule : static_cast<std::uint32_t>(smallest);
    if (empty_pattern < rule) rule = empty_pattern, at = 0;
    else if (rule == kNoRule) break;
    if (applied == max_applications_) return not_terminating_error(m, applied);
    checkpoint.step();

    // The two products' failures and projector joins at the seams,
    // computed without branches: joins are common, failures rare. A
    // step that cannot make the word longer than the limit needs no
    // length checks.
    const Replacement rep = replacements[rule];
    const std::uint64_t* r = replacement_keys + rep.begin;
    const std::uint32_t tail = n - at - rep.pattern_length;
    const bool short_enough = n + rep.length <= kMaxFactors + rep.pattern_length;
    const bool inner_left = at != 0 && rep.length != 0;
    const std::uint64_t left = at == 0 ? 0 : keys[at - 1];
    const std::uint32_t skip_replacement = inner_left && NonCommutative::projector_pair(left, r[0]);
    bool ok = inner_left ? same_party(left, r[0]) : id == rep.moment_matrix_id;
    const std::uint32_t kept = rep.length - skip_replacement;
    const bool inner_right = at + kept != 0 && tail != 0;
    const std::uint64_t last = kept != 0 ? r[rep.length - 1] : left;
    const std::uint64_t right = tail == 0 ? 0 : keys[at + rep.pattern_length];
    const std::uint32_t skip_suffix = inner_right && NonCommutative::projector_pair(last, right);
    ok = ok && (!inner_right || same_party(last, right));
    if (!ok || !short_enough) {
      ok = ok && at + rep.length - skip_replacement <= kMaxFactors &&
           at + kept + tail - skip_suffix <= kMaxFactors;
      if (!ok) return product_error(keys, n, id, at, rules[rule]);
    }

    // A joined first factor equals the one before it, so the whole
    // replacement is written from there.
    const std::uint32_t from = at + rep.pattern_length + skip_suffix, to = at + kept, count = tail - skip_suffix;
    if (from != to) {
      std::memmove(keys + to, keys + from, count * sizeof keys[0]);
      std::memmove(symbols + to, symbols + from, count * sizeof symbols[0]);
      std::memmove(best + to, best + from, count * sizeof best[0]);
      n = to + count;
      symbols[n] = 0;
    }
    const std::uint32_t* s = replacement_symbols + rep.begin;
    for (std::uint32_t k = 0; k < rep.length; ++k) {
      keys[at - skip_replacement + k] = r[k];
      symbols[at - skip_replacement + k] = s[k];
    }
    // Windows that start in the suffix saw nothing change.
    for (std::uint32_t p = at >= reach ? at - reach : 0; p < to; ++p)
      best[p] = static_cast<Best>(match_at<kPairs>(symbols, n, p));
  }
  if (applied != 0) {
    m.items.clear();
    m.items.append(keys, keys + n);
  }
  return {};
}

template Status WordRules::run<std::uint8_t, false>(Mono&, const std::vector<Rule>&) const;
template Status WordRules::run<std::uint8_t, true>(Mono&, const std::vector<Rule>&) const;
template Status WordRules::run<std::uint32_t, false>(Mono&, const std::vector<Rule>&) const;
template Status WordRules::run<std::uint32_t, true>(Mono&, const std::vector<Rule>&) const;

}  // namespace zerandol
