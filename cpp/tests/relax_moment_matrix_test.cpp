// The moment-matrix record as the builder fills it: which of a monomial and
// its adjoint names a shared entry, where the mirrored positions go in real
// and complex matrices, entry and triplet order, and the two lookups
// (locate, the builder's view of an entry, and get_canonical).
#include <string>
#include <vector>

#include "core/rewrite.h"
#include "relax/moment_matrix_builder.h"
#include "tests/helpers.h"
#include "tests/relax_helpers.h"

using namespace test;
using zerandol::build_moment_matrix;
using zerandol::MomentMatrix;
using zerandol::Rewriter;
using zerandol::RewritingStrategy;

namespace {

using NC = NonCommutative;
using CM = Commutative;

const auto a = op<NC>('a', 0);
const auto a_dagger = a.adjoint();
const auto x = op<NC>('x', 0, 0, {.self_adjoint = true});
const auto y = op<NC>('y', 0, 0, {.self_adjoint = true});

const Rewriter<NC> kPlain({}, RewritingStrategy::Greedy);

template <class C>
MomentMatrix<NC, C> build(const std::vector<Monomial<NC>>& generating_set, const Rewriter<NC>& rewriter = kPlain) {
  auto mm = build_moment_matrix<NC, C>(generating_set, rewriter);
  CHECK_OK(mm);
  return mm ? std::move(*mm) : MomentMatrix<NC, C>{};
}

// Two hermitian variables at level 1: x·y and y·x share the entry of x·y,
// met first at (1, 2).
TEST_CASE(hermitian_pair_real_and_complex) {
  const std::vector<Monomial<NC>> g{identity<NC>(), mono(x), mono(y)};
  const auto real = build<double>(g);
  CHECK_EQ(real.size(), 3u);
  CHECK_EQ(keys_of(real), std::vector<std::string>{"I_0", "x(0)", "x(0)x(0)", "x(0)y(0)", "y(0)", "y(0)y(0)"});
  CHECK_CELLS(real.positions(entry_of(real, identity<NC>())), {{0, 0, 1.0}});
  CHECK_CELLS(real.positions(entry_of(real, mono(x))), {{0, 1, 1.0}, {1, 0, 1.0}});
  CHECK_CELLS(real.positions(entry_of(real, mono(y))), {{0, 2, 1.0}, {2, 0, 1.0}});
  CHECK_CELLS(real.positions(entry_of(real, word({x, y}))), {{1, 2, 1.0}, {2, 1, 1.0}});
  CHECK_CELLS(real.positions(entry_of(real, word({x, x}))), {{1, 1, 1.0}});
  for (std::uint32_t e = 0; e < real.entry_count(); ++e) CHECK(!real.has_adjoint_positions(e));
  CHECK_EQ(real.position_count(), 9u);

  const auto complex = build<Complex>(g);
  CHECK_EQ(keys_of(complex), keys_of(real));
  const auto xy = entry_of(complex, word({x, y}));
  CHECK(complex.has_adjoint_positions(xy));
  CHECK_CELLS(complex.positions(xy), {{1, 2, Complex(1)}});
  CHECK_CELLS(complex.adjoint_positions(xy), {{2, 1, Complex(1)}});
  // x·x equals its rewritten adjoint: a real moment even here.
  CHECK(!complex.has_adjoint_positions(entry_of(complex, word({x, x}))));
  CHECK(!complex.find(word({y, x})));
}

// A non-hermitian a with its adjoint in the generating set: the scan meets
// a at (0, 1) first, so a† at (0, 2) is found as its adjoint; the upper
// position then holds a†'s moment (adjoint positions) and its mirror a's.
TEST_CASE(adjoint_in_generating_set) {
  const std::vector<Monomial<NC>> g{identity<NC>(), mono(a), mono(a_dagger)};
  const auto complex = build<Complex>(g);
  CHECK_EQ(keys_of(complex), std::vector<std::string>{"I_0", "a(0)", "a(0)a(0)^\u2020", "a(0)^\u2020a(0)",
                                                      "a(0)^\u2020a(0)^\u2020"});
  const auto ea = entry_of(complex, mono(a));
  CHECK_CELLS(complex.positions(ea), {{0, 1, Complex(1)}, {2, 0, Complex(1)}});
  CHECK_CELLS(complex.adjoint_positions(ea), {{0, 2, Complex(1)}, {1, 0, Complex(1)}});
  // a†·a† is met first, at (1, 2); a·a never becomes a key.
  const auto eaa = entry_of(complex, word({a_dagger, a_dagger}));
  CHECK_CELLS(complex.positions(eaa), {{1, 2, Complex(1)}});
  CHECK_CELLS(complex.adjoint_positions(eaa), {{2, 1, Complex(1)}});
  CHECK(!complex.has_adjoint_positions(entry_of(complex, word({a_dagger, a}))));

  const auto real = build<double>(g);
  CHECK_CELLS(real.positions(entry_of(real, mono(a))), {{0, 1, 1.0}, {0, 2, 1.0}, {1, 0, 1.0}, {2, 0, 1.0}});
  CHECK_EQ(real.position_count(), 9u);
}

// On the diagonal a complex entry gets the position in both maps, a real
// entry once. Here adjoint(b)·b = b†·b rewrites to a·b, whose rewritten
// adjoint b†·a† differs: a complex moment first met on the diagonal.
TEST_CASE(diagonal_positions) {
  const auto b = op<NC>('b', 0);
  const Rewriter<NC> skew({{word({b.adjoint(), b}), word({a, b})}}, RewritingStrategy::Greedy);
  const auto skewed = build<Complex>({identity<NC>(), mono(b)}, skew);
  const auto ab = entry_of(skewed, word({a, b}));
  CHECK(skewed.has_adjoint_positions(ab));
  CHECK_CELLS(skewed.positions(ab), {{1, 1, Complex(1)}});
  CHECK_CELLS(skewed.adjoint_positions(ab), {{1, 1, Complex(1)}});
  const auto real = build<double>({identity<NC>(), mono(b)}, skew);
  CHECK_CELLS(real.positions(entry_of(real, word({a, b}))), {{1, 1, 1.0}});
}

TEST_CASE(locate_and_get_canonical) {
  const auto mm = build<Complex>({identity<NC>(), mono(a), mono(a_dagger)});
  const auto ea = entry_of(mm, mono(a));

  auto direct = mm.locate(mono(a), kPlain);
  CHECK(direct.ok() && direct->has_value());
  if (direct && *direct) {
    CHECK_EQ((*direct)->entry, ea);
    CHECK(!(*direct)->found_as_adjoint);
    CHECK(!(*direct)->own_moment_in_adjoint_positions());
  }
  auto through_adjoint = mm.locate(mono(a_dagger), kPlain);
  CHECK(through_adjoint.ok() && through_adjoint->has_value());
  if (through_adjoint && *through_adjoint) {
    CHECK_EQ((*through_adjoint)->entry, ea);
    CHECK((*through_adjoint)->own_moment_in_adjoint_positions());
  }
  auto absent = mm.locate(word({a, a, a}), kPlain);
  CHECK(absent.ok() && !absent->has_value());

  auto canonical = mm.get_canonical(word({a, a}), kPlain);
  CHECK_OK(canonical);
  if (canonical) {
    CHECK(canonical->monomial == word({a_dagger, a_dagger}));
    CHECK(canonical->found_as_adjoint);
    CHECK(!canonical->real);
  }
  // A key is returned as it is even when it is its own adjoint.
  auto identity_key = mm.get_canonical(identity<NC>(), kPlain);
  CHECK_OK(identity_key);
  if (identity_key) CHECK(!identity_key->found_as_adjoint && identity_key->real);
  CHECK_STATUS(mm.get_canonical(word({a, a, a}), kPlain),
              "Couldn't find monomial a(0)a(0)a(0) or its adjoint in the moment matrix.");
}

// Keys are looked up unchanged, so a rewriter that fails on everything
// only matters for monomials that are not keys; then its error is passed on.
TEST_CASE(lookup_rewriting_error) {
  const auto u = op<CM>('u', 0);
  const auto v1 = op<CM>('v', 0, 1);
  const Rewriter<CM> broken({{mono(u), mono(v1)}}, RewritingStrategy::Greedy);
  auto mm = build_moment_matrix<CM, Complex>({identity<CM>(), mono(u)}, Rewriter<CM>({}, RewritingStrategy::Greedy));
  CHECK_OK(mm);
  if (!mm) return;
  CHECK_OK(mm->get_canonical(mono(u), broken));
  const std::string message = "Cannot substitute monomial u_(0) with moment matrix index 0 to monomial v_(0) with "
                              "moment matrix index 1.";
  CHECK_STATUS(mm->get_canonical(powers({{u, 3}}), broken), message);
  CHECK_STATUS(mm->locate(powers({{u, 3}}), broken), message);
}

TEST_CASE(product_failure_ends_the_build) {
  const auto b1 = op<NC>('b', 0, 1);
  CHECK_STATUS((build_moment_matrix<NC, double>({identity<NC>(), mono(a), mono(b1)}, kPlain)),
               "Cannot multiply monomials from different parties: 0 and 1");
}

}  // namespace
