// TermAccumulator with the records taking over after a handful of distinct
// monomials, against add_term on every term product in turn: same
// monomials in the same order, coefficients equal bit for bit (signs of
// zeros, NaN). Covers folding across the switch (sums the table started),
// cancelling and re-inserted entries, a heap monomial arriving while
// recording (the table takes over again), keys past 64 bits (folded in
// the table at the end) and products that collide too much to switch.
// Also records that outgrow their first room, and the short keys themselves: both ways of making them agree, they
// order as the monomials do and expand back to them.
#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/helpers.h"

using namespace test;

namespace {

using NC = NonCommutative;
using CM = Commutative;


const double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::vector<double> kValues{1, -1, 2, 0.5, 0.0, -0.0, 1e16, -1e16, 3, 0.1, -0.3};

double draw(std::mt19937_64& rng, const std::vector<double>& values) { return values[rng() % values.size()]; }
Complex draw_complex(std::mt19937_64& rng, const std::vector<double>& values) {
  return {draw(rng, values), draw(rng, values)};
}

// Noncommutative words of `length` factors over `labels` x `indices`.
Monomial<NC> random_word(std::mt19937_64& rng, unsigned labels, unsigned indices, unsigned length) {
  Monomial<NC> m{{}, 0};
  for (unsigned k = 0; k < length; ++k)
    m.items.push_back(op<NC>(U'A' + static_cast<char32_t>(rng() % labels), static_cast<std::uint8_t>(rng() % indices)).key());
  return m;
}

Monomial<CM> random_powers(std::mt19937_64& rng, unsigned variables, unsigned count) {
  std::vector<std::pair<Operator<CM>, unsigned>> entries;
  std::vector<unsigned> used;
  while (entries.size() < count) {
    const auto v = static_cast<unsigned>(rng() % variables);
    if (std::find(used.begin(), used.end(), v) != used.end()) continue;
    used.push_back(v);
    entries.push_back({op<CM>('x', static_cast<std::uint8_t>(v)), static_cast<unsigned>(1 + rng() % 3)});
  }
  if (entries.empty()) return identity<CM>();
  return powers(entries);
}

// Folds `products` both ways (records from the 8th distinct monomial on).
template <class F, class C>
void check_folds(const std::vector<std::pair<Monomial<F>, C>>& products) {
  Polynomial<F, C> expected;
  for (const auto& [m, c] : products) zerandol::add_term(expected, m, c);
  zerandol::TermAccumulator<F, C> acc(products.size(), 8);
  for (const auto& [m, c] : products) acc.add(zerandol::CompactMonomial<F>(m), c);
  const auto got = std::move(acc).finish();
  CHECK(identical(got, expected));
}

// A sequence of `n` products: mostly new monomials at first (so the
// records take over), then draws from everything seen (collisions, sums
// that cancel and come back).
template <class F, class C, class Monomials, class Coefficients>
std::vector<std::pair<Monomial<F>, C>> sequence(std::size_t n, Monomials&& monomial, Coefficients&& coefficient,
                                                std::mt19937_64& rng) {
  std::vector<std::pair<Monomial<F>, C>> out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i < n / 4 || rng() % 3 == 0) out.emplace_back(monomial(i), coefficient());
    else out.emplace_back(out[rng() % out.size()].first, coefficient());
  }
  return out;
}

}  // namespace

TEST_CASE(records_fold_words_like_add_term) {
  for (unsigned seed = 0; seed < 4; ++seed) {
    std::mt19937_64 rng(seed);
    // Up to 4 factors over 3 labels: inline, keys well under 64 bits.
    auto words = [&](std::size_t) { return random_word(rng, 3, 4, static_cast<unsigned>(rng() % 5)); };
    check_folds(sequence<NC, double>(600, words, [&] { return draw(rng, kValues); }, rng));
    check_folds(sequence<NC, Complex>(600, words, [&] { return draw_complex(rng, kValues); }, rng));
  }
}

TEST_CASE(records_fold_commutative_monomials_like_add_term) {
  for (unsigned seed = 0; seed < 4; ++seed) {
    std::mt19937_64 rng(seed);
    auto monomials = [&](std::size_t) { return random_powers(rng, 200, static_cast<unsigned>(rng() % 5)); };
    check_folds(sequence<CM, double>(800, monomials, [&] { return draw(rng, kValues); }, rng));
    check_folds(sequence<CM, Complex>(800, monomials, [&] { return draw_complex(rng, kValues); }, rng));
  }
}

TEST_CASE(records_fold_nan_and_cancelling_sums_in_order) {
  std::mt19937_64 rng(7);
  // Two values that cancel, on few monomials: entries vanish and return.
  const std::vector<double> values{1, -1, 1e16, -1e16, kNaN};
  auto words = [&](std::size_t i) { return random_word(rng, 2, 2, i < 40 ? 4 : static_cast<unsigned>(rng() % 3)); };
  check_folds(sequence<NC, double>(1000, words, [&] { return draw(rng, values); }, rng));
}

TEST_CASE(heap_monomial_while_recording_hands_back_to_the_table) {
  for (unsigned seed = 0; seed < 3; ++seed) {
    std::mt19937_64 rng(seed);
    // Words of 6 factors do not fit inline; they come only after the switch.
    auto words = [&](std::size_t i) {
      return random_word(rng, 3, 3, i < 100 ? 3 : static_cast<unsigned>(rng() % 7));
    };
    check_folds(sequence<NC, double>(700, words, [&] { return draw(rng, kValues); }, rng));
  }
}

TEST_CASE(keys_past_64_bits_fold_in_the_table_at_the_end) {
  std::mt19937_64 rng(3);
  // Five factors over many labels and indices differ in far more than 64 bits.
  auto words = [&](std::size_t) { return random_word(rng, 26, 200, 5); };
  check_folds(sequence<NC, double>(500, words, [&] { return draw(rng, kValues); }, rng));
}

TEST_CASE(colliding_products_keep_the_table) {
  std::mt19937_64 rng(5);
  // Ten monomials in all, each seen many times.
  std::vector<Monomial<NC>> few;
  for (unsigned i = 0; i < 10; ++i) few.push_back(random_word(rng, 3, 2, 3));
  std::vector<std::pair<Monomial<NC>, double>> products;
  for (unsigned i = 0; i < 2000; ++i) products.emplace_back(few[rng() % few.size()], draw(rng, kValues));
  check_folds(products);
}

TEST_CASE(short_keys_order_and_expand_like_the_monomials) {
  std::mt19937_64 rng(11);
  for (unsigned round = 0; round < 20; ++round) {
    std::vector<zerandol::CompactMonomial<CM>> monomials;
    const auto variables = static_cast<unsigned>(2 + rng() % 250);
    for (unsigned i = 0; i < 300; ++i)
      monomials.emplace_back(random_powers(rng, variables, static_cast<unsigned>(rng() % std::min(5u, variables + 1))));
    std::array<std::uint64_t, 3> reference, differ{0, 0, 0};
    std::copy(monomials[0].words(), monomials[0].words() + 3, reference.begin());
    for (const auto& m : monomials)
      for (int k = 0; k < 3; ++k) differ[k] |= m.words()[k] ^ reference[k];
    zerandol::KeyPlan plan;
    if (!plan.plan(differ, reference)) continue;
    for (std::size_t i = 0; i < monomials.size(); ++i) {
      const std::uint64_t key = plan.compress(monomials[i].words());
      CHECK_EQ(key, plan.compress_by_fields(monomials[i].words()));
      CHECK(plan.bits() == 64 || key >> plan.bits() == 0);
      CHECK(zerandol::CompactMonomial<CM>::from_words(plan.expand(key)) == monomials[i]);
      CHECK(zerandol::CompactMonomial<CM>::from_words(plan.expand_by_fields(key)) == monomials[i]);
      const auto& other = monomials[(i + 1) % monomials.size()];
      CHECK_EQ(key < plan.compress(other.words()), monomials[i] < other);
    }
  }
}

TEST_CASE(records_grow_past_their_first_room) {
  // Over a million products (past the first mapping, so the records move
  // to a larger one) against the table alone.
  std::mt19937_64 rng(13);
  std::vector<zerandol::CompactMonomial<CM>> pool;
  for (unsigned i = 0; i < 1u << 20; ++i) pool.emplace_back(random_powers(rng, 200, 4));
  std::vector<double> coefficients;
  for (unsigned i = 0; i < 1200000; ++i) coefficients.push_back(draw(rng, kValues));
  auto fold = [&](std::size_t records_from) {
    zerandol::TermAccumulator<CM, double> acc(coefficients.size(), records_from);
    for (std::size_t i = 0; i < coefficients.size(); ++i) {
      auto m = pool[(i * 2654435761u) % pool.size()];
      acc.add(std::move(m), coefficients[i]);
    }
    return std::move(acc).finish();
  };
  const auto sorted = fold(8);
  const auto hashed = fold(~std::size_t{0});
  CHECK(sorted.terms.size() > 500000);
  CHECK(identical(sorted, hashed));
}
