// Commutative products on packed exponent words against the general term by
// term product, on seeded random factors: same monomials in the same
// order, coefficients equal bit for bit (signs of zeros included), over
// the dense grid whole and in slices, both hash word widths and key sorts,
// projectors, conjugate pairs, cancelling and non-associative sums, zero
// and underflowing coefficients, degrees at the limit, and powers, whose
// every square and product takes the packed path when it can.
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>

#include "core/product/multiply.h"
#include "tests/helpers.h"

using namespace test;

namespace {

using CM = Commutative;
using Op = Operator<CM>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct Case {
  const char* name;
  std::vector<Op> variables;
  unsigned max_exponent;   // per variable
  unsigned max_degree;     // per monomial
  std::size_t terms;       // at most, per factor
  std::vector<double> values;  // coefficients (complex parts) drawn from these
};

std::vector<Op> plain(char32_t label, unsigned n, OperatorSpec spec = {}) {
  std::vector<Op> out;
  for (unsigned i = 0; i < n; ++i) out.push_back(op<CM>(label, static_cast<std::uint8_t>(i), 0, spec));
  return out;
}

std::vector<Op> joined(std::vector<std::vector<Op>> groups) {
  std::vector<Op> out;
  for (auto& g : groups) out.insert(out.end(), g.begin(), g.end());
  return out;
}

const std::vector<double> kIntegers{1, -1, 2, -2, 3, 0.5};
const std::vector<double> kCancelling{1, -1};
const std::vector<double> kAwkward{1, -1, 0.0, -0.0, 1e16, -1e16, 1e-170, -1e-200, 3, kNaN, kInf, -kInf};

std::vector<Case> cases() {
  const OperatorSpec real{false, true, false}, projector{false, true, true}, conjugated{true, false, false};
  const auto x4 = plain('x', 4);
  // x_i and its conjugate are different variables.
  const auto pairs = joined({plain('z', 3), plain('z', 3, conjugated)});
  return {
      {"dense, 4 variables", x4, 5, 12, 60, kIntegers},
      {"dense, cancelling", plain('x', 2), 3, 6, 12, kCancelling},
      {"dense, awkward coefficients", x4, 3, 12, 40, kAwkward},
      // Grids of 21^4 cells, beyond the cache: folded a slice at a time.
      {"dense, sliced grid", x4, 10, 40, 700, kIntegers},
      {"dense, sliced grid, awkward coefficients", x4, 10, 40, 700, kAwkward},
      {"dense, sliced grid, more cells than term products", x4, 10, 40, 250, kAwkward},
      {"hash, projectors in both", joined({plain('P', 3, projector), plain('x', 2)}), 3, 6, 40, kIntegers},
      {"hash, projectors, cancelling", joined({plain('P', 3, projector), plain('x', 1)}), 2, 4, 20, kCancelling},
      {"hash, projectors, awkward", joined({plain('P', 4, projector), plain('r', 2, real)}), 2, 5, 30, kAwkward},
      {"64-bit words, 10 variables", plain('x', 10), 2, 3, 80, kIntegers},
      {"64-bit words, conjugate pairs", pairs, 3, 5, 60, kAwkward},
      {"64-bit words, thousands of monomials", plain('x', 6), 8, 16, 150, kAwkward},
      {"128-bit words, 20 variables", plain('y', 20), 6, 20, 60, kIntegers},
      {"128-bit words, cancelling", plain('y', 14), 9, 30, 40, kCancelling},
      {"degree at the limit", plain('x', 3), 127, 127, 20, kIntegers},
      {"above 32 variables: general path", plain('w', 40), 1, 2, 60, kIntegers},
  };
}

double draw_value(std::mt19937_64& rng, const std::vector<double>& values) {
  return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(rng)];
}
void draw(std::mt19937_64& rng, const std::vector<double>& values, double& c) { c = draw_value(rng, values); }
void draw(std::mt19937_64& rng, const std::vector<double>& values, Complex& c) {
  c = Complex{draw_value(rng, values), draw_value(rng, values)};
}

template <class C>
Polynomial<CM, C> random_factor(std::mt19937_64& rng, const Case& k) {
  std::map<Monomial<CM>, C> terms;
  std::uniform_int_distribution<std::size_t> count(1, k.terms), which(0, k.variables.size() - 1);
  std::uniform_int_distribution<unsigned> exponent(1, k.max_exponent);
  const std::size_t n = count(rng);
  for (std::size_t t = 0; t < n; ++t) {
    std::map<Op, unsigned> powers_of;
    unsigned degree = 0;
    for (int tries = 0; tries < 4; ++tries) {
      const Op o = k.variables[which(rng)];
      const unsigned e = o.projector() ? 1 : std::min(exponent(rng), k.max_degree - degree);
      if (e == 0 || powers_of.count(o)) continue;
      powers_of[o] = e;
      degree += e;
    }
    Monomial<CM> m;
    for (auto [o, e] : powers_of) m.items.push_back(CM::entry(o, e));
    draw(rng, k.values, terms[m]);
  }
  Polynomial<CM, C> p;
  for (auto& [m, c] : terms) p.terms.emplace_back(m, c);
  return p;
}

// The packed paths add as the general one does but in code of their own,
// so NaNs match only as NaNs (NaNs::Any).
template <class C>
Result<Polynomial<CM, C>> general_power(const Polynomial<CM, C>& p, std::uint8_t k) {
  return zerandol::fallible_exponentiation_by_squaring(
      p, Polynomial<CM, C>::single(Monomial<CM>::identity(0), C{1}), k,
      [](const auto& a, const auto& b) { return zerandol::multiply_term_by_term(a, b); });
}

template <class C>
void check_case(const Case& k) {
  std::mt19937_64 rng(20240);
  int packed = 0;
  for (int round = 0; round < 40; ++round) {
    const auto p = random_factor<C>(rng, k), q = random_factor<C>(rng, k);
    const auto expected = zerandol::multiply_term_by_term(p, q);
    CHECK_OK(expected);
    if (!expected.ok()) continue;
    if (auto fast = zerandol::packed::multiply(p, q)) {
      ++packed;
      if (!identical(*fast, *expected, NaNs::Any))
        check::report(__FILE__, __LINE__, std::string("packed product differs: ") + k.name + "\n" +
                                              describe_polynomial(*fast) + "\n" + describe_polynomial(*expected));
    }
    const auto product = zerandol::multiply(p, q);
    if (!identical(*product, *expected, NaNs::Any))
      check::report(__FILE__, __LINE__, std::string("product differs: ") + k.name);
  }
  const bool general = std::string(k.name).find("general path") != std::string::npos;
  if (!general && packed == 0) check::report(__FILE__, __LINE__, std::string("packed path never taken: ") + k.name);
}

}  // namespace

TEST_CASE(packed_products_equal_general_products_bit_for_bit) {
  for (const auto& k : cases()) {
    check_case<double>(k);
    check_case<Complex>(k);
  }
}

TEST_CASE(packed_powers_equal_general_powers_bit_for_bit) {
  std::mt19937_64 rng(7);
  for (const auto& k : cases()) {
    if (k.max_degree > 20) continue;
    Case small = k;
    small.terms = 6;
    small.max_degree = 2;
    for (int round = 0; round < 5; ++round) {
      const auto p = random_factor<double>(rng, small);
      const auto c = random_factor<Complex>(rng, small);
      for (std::uint8_t e : {2, 3, 5, 8}) {
        if (!identical(*zerandol::power(p, e), *general_power(p, e), NaNs::Any))
          check::report(__FILE__, __LINE__, std::string("real power differs: ") + k.name);
        if (!identical(*zerandol::power(c, e), *general_power(c, e), NaNs::Any))
          check::report(__FILE__, __LINE__, std::string("complex power differs: ") + k.name);
      }
    }
  }
}

// Past degree 254 the general path runs, so the first failing term product
// reports its degree exactly as before.
TEST_CASE(products_past_the_packed_degree_keep_their_results_and_errors) {
  const Op x = op<CM>('x', 0), y = op<CM>('x', 1);
  using P = Polynomial<CM, double>;
  const P p = poly<CM, double>({{powers({{x, 127}}), 1.0}, {powers({{x, 100}, {y, 28}}), 2.0}, {identity<CM>(), 1.0}});
  for (unsigned extra : {127u, 128u}) {
    const P q = poly<CM, double>({{identity<CM>(), 3.0}, {powers({{y, 1}}), 1.0}, {powers({{x, extra}}), -1.0}});
    CHECK(!zerandol::packed::multiply(p, q).has_value());
    const auto product = zerandol::multiply(p, q), expected = zerandol::multiply_term_by_term(p, q);
    if (expected.ok()) CHECK(identical(*product, *expected, NaNs::Any));
    else CHECK_ERROR(product, expected.error());
  }
  const P q = poly<CM, double>({{identity<CM>(), 3.0}, {powers({{x, 120}}), 1.0}, {powers({{x, 129}}), -1.0}});
  const auto product = zerandol::multiply(p, q);
  CHECK_ERROR(product, "Cannot build a monomial of degree 257: exponents and degrees of commutative "
                                         "monomials are at most 255.");
}
