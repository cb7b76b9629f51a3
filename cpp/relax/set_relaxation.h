// The builder of a relaxation record: variable sets per moment-matrix index,
// the partition of operator constraints by index, default normalisations,
// rewritten moment constraints and objective, the exact hermiticity check,
// then per index the generating set, the moment matrix and the localising
// matrices. Each step logs as it starts; the first failure ends the build.
//
// Included only where the four variants are instantiated.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/arithmetic.h"
#include "core/log.h"
#include "core/polynomial_text.h"
#include "core/queries.h"
#include "relax/generating_set.h"
#include "relax/localising_matrix.h"
#include "relax/moment_matrix_builder.h"
#include "relax/sdp_relaxation.h"

namespace zerandol {

namespace relaxation_detail {

template <class MakeMessage>
void note(log::Level level, std::uint32_t line, MakeMessage&& make_message) {
  log::emit(level, log::kRelaxationTarget, log::kRelaxationFile, line, make_message);
}

template <class F>
std::string text_of(const Operator<F>& o) {
  std::string out;
  F::append_text(out, o);
  return out;
}

// Operator constraints grouped by their single index; `kind` is
// "equality" or "inequality" as the messages name them.
template <class F, class C, class R>
Status partition(std::vector<Polynomial<F, C>>& constraints, const char* kind,
                 const std::map<std::uint8_t, std::set<Operator<F>>>& variables, const R& rewriter,
                 std::map<std::uint8_t, std::vector<Polynomial<F, C>>>& out) {
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    const std::string at = "The polynomial at index " + std::to_string(i) + " in the operator " + kind + " constraints ";
    const auto id = get_unique_moment_matrix_id(constraints[i]);
    if (!id) return Error{at + "isn't defined using a unique moment matrix identifier."};
    if (!variables.contains(*id))
      return Error{at + "is defined using the moment matrix identifier " + std::to_string(*id) +
                   " which isn't associated with a moment matrix."};
    auto rewritten = rewriter.rewrite(constraints[i]);
    if (!rewritten) return rewritten.take_error();
    out[*id].push_back(std::move(*rewritten));
  }
  return {};
}

template <class F, class C, class V, class R>
Status rewrite_all(const std::vector<std::pair<Polynomial<F, C>, V>>& from, const R& rewriter,
                   std::vector<std::pair<Polynomial<F, C>, V>>& to) {
  for (const auto& [p, value] : from) {
    auto rewritten = rewriter.rewrite(p);
    if (!rewritten) return rewritten.take_error();
    to.emplace_back(std::move(*rewritten), value);
  }
  return {};
}

template <class F, class C>
const std::vector<Polynomial<F, C>>& constraints_of(const std::map<std::uint8_t, std::vector<Polynomial<F, C>>>& by_index,
                                                    std::uint8_t k) {
  static const std::vector<Polynomial<F, C>> none;
  const auto found = by_index.find(k);
  return found == by_index.end() ? none : found->second;
}

// The localising level, without the 8-bit wrap-around: a constraint of
// degree above 2·level uses every level set.
inline unsigned localising_level(unsigned level, unsigned degree, std::size_t level_count) {
  if (degree > 2 * level) return static_cast<unsigned>(level_count);
  return (2 * level - degree) / 2;
}

template <class F, class C>
Result<std::vector<MomentMatrix<F, C>>> localising_matrices(const std::vector<Polynomial<F, C>>& constraints,
                                                            unsigned level, const Rewriter<F>& rewriter,
                                                            const LevelSets<F>& level_sets,
                                                            const MomentMatrix<F, C>& moment_matrix) {
  std::vector<MomentMatrix<F, C>> out;
  for (const Polynomial<F, C>& p : constraints) {
    auto matrix = get_localising_moment_matrix(rewriter, p, localising_level(level, degree(p), level_sets.size()),
                                               level_sets, moment_matrix);
    if (!matrix) return matrix.take_error();
    out.push_back(std::move(*matrix));
  }
  return out;
}

// The variables of each moment-matrix index, with their adjoints.
template <class F>
std::map<std::uint8_t, std::set<Operator<F>>> variable_sets(const std::vector<Operator<F>>& operators) {
  using log::Level;
  std::map<std::uint8_t, std::set<Operator<F>>> variables;
  for (const Operator<F>& v : operators) {
    const Operator<F> a = v.adjoint();
    const std::uint8_t k = v.moment_matrix_id();
    if (auto found = variables.find(k); found != variables.end()) {
      note(Level::Trace, __LINE__, [&] { return "Adding " + text_of(v) + " to the variables set."; });
      found->second.insert(v);
      note(Level::Trace, __LINE__, [&] { return "Adding the adjoint " + text_of(a) + " to the variable set."; });
      found->second.insert(a);
    } else {
      note(Level::Trace, __LINE__, [&] {
        return "Creating moment matrix with identifier " + std::to_string(k) + " and adding " + text_of(v) +
               " and its adjoint " + text_of(a) + " to the variables set.";
      });
      variables[k] = {v, a};
    }
  }
  return variables;
}

// <I_k> = 1 for every index without a normalisation of its own.
template <class F, class C>
void add_default_normalisations(RelaxationProblem<F, C>& problem,
                                const std::map<std::uint8_t, std::set<Operator<F>>>& variables) {
  using log::Level;
  std::set<std::uint8_t> covered;
  for (const auto& [p, value] : problem.normalization_equalities)
    for (const auto& term : p.terms) covered.insert(term.first.moment_matrix_id());
  for (const auto& [p, value] : problem.normalization_inequalities)
    for (const auto& term : p.terms) covered.insert(term.first.moment_matrix_id());
  for (const auto& [k, set] : variables) {
    if (covered.contains(k)) continue;
    note(Level::Debug, __LINE__, [&] {
      return "Setting default normalization constraint for the moment matrix at index " + std::to_string(k) + ".";
    });
    problem.normalization_equalities.emplace_back(Polynomial<F, C>::single(Monomial<F>::identity(k), C{1}), C{1});
  }
}

// The moment constraints, normalisations after the user's own, then the
// objective, which must equal its adjoint exactly: the same steps in both
// builders, whatever their rewriter.
template <class F, class C, class R, class Equalities, class Inequalities>
Status rewrite_moments_and_objective(const RelaxationProblem<F, C>& problem, const R& rewriter,
                                     Equalities& moment_equalities, Inequalities& moment_inequalities,
                                     Polynomial<F, C>& objective) {
  using log::Level;
  ZERANDOL_TRY(rewrite_all(problem.moment_equalities, rewriter, moment_equalities));
  ZERANDOL_TRY(rewrite_all(problem.normalization_equalities, rewriter, moment_equalities));
  ZERANDOL_TRY(rewrite_all(problem.moment_inequalities, rewriter, moment_inequalities));
  ZERANDOL_TRY(rewrite_all(problem.normalization_inequalities, rewriter, moment_inequalities));

  note(Level::Debug, __LINE__, [] { return std::string("Rewriting objective."); });
  {
    auto rewritten = rewriter.rewrite(problem.objective);
    if (!rewritten) return rewritten.take_error();
    objective = std::move(*rewritten);
  }
  note(Level::Debug, __LINE__, [] { return std::string("Checking if objective is hermitian."); });
  auto difference = rewriter.rewrite(objective - adjoint(objective));
  if (!difference) return difference.take_error();
  if (!difference->terms.empty())
    return Error{"The objective polynomial must be hermitian but its difference with its adjoint is " +
                 text(*difference) + "."};
  return {};
}

}  // namespace relaxation_detail

template <class F, class C>
Status SdpRelaxation<F, C>::set_relaxation(RelaxationProblem<F, C> problem) {
  using namespace relaxation_detail;
  using log::Level;

  // 1. Variables and their adjoints, per moment-matrix index.
  const auto variables = variable_sets(problem.operators);

  // 2. Every later rewrite uses these rules.
  rewriter = Rewriter<F>(std::move(problem.substitutions), rewriter.strategy());

  // 3, 4. Operator constraints by index.
  note(Level::Debug, __LINE__, [] { return std::string("Partitioning operator equalities constraints."); });
  ZERANDOL_TRY(partition(problem.operator_equalities, "equality", variables, rewriter, equalities));
  note(Level::Debug, __LINE__, [] { return std::string("Partitioning operator inequalities constraints."); });
  ZERANDOL_TRY(partition(problem.operator_inequalities, "inequality", variables, rewriter, inequalities));

  // 5. Indices without a normalisation of their own get <I_k> = 1.
  add_default_normalisations(problem, variables);

  // 6, 7, 8. Moment constraints, the objective and its hermiticity.
  ZERANDOL_TRY(rewrite_moments_and_objective(problem, rewriter, moment_equalities, moment_inequalities, objective));

  // 9. Per index: generating set, moment matrix, localising matrices.
  for (const auto& [k, set] : variables) {
    auto level_sets = generate_level_sets(k, set, problem.level, rewriter);
    if (!level_sets) return level_sets.take_error();
    std::vector<Monomial<F>> generating_set;
    for (const auto& level : *level_sets) generating_set.insert(generating_set.end(), level.begin(), level.end());

    auto moment_matrix = build_moment_matrix<F, C>(generating_set, rewriter);
    if (!moment_matrix) return moment_matrix.take_error();

    note(Level::Debug, __LINE__, [] { return std::string("Computing localizing matrices for equality constraints."); });
    auto local_equalities =
        localising_matrices(constraints_of(equalities, k), problem.level, rewriter, *level_sets, *moment_matrix);
    if (!local_equalities) return local_equalities.take_error();
    note(Level::Debug, __LINE__,
         [] { return std::string("Computing localizing matrices for inequality constraints."); });
    auto local_inequalities =
        localising_matrices(constraints_of(inequalities, k), problem.level, rewriter, *level_sets, *moment_matrix);
    if (!local_inequalities) return local_inequalities.take_error();

    localising_moment_matrices_equalities[k] = std::move(*local_equalities);
    localising_moment_matrices_inequalities[k] = std::move(*local_inequalities);
    moment_matrices[k] = std::move(*moment_matrix);
    generating_sets[k] = std::move(generating_set);
  }

  note(Level::Info, __LINE__, [] { return std::string("Finished setting relaxation."); });
  return {};
}

}  // namespace zerandol
