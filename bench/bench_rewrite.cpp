// Greedy rewriting alone: random 12-factor words over the projectors A0..A2,
// B0..B2 of the I3322 Bell scenario under the nine commutation rules
// B_j·A_i -> A_i·B_j, each word rewritten by
//   - the specialised normal form of the minimal hand-written Bell loop
//     (the floor; `normalise` below is copied from that program,
//     floor_fast.cpp, with its 4-bit packed words),
//   - the plain Greedy algorithm (every pass scans the rule list),
//   - the library's Rewriter (for these rules, its shortcut for
//     commutations between ranked groups; other rules take the incremental
//     engine).
// Prints ns per word and the ratios to the floor; checks that all three
// agree on every word. Then times rule sets that never terminate until the
// bound on applications stops them, and the longest terminating case the
// bound must allow (sorting a 255-factor word by commutation rules).
//
// Build and run from the repository root (one line):
//   g++ -O2 -std=c++20 -Icpp bench/bench_rewrite.cpp cpp/core/log.cpp cpp/core/number_text.cpp
//   -o /tmp/bench_rewrite && /tmp/bench_rewrite [words]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

#include "core/rewrite.h"
#include "tests/rewrite_reference.h"

using namespace zerandol;
using NC = NonCommutative;

namespace floor_loop {

// ---- copied from floor_fast.cpp -------------------------------------------
struct W { uint64_t bits; uint8_t len; };
static int MA = 3;

static inline W push(W w, uint8_t op) { w.bits |= uint64_t(op + 1) << (4 * w.len); ++w.len; return w; }
static inline uint8_t at(const W& w, int k) { return uint8_t((w.bits >> (4 * k)) & 15) - 1; }

static inline W normalise(const W& w) {
    W a{0, 0}, b{0, 0};
    for (int k = 0; k < w.len; ++k) {
        uint8_t op = at(w, k);
        W& part = op < MA ? a : b;
        if (part.len && at(part, part.len - 1) == op) continue;
        part = push(part, op);
    }
    W out = a;
    for (int k = 0; k < b.len; ++k) out = push(out, at(b, k));
    return out;
}
// ----------------------------------------------------------------------------

}  // namespace floor_loop

namespace {

// CPU time of this thread: the machine may be shared.
double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'200'000;
  const std::size_t length = 12;

  // Operators 0..2 are A0..A2, 3..5 are B0..B2: hermitian projectors of index 0.
  std::vector<Operator<NC>> ops;
  for (std::uint8_t i = 0; i < 3; ++i) ops.push_back(Operator<NC>::make(i, U'A', false, true, true, 0));
  for (std::uint8_t i = 0; i < 3; ++i) ops.push_back(Operator<NC>::make(i, U'B', false, true, true, 0));
  SubstitutionMap<NC> rules;
  for (int j = 3; j < 6; ++j)
    for (int i = 0; i < 3; ++i)
      rules.emplace(Monomial<NC>{{ops[j].key(), ops[i].key()}, 0}, Monomial<NC>{{ops[i].key(), ops[j].key()}, 0});
  const Rewriter<NC> rewriter(rules, RewritingStrategy::Greedy);

  // Random words with no operator twice in a row, as products build them.
  std::mt19937 rng(12345);
  std::vector<std::uint8_t> words(count * length);
  for (std::size_t w = 0; w < count; ++w)
    for (std::size_t k = 0; k < length; ++k) {
      std::uint8_t o;
      do o = static_cast<std::uint8_t>(rng() % 6);
      while (k > 0 && o == words[w * length + k - 1]);
      words[w * length + k] = o;
    }

  // The floor.
  std::vector<floor_loop::W> floors(count);
  double start = cpu_seconds();
  for (std::size_t w = 0; w < count; ++w) {
    floor_loop::W in{0, 0};
    for (std::size_t k = 0; k < length; ++k) in = floor_loop::push(in, words[w * length + k]);
    floors[w] = floor_loop::normalise(in);
  }
  const double floor_s = cpu_seconds() - start;

  // The library's rewriter, on one reused scratch monomial; results kept
  // for the comparison afterwards.
  std::vector<std::uint64_t> results(count * length);
  std::vector<std::uint8_t> sizes(count);
  Monomial<NC> scratch{{}, 0};
  start = cpu_seconds();
  for (std::size_t w = 0; w < count; ++w) {
    scratch.items.clear();
    for (std::size_t k = 0; k < length; ++k) scratch.items.push_back(ops[words[w * length + k]].key());
    if (!rewriter.rewrite_in_place(scratch)) return 1;
    std::copy(scratch.items.begin(), scratch.items.end(), results.begin() + w * length);
    sizes[w] = static_cast<std::uint8_t>(scratch.items.size());
  }
  const double fast_s = cpu_seconds() - start;
  std::size_t mismatches = 0;
  for (std::size_t w = 0; w < count; ++w) {
    floor_loop::W got{0, 0};
    for (std::size_t k = 0; k < sizes[w]; ++k) {
      std::uint8_t o = 0;
      while (ops[o].key() != results[w * length + k]) ++o;
      got = floor_loop::push(got, o);
    }
    mismatches += got.bits != floors[w].bits || got.len != floors[w].len;
  }

  // The plain algorithm, on a tenth of the words (it is slow).
  const std::size_t plain_count = count / 10;
  start = cpu_seconds();
  for (std::size_t w = 0; w < plain_count; ++w) {
    Monomial<NC> m{{}, 0};
    for (std::size_t k = 0; k < length; ++k) m.items.push_back(ops[words[w * length + k]].key());
    auto r = reference::literal_words(rewriter.rules(), m, kMaxRuleApplications);
    if (!r) return 1;
    mismatches += r->items.size() != sizes[w] || !std::equal(r->items.begin(), r->items.end(), results.begin() + w * length);
  }
  const double plain_s = cpu_seconds() - start;

  const double floor_ns = floor_s * 1e9 / count, fast_ns = fast_s * 1e9 / count;
  const double plain_ns = plain_s * 1e9 / plain_count;
  std::printf("words=%zu length=%zu rules=9\n", count, length);
  std::printf("floor normal form   %8.1f ns/word\n", floor_ns);
  std::printf("plain Greedy        %8.1f ns/word  ratio to floor %6.1f\n", plain_ns, plain_ns / floor_ns);
  std::printf("Rewriter (Greedy)   %8.1f ns/word  ratio to floor %6.1f\n", fast_ns, fast_ns / floor_ns);
  std::printf("disagreements: %zu\n", mismatches);

  // Rule sets that never terminate, on a short and on a 255-factor word
  // (operators that are no projectors, so that nothing collapses).
  const auto a = Operator<NC>::make(0, U'a', false, false, false, 0).key();
  const auto b = Operator<NC>::make(0, U'b', false, false, false, 0).key();
  const SubstitutionMap<NC> swap_back{{Monomial<NC>{{a, b}, 0}, Monomial<NC>{{b, a}, 0}},
                                      {Monomial<NC>{{b, a}, 0}, Monomial<NC>{{a, b}, 0}}};
  const SubstitutionMap<NC> identity_pattern{{Monomial<NC>{{}, 0}, Monomial<NC>{{}, 0}}};
  Monomial<NC> short_word{{b, a, b}, 0}, long_word{{}, 0};
  for (int k = 0; k < 255; ++k) long_word.items.push_back(k % 2 ? a : b);
  auto time_failure = [&](const char* what, const SubstitutionMap<NC>& rules, const Monomial<NC>& m) {
    const Rewriter<NC> looping(rules, RewritingStrategy::Greedy);
    const double t0 = cpu_seconds();
    const bool failed = !looping.rewrite(m).ok();
    std::printf("%-44s %s after %.3f s\n", what, failed ? "fails" : "ENDS", cpu_seconds() - t0);
  };
  time_failure("a.b -> b.a, b.a -> a.b on a 3-factor word", swap_back, short_word);
  time_failure("a.b -> b.a, b.a -> a.b on a 255-factor word", swap_back, long_word);
  time_failure("I -> I on a 255-factor word", identity_pattern, long_word);

  // Sorting 255 factors of 16 operators in descending blocks.
  std::vector<std::uint64_t> letters;
  for (std::uint8_t i = 0; i < 16; ++i) letters.push_back(Operator<NC>::make(i, U'x', false, false, false, 0).key());
  SubstitutionMap<NC> sorting;
  for (std::size_t i = 0; i < 16; ++i)
    for (std::size_t j = i + 1; j < 16; ++j)
      sorting.emplace(Monomial<NC>{{letters[j], letters[i]}, 0}, Monomial<NC>{{letters[i], letters[j]}, 0});
  Monomial<NC> descending{{}, 0};
  for (std::size_t k = 0; k < 255; ++k) descending.items.push_back(letters[15 - k / 16]);
  const Rewriter<NC> sorter(sorting, RewritingStrategy::Greedy);
  const double t0 = cpu_seconds();
  const bool sorted = sorter.rewrite(descending).ok();
  std::printf("%-44s %s after %.3f s\n", "sorting 255 factors (30,720 swaps)", sorted ? "ends" : "FAILS",
              cpu_seconds() - t0);
  return mismatches == 0 && sorted ? 0 : 1;
}
