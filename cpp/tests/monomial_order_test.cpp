// The total order of operators and monomials, which fixes every sorted
// output: words (or exponent maps) first, then the moment-matrix index;
// operators by index, label, adjoint, self-adjoint and projector flags, then
// moment-matrix index.
#include <algorithm>
#include <compare>
#include <string>
#include <vector>

#include "tests/helpers.h"

using namespace test;

namespace {

using NC = NonCommutative;
using CM = Commutative;

// Each value must come strictly before the next, equality must agree with
// the order, and sorting must restore the sequence.
template <class T>
void check_strictly_ascending(const std::vector<T>& values, const char* what) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (std::size_t j = 0; j < values.size(); ++j) {
      const auto order = values[i] <=> values[j];
      const bool ordered = i < j ? order < 0 : i > j ? order > 0 : order == 0;
      if (!ordered)
        check::report(__FILE__, __LINE__,
                      std::string(what) + ": positions " + std::to_string(i) + " and " + std::to_string(j) +
                          " are out of order");
      if ((values[i] == values[j]) != (i == j))
        check::report(__FILE__, __LINE__,
                      std::string(what) + ": equality of positions " + std::to_string(i) + " and " +
                          std::to_string(j) + " disagrees with the order");
    }
  }
  std::vector<T> sorted(values.rbegin(), values.rend());
  std::sort(sorted.begin(), sorted.end());
  CHECK(sorted == values);
}

const OperatorSpec kAdjoint{.adjointed = true};
const OperatorSpec kSelfAdjoint{.self_adjoint = true};
const OperatorSpec kProjector{.projector = true};
const OperatorSpec kAll{.adjointed = true, .self_adjoint = true, .projector = true};

}  // namespace

TEST_CASE(noncommutative_operator_order) {
  check_strictly_ascending<Operator<NC>>(
      {
          op<NC>('B', 0),
          op<NC>('B', 0, 7),                // the index of the moment matrix decides last
          op<NC>('B', 0, 0, kSelfAdjoint),  // hermitian after plain
          op<NC>('B', 0, 0, kProjector),    // projector after hermitian
          op<NC>('B', 0, 0, kAdjoint),      // the adjoint flag decides before hermitian
          op<NC>('Z', 0),                   // labels by code point
          op<NC>('a', 0),
          op<NC>(U'\u0141', 0),
          op<NC>(U'\uFFFD', 0),
          op<NC>(U'\U0001F600', 0),  // beyond 16 bits
          op<NC>(U'\U0010FFFF', 0, 255, kAll),
          op<NC>('A', 1),  // the index decides first: B(0) before A(1)
          op<NC>('A', 255),
          op<NC>(U'\U0010FFFF', 255, 255, kAll),
      },
      "noncommutative operators");
}

TEST_CASE(noncommutative_monomial_order) {
  const auto a0 = op<NC>('A', 0), a1 = op<NC>('A', 1), b0 = op<NC>('B', 0);
  check_strictly_ascending<Monomial<NC>>(
      {
          identity<NC>(0),
          identity<NC>(1),  // identities by index, and before every word
          word({a0}),
          word({a0, a0}),  // a prefix comes first
          word({a0, a1}),
          word({op<NC>('A', 0, 2)}),
          word({a0.adjoint()}),
          word({b0}),
          word({a1}),  // not by degree: A(0)A(1) came long before A(1)
          word({a1, b0, a0}),
      },
      "noncommutative monomials");
}

TEST_CASE(commutative_operator_order) {
  check_strictly_ascending<Operator<CM>>(
      {
          op<CM>('x', 0),
          op<CM>('x', 0, 1),
          op<CM>('x', 0, 0, kSelfAdjoint),  // real after plain
          op<CM>('x', 0, 0, kProjector),
          op<CM>('x', 0, 0, kAdjoint),  // conjugated decides before real
          op<CM>('y', 0),
          op<CM>('x', 1),  // y_(0) before x_(1): index before label
      },
      "commutative operators");
}

TEST_CASE(commutative_monomial_order) {
  const auto x0 = op<CM>('x', 0), x1 = op<CM>('x', 1), y0 = op<CM>('y', 0);
  check_strictly_ascending<Monomial<CM>>(
      {
          identity<CM>(0),
          identity<CM>(1),
          powers({{x0, 1}}),
          powers({{x0, 1}, {x1, 1}}),
          powers({{x0, 2}}),  // pairs compare by operator, then exponent
          powers({{x0, 2}, {x1, 1}}),
          powers({{x0, 3}}),
          powers({{x0, 255}}),  // the largest exponent does not reach the next operator
          powers({{x0.adjoint(), 1}}),
          powers({{y0, 1}}),
          powers({{x1, 1}}),
          powers({{op<CM>('x', 1, 3), 1}}),
      },
      "commutative monomials");
}

TEST_CASE(commutative_results_are_kept_in_order) {
  const auto x0 = op<CM>('x', 0), y0 = op<CM>('y', 0), x1 = op<CM>('x', 1);
  auto forward = CM::multiply(x1, y0);
  auto backward = CM::multiply(y0, x1);
  CHECK(forward.ok() && backward.ok());
  if (forward.ok() && backward.ok()) {
    CHECK(*forward == *backward);
    CHECK(*forward == powers({{y0, 1}, {x1, 1}}));
  }
  // Conjugation moves operators after their plain siblings: re-sorted.
  const auto m = powers({{x0, 1}, {x0.adjoint(), 2}});
  const auto adjoint = CM::adjoint(m);
  CHECK(adjoint == powers({{x0, 2}, {x0.adjoint(), 1}}));
  CHECK(std::is_sorted(adjoint.items.begin(), adjoint.items.end()));
}
