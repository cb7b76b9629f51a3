// Localising matrices as the builder makes them: the truncated generating
// set, coefficients that add up at one position (zero sums kept), the
// conjugate at the mirrored position, adjoint positions of complex
// moments, and the error for a moment the moment matrix lacks.
#include <string>
#include <vector>

#include "relax/sdp_relaxation.h"
#include "tests/helpers.h"
#include "tests/relax_build_helpers.h"
#include "tests/relax_helpers.h"

using namespace test;
using zerandol::SubstitutionMap;

namespace {

using NC = NonCommutative;

const auto x = op<NC>('x', 0, 0, {.self_adjoint = true});
const auto y = op<NC>('y', 0, 0, {.self_adjoint = true});
const auto a = op<NC>('a', 0);

// x·y - y·x: both terms are the moment of x·y in a real relaxation and add
// to 0 at (0, 0), which stays; a complex one keeps y·x's in the adjoint
// positions.
TEST_CASE(terms_of_one_moment_add_up) {
  auto real_problem = problem<NC, double>(1, {x, y});
  real_problem.operator_equalities = {poly<NC, double>({{word({x, y}), 1.0}, {word({y, x}), -1.0}})};
  const auto real = relax(std::move(real_problem));
  const auto& local = real.localising_moment_matrices_equalities.at(0).at(0);
  CHECK_EQ(local.size(), 1u);
  CHECK_EQ(keys_of(local), std::vector<std::string>{"x(0)y(0)"});
  CHECK_CELLS(local.positions(0), {{0, 0, 0.0}});

  auto complex_problem = problem<NC, Complex>(1, {x, y});
  complex_problem.operator_equalities = {poly<NC, Complex>({{word({x, y}), Complex(1)}, {word({y, x}), Complex(-1)}})};
  const auto complex = relax(std::move(complex_problem));
  const auto& clocal = complex.localising_moment_matrices_equalities.at(0).at(0);
  CHECK(clocal.has_adjoint_positions(0));
  CHECK_CELLS(clocal.positions(0), {{0, 0, Complex(1)}});
  CHECK_CELLS(clocal.adjoint_positions(0), {{0, 0, Complex(-1)}});
}

// (1+2i)·x + 3 at level 2: l = 1, so h = [I, x, y]. Each product lands at
// (i, j) and its conjugate at (j, i): in the same map for a real moment
// (x·x), in the adjoint positions for a complex one (x·y).
TEST_CASE(mirror_gets_the_conjugate) {
  const Complex c(1, 2);
  auto p = problem<NC, Complex>(2, {x, y});
  p.operator_inequalities = {poly<NC, Complex>({{mono(x), c}, {identity<NC>(), Complex(3)}})};
  const auto r = relax(std::move(p));
  const auto& local = r.localising_moment_matrices_inequalities.at(0).at(0);
  CHECK_EQ(local.size(), 3u);
  const auto xx = entry_of(local, word({x, x}));
  CHECK(!local.has_adjoint_positions(xx));
  CHECK_CELLS(local.positions(xx), {{0, 1, c}, {1, 0, std::conj(c)}, {1, 1, Complex(3)}});
  const auto xy = entry_of(local, word({x, y}));
  CHECK(local.has_adjoint_positions(xy));
  CHECK_CELLS(local.positions(xy), {{0, 2, c}, {1, 2, Complex(3)}});
  CHECK_CELLS(local.adjoint_positions(xy), {{2, 0, std::conj(c)}, {2, 1, Complex(3)}});
  CHECK_CELLS(local.positions(entry_of(local, identity<NC>())), {{0, 0, Complex(3)}});
}

// a + a† at level 1 (l = 0): one position, once in each map of a's entry.
TEST_CASE(moment_and_adjoint_at_one_position) {
  auto p = problem<NC, Complex>(1, {a});
  p.operator_equalities = {poly<NC, Complex>({{mono(a), Complex(1)}, {mono(a.adjoint()), Complex(1)}})};
  const auto r = relax(std::move(p));
  const auto& local = r.localising_moment_matrices_equalities.at(0).at(0);
  CHECK_EQ(keys_of(local), std::vector<std::string>{"a(0)"});
  CHECK_CELLS(local.positions(0), {{0, 0, Complex(1)}});
  CHECK_CELLS(local.adjoint_positions(0), {{0, 0, Complex(1)}});
}

// Levels of 128 and more do not wrap: with x⁴ = I the levels 0..3 hold I,
// x, x², x³, and a constant constraint at level 128 or 130 sees all four.
TEST_CASE(high_levels_use_every_level_set) {
  SubstitutionMap<NC> rules{{word({x, x, x, x}), identity<NC>()}};
  for (std::uint8_t level : {std::uint8_t{128}, std::uint8_t{130}, std::uint8_t{255}}) {
    auto p = problem<NC, double>(level, {x});
    p.substitutions = rules;
    p.operator_inequalities = {poly<NC, double>({{identity<NC>(), 2.0}}), poly<NC, double>({{mono(x), 1.0}})};
    const auto r = relax(std::move(p));
    CHECK_EQ(r.generating_sets.at(0).size(), 4u);
    for (const auto& local : r.localising_moment_matrices_inequalities.at(0)) CHECK_EQ(local.size(), 4u);
  }
}

TEST_CASE(moment_outside_the_moment_matrix) {
  auto p = problem<NC, double>(1, {x, y});
  p.operator_equalities = {poly<NC, double>({{word({x, x, x}), 1.0}})};
  CHECK_STATUS(relax_error(std::move(p)), "Couldn't find the monomial x(0)x(0)x(0) in the moment matrix index.");
}

}  // namespace
