// Scaled rewriting: its general loop against the plain engine on random
// rule sets and words (a scaled rule that never matches forces the general
// loop, so rule order, leftmost matches, joins, failures and the bound must
// all agree), and coefficients that stay exact.
#include <random>
#include <string>
#include <vector>

#include "core/rewrite.h"
#include "core/rewrite_scaled.h"
#include "tests/helpers.h"

using namespace test;
using zerandol::RewritingStrategy;
using zerandol::Rewriter;
using zerandol::ScaledRewriter;
using zerandol::ScaledSubstitutionMap;
using zerandol::ScaledSum;
using zerandol::SubstitutionMap;

namespace {

using NC = NonCommutative;

template <class F>
std::vector<Operator<F>> alphabet() {
  return {op<F>('a', 0), op<F>('b', 0), op<F>('c', 0, 0, {.projector = true}), op<F>('d', 0, 0, {.self_adjoint = true})};
}

template <class F>
Monomial<F> random_monomial(std::mt19937& rng, const std::vector<Operator<F>>& letters, unsigned longest) {
  Monomial<F> m = identity<F>();
  const unsigned length = rng() % (longest + 1);
  for (unsigned k = 0; k < length; ++k) m = *F::multiply(m, mono(letters[rng() % letters.size()]));
  return m;
}

// The plain rules, and the same as scaled rules with one more that no word
// matches (its operator is not in the alphabet).
template <class F>
std::pair<SubstitutionMap<F>, ScaledSubstitutionMap<F>> random_rules(std::mt19937& rng) {
  const auto letters = alphabet<F>();
  SubstitutionMap<F> plain;
  const unsigned count = 1 + rng() % 5;
  while (plain.size() < count) {
    Monomial<F> pattern = random_monomial(rng, letters, 3);
    if (pattern.is_identity()) continue;
    plain.insert_or_assign(pattern, random_monomial(rng, letters, 2));
  }
  ScaledSubstitutionMap<F> scaled;
  for (const auto& [pattern, value] : plain) scaled[pattern] = {{Complex{1.0, 0.0}, value}};
  const Monomial<F> never = mono(op<F>('w', 9));
  scaled[never] = {{Complex{2.0, 0.0}, never}};
  return {plain, scaled};
}

template <class F>
void agree_with_the_plain_engine(unsigned seed) {
  std::mt19937 rng(seed);
  const auto letters = alphabet<F>();
  unsigned compared = 0, failed = 0;
  for (int set = 0; set < 300; ++set) {
    auto [plain_map, scaled_map] = random_rules<F>(rng);
    const Rewriter<F> plain(plain_map, RewritingStrategy::Greedy, 200);
    const ScaledRewriter<F> scaled(scaled_map, RewritingStrategy::Greedy, 200);
    CHECK(!scaled.plain());
    for (int w = 0; w < 20; ++w) {
      const Monomial<F> m = random_monomial(rng, letters, 8);
      auto expected = plain.rewrite(m);
      ScaledSum<F> got;
      const auto status = scaled.rewrite(m, got);
      CHECK_EQ(static_cast<bool>(status), static_cast<bool>(expected));
      if (!status || !expected) {
        if (!status && !expected) CHECK_EQ(status.error(), expected.error());
        ++failed;
        continue;
      }
      CHECK_EQ(got.size(), std::size_t{1});
      if (got.size() == 1) {
        CHECK(got[0].word == *expected);
        CHECK(got[0].coefficient == Complex(1.0, 0.0));
      }
      ++compared;
    }
  }
  CHECK(compared > 3000);
  CHECK(failed > 10);
}

TEST_CASE(scaled_loop_agrees_with_the_plain_engine_on_words) { agree_with_the_plain_engine<NC>(4242); }

TEST_CASE(scaled_loop_agrees_with_the_plain_engine_on_powers) { agree_with_the_plain_engine<Commutative>(977); }

// X Y -> i Z and its cyclic and reversed products, squares 1: a word of
// 3k factors X Y Z is i^k exactly.
TEST_CASE(pauli_phases_are_exact) {
  const auto X = op<NC>('X', 0, 0, {.self_adjoint = true}), Y = op<NC>('Y', 0, 0, {.self_adjoint = true}),
             Z = op<NC>('Z', 0, 0, {.self_adjoint = true});
  const Complex i{0.0, 1.0};
  ScaledSubstitutionMap<NC> rules;
  const Monomial<NC> one = identity<NC>();
  for (auto p : {X, Y, Z}) rules[word({p, p})] = {{Complex{1.0, 0.0}, one}};
  rules[word({X, Y})] = {{i, mono(Z)}};
  rules[word({Y, X})] = {{-i, mono(Z)}};
  rules[word({Y, Z})] = {{i, mono(X)}};
  rules[word({Z, Y})] = {{-i, mono(X)}};
  rules[word({Z, X})] = {{i, mono(Y)}};
  rules[word({X, Z})] = {{-i, mono(Y)}};
  const ScaledRewriter<NC> rewriter(rules, RewritingStrategy::Greedy);
  Complex expected{1.0, 0.0};
  Monomial<NC> m = one;
  for (int k = 1; k <= 30; ++k) {
    m = *NC::multiply(*NC::multiply(*NC::multiply(m, mono(X)), mono(Y)), mono(Z));
    expected = zerandol::times(expected, i);
    ScaledSum<NC> got;
    CHECK(static_cast<bool>(rewriter.rewrite(m, got)));
    CHECK_EQ(got.size(), std::size_t{1});
    CHECK(got[0].word == one);
    CHECK(got[0].coefficient == expected);
  }
}

}  // namespace
