// The relaxation builder end to end: its log records in order, its errors
// in the order the steps run, the grouping of constraints by index and
// the default normalisations.
#include <algorithm>
#include <string>
#include <vector>

#include "relax/sdp_relaxation.h"
#include "tests/helpers.h"
#include "tests/relax_build_helpers.h"
#include "tests/relax_helpers.h"

using namespace test;
using zerandol::log::Level;

namespace {

using NC = NonCommutative;

// Each helper here is op<NC>(label, index, moment-matrix id, flags). x and y are self-adjoint, so
// their adjoints print without a dagger. b1 sits on moment-matrix id 1, which creates a second
// moment matrix wherever it is used.
const auto x = op<NC>('x', 0, 0, {.self_adjoint = true});
const auto y = op<NC>('y', 0, 0, {.self_adjoint = true});
const auto a = op<NC>('a', 0);
const auto b1 = op<NC>('b', 0, 1);

// Keeps only the level and message of a log record. The defaulted equality lets whole sequences be
// compared with == and searched with std::find.
struct Line {
  Level level;
  std::string message;
  friend bool operator==(const Line&, const Line&) = default;
};

// Keeps, in emission order, only the records of the relaxation target, so records from any other
// target cannot disturb the exact sequence compared below.
std::vector<Line> relaxation_records() {
  std::vector<Line> out;
  for (const auto& r : log_records().records)
    if (r.target == zerandol::log::kRelaxationTarget) out.push_back({r.level, r.message});
  return out;
}

// Writes one indented line per record, with the level as its integer value, so a failed comparison
// prints the full actual sequence.
std::string describe_lines(const std::vector<Line>& lines) {
  std::string out;
  for (const auto& l : lines) out += "\n    " + std::to_string(static_cast<int>(l.level)) + " " + l.message;
  return out;
}

// Variables a (listed twice) and x, one operator equality of degree 2 (so
// localising level 0), level 1.
TEST_CASE(log_sequence) {
  // Variable a is listed twice. The log below has an "Adding" record for each listing, yet the
  // level-1 indexing set ends up with only a(0), a(0)^† and x(0).
  auto p = problem<NC, double>(1, {a, x, a});
  p.objective = poly<NC, double>({{mono(x), 1.0}});
  // The equality x·x has degree 2, which at level 1 leaves a localising level of 0. The only entry
  // of its localizing matrix is therefore I_0 * x(0)x(0) * I_0, as the two Trace lines near the
  // end show.
  p.operator_equalities = {poly<NC, double>({{word({x, x}), 1.0}})};
  relax(std::move(p));
  const std::vector<Line> expected{
      {Level::Trace, "Creating moment matrix with identifier 0 and adding a(0) and its adjoint a(0)^\u2020 to the variables set."},
      {Level::Trace, "Adding x(0) to the variables set."},
      {Level::Trace, "Adding the adjoint x(0) to the variable set."},
      {Level::Trace, "Adding a(0) to the variables set."},
      {Level::Trace, "Adding the adjoint a(0)^\u2020 to the variable set."},
      {Level::Debug, "Partitioning operator equalities constraints."},
      {Level::Debug, "Partitioning operator inequalities constraints."},
      {Level::Debug, "Setting default normalization constraint for the moment matrix at index 0."},
      {Level::Debug, "Rewriting objective."},
      {Level::Debug, "Checking if objective is hermitian."},
      {Level::Debug, "Generating indexing set for moment matrix identifier 0."},
      {Level::Debug, "Generating monomials of length 1."},
      // In operator order: a(0), a(0)^†, x(0).
      {Level::Trace, "New monomial: a(0)."},
      {Level::Trace, "Rewritten monomial: a(0)."},
      {Level::Trace, "Adding the rewritten monomial to the indexing set at level 1."},
      {Level::Trace, "New monomial: a(0)^\u2020."},
      {Level::Trace, "Rewritten monomial: a(0)^\u2020."},
      {Level::Trace, "Adding the rewritten monomial to the indexing set at level 1."},
      {Level::Trace, "New monomial: x(0)."},
      {Level::Trace, "Rewritten monomial: x(0)."},
      {Level::Trace, "Adding the rewritten monomial to the indexing set at level 1."},
      {Level::Debug, "Computing localizing matrices for equality constraints."},
      {Level::Trace, "Rewriting I_0 * x(0)x(0) * I_0, before inserting it to the localizing matrix."},
      {Level::Trace, "Adding the rewritten polynomial x(0)x(0) to the localizing matrix."},
      {Level::Debug, "Computing localizing matrices for inequality constraints."},
      {Level::Info, "Finished setting relaxation."},
  };
  const auto actual = relaxation_records();
  // The sequence must match exactly, in order and count. On a mismatch the actual records are
  // reported rather than a single differing entry.
  if (!(actual == expected)) check::report(__FILE__, __LINE__, "records:" + describe_lines(actual));
}

// Level 2 with one projector: p·p is p, already at level 1, so level 2 is
// empty, and the record of a repeated monomial has no "Adding" line.
TEST_CASE(projector_level_two) {
  const auto pr = op<NC>('p', 0, 0, {.projector = true});
  const auto r = relax(problem<NC, double>(2, {pr}));
  // There are two entries: the identity and p from level 1. Level 2 adds nothing because p·p
  // rewrites to p, which is already present.
  CHECK_EQ(r.generating_sets.at(0).size(), 2u);
  const auto lines = relaxation_records();
  const Line length_two{Level::Debug, "Generating monomials of length 2."};
  const auto at = std::find(lines.begin(), lines.end(), length_two);
  // The bound at + 3 < end is what makes the reads at[1] to at[3] below stay inside the vector.
  CHECK(at != lines.end() && at + 3 < lines.end());
  if (at != lines.end() && at + 3 < lines.end()) {
    CHECK_EQ(at[1].message, std::string("New monomial: p(0)."));
    CHECK_EQ(at[2].message, std::string("Rewritten monomial: p(0)."));
    // A monomial that is already present produces "New" and "Rewritten" records but no "Adding"
    // one, so the next record is the start of the equality step.
    CHECK_EQ(at[3].message, std::string("Computing localizing matrices for equality constraints."));
  }
}

TEST_CASE(errors_in_step_order) {
  // mixed uses operators of ids 0 and 1, so it has no unique identifier. on_index_two uses id 2,
  // which none of the variables create. skew, x·y, is not hermitian because its adjoint is y·x.
  const auto mixed = poly<NC, double>({{mono(x), 1.0}, {mono(b1), 1.0}});
  const auto on_index_two = poly<NC, double>({{mono(op<NC>('c', 0, 2)), 1.0}});
  const auto fine = poly<NC, double>({{mono(x), 1.0}});
  const auto skew = poly<NC, double>({{word({x, y}), 1.0}});

  // Both the equality at index 1 and the objective are invalid. Only the equality error is
  // reported, because constraints are partitioned before the objective is checked. The valid
  // equality at index 0 passes.
  auto p = problem<NC, double>(1, {x, y, b1});
  p.operator_equalities = {fine, mixed};
  p.objective = skew;
  CHECK_STATUS(relax_error(std::move(p)),
              "The polynomial at index 1 in the operator equality constraints isn't defined using a unique moment "
              "matrix identifier.");

  // The inequality check also runs before the hermitian check, so the skew objective is again not
  // the reported error.
  p = problem<NC, double>(1, {x, y});
  p.operator_inequalities = {on_index_two};
  p.objective = skew;
  CHECK_STATUS(relax_error(std::move(p)),
              "The polynomial at index 0 in the operator inequality constraints is defined using the moment matrix "
              "identifier 2 which isn't associated with a moment matrix.");

  // An empty polynomial has no moment-matrix identifier at all, and it gets the same message as a
  // polynomial that mixes identifiers.
  p = problem<NC, double>(1, {x, y});
  p.operator_equalities = {poly<NC, double>({})};
  CHECK_STATUS(relax_error(std::move(p)),
              "The polynomial at index 0 in the operator equality constraints isn't defined using a unique moment "
              "matrix identifier.");

  p = problem<NC, double>(1, {x, y});
  p.objective = skew;
  CHECK_STATUS(relax_error(std::move(p)),
              "The objective polynomial must be hermitian but its difference with its adjoint is x(0)y(0) - y(0)x(0).");

  // i·x minus its adjoint −i·x leaves 2i·x. This shows that complex coefficients are conjugated
  // when the adjoint is taken.
  auto c = problem<NC, Complex>(1, {x});
  c.objective = poly<NC, Complex>({{mono(x), Complex(0, 1)}});
  CHECK_STATUS(relax_error(std::move(c)),
              "The objective polynomial must be hermitian but its difference with its adjoint is 2i * x(0).");
}

// Two indices; a normalisation on I_1 only suppresses the default of
// index 1. Moment equalities come first, then normalisations, defaults
// last; operator constraints go to their index in input order.
TEST_CASE(grouping_and_normalisations) {
  // b1 lives on id 1 and x on id 0, so the problem has two moment matrices.
  auto p = problem<NC, double>(1, {b1, x});
  const auto on_one = poly<NC, double>({{mono(b1), 1.0}});
  const auto on_zero = poly<NC, double>({{mono(x), 2.0}});
  // on_one is listed twice, and both copies go to index 1. That gives index 1 two equalities and
  // two localising matrices, while index 0 gets only on_zero.
  p.operator_equalities = {on_one, on_zero, on_one};
  p.moment_equalities = {{on_zero, 5.0}};
  // This is an explicit normalisation on I_1. It replaces the default for index 1, while index 0
  // still receives its default I_0 = 1.
  p.normalization_equalities = {{poly<NC, double>({{identity<NC>(1), 1.0}}), 1.0}};
  const auto r = relax(std::move(p));
  CHECK_EQ(r.equalities.at(0).size(), 1u);
  CHECK_EQ(r.equalities.at(1).size(), 2u);
  // Index 0 has no entry in inequalities, but its localising-inequalities list exists and is
  // empty. The two maps differ on indices that have no constraints.
  CHECK(!r.inequalities.contains(0));
  CHECK_EQ(r.localising_moment_matrices_equalities.at(1).size(), 2u);
  CHECK(r.localising_moment_matrices_inequalities.at(0).empty());
  // The order is the moment equality on_zero first, then the given normalisation on I_1, then the
  // default on I_0.
  CHECK_EQ(r.moment_equalities.size(), 3u);
  if (r.moment_equalities.size() == 3) {
    CHECK_POLY(r.moment_equalities[0].first, on_zero);
    CHECK_POLY(r.moment_equalities[1].first, (poly<NC, double>({{identity<NC>(1), 1.0}})));
    CHECK_POLY(r.moment_equalities[2].first, (poly<NC, double>({{identity<NC>(0), 1.0}})));
  }
  CHECK_EQ(r.moment_matrices.size(), 2u);
  CHECK_EQ(r.generating_sets.at(1).size(), 3u);  // I_1, b, b†
}

}  // namespace
