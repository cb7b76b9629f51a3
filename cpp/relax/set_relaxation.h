// The builder of a relaxation record, as a list of named steps: variable
// sets per moment-matrix index, the rules, the partition of operator
// constraints by index, default normalisations, rewritten moment
// constraints and objective with the exact hermiticity check, then per
// index the generating set, the moment matrix and the localising matrices.
// Each step logs as it starts; the first failure ends the build.
//
// Included only where the four variants are instantiated.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/arithmetic.h"
#include "core/polynomial_text.h"
#include "core/queries.h"
#include "core/text.h"
#include "relax/generating_set.h"
#include "relax/localising_matrix.h"
#include "relax/moment_matrix_builder.h"
#include "relax/relaxation_log.h"
#include "relax/sdp_relaxation.h"

namespace zerandol {

namespace relaxation_detail {

using relaxation_log::note;

// Why the operator constraint at `i` has no index of its own (none, or
// one with no moment matrix): built out of line, once.
[[gnu::cold]] inline Error constraint_index_error(const char* kind, std::size_t i, std::optional<std::uint8_t> id) {
  const std::string at = "The polynomial at index " + std::to_string(i) + " in the operator " + kind + " constraints ";
  if (!id) return Error{at + "isn't defined using a unique moment matrix identifier."};
  return Error{at + "is defined using the moment matrix identifier " + std::to_string(*id) +
               " which isn't associated with a moment matrix."};
}

// Operator constraints grouped by their single index; `kind` is
// "equality" or "inequality" as the messages name them.
template <class F, class C, class R>
[[gnu::cold]] Status partition(std::vector<Polynomial<F, C>>& constraints, const char* kind,
                               const std::map<std::uint8_t, std::set<Operator<F>>>& variables, const R& rewriter,
                               std::map<std::uint8_t, std::vector<Polynomial<F, C>>>& out) {
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    const auto id = shared_moment_matrix_id(constraints[i]);
    if (!id || !variables.contains(*id)) return constraint_index_error(kind, i, id);
    ZERANDOL_ASSIGN_OR_RETURN(auto rewritten, rewriter.rewrite(constraints[i]));
    out[*id].push_back(std::move(rewritten));
  }
  return {};
}

// Both kinds of operator constraints, each grouped by its index.
template <class F, class C, class R>
[[gnu::cold]] Status partition_operator_constraints(
    RelaxationProblem<F, C>& problem, const std::map<std::uint8_t, std::set<Operator<F>>>& variables, const R& rewriter,
    std::map<std::uint8_t, std::vector<Polynomial<F, C>>>& equalities,
    std::map<std::uint8_t, std::vector<Polynomial<F, C>>>& inequalities) {
  note(log::Level::Debug, "Partitioning operator equalities constraints.");
  ZERANDOL_TRY(partition(problem.operator_equalities, "equality", variables, rewriter, equalities));
  note(log::Level::Debug, "Partitioning operator inequalities constraints.");
  return partition(problem.operator_inequalities, "inequality", variables, rewriter, inequalities);
}

template <class F, class C, class V, class R>
[[gnu::cold]] Status rewrite_all(const std::vector<std::pair<Polynomial<F, C>, V>>& from, const R& rewriter,
                                 std::vector<std::pair<Polynomial<F, C>, V>>& to) {
  for (const auto& [p, value] : from) {
    ZERANDOL_ASSIGN_OR_RETURN(auto rewritten, rewriter.rewrite(p));
    to.emplace_back(std::move(rewritten), value);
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
[[gnu::cold]] Result<std::vector<MomentMatrix<F, C>>> localising_matrices(
    const std::vector<Polynomial<F, C>>& constraints, unsigned level, const Rewriter<F>& rewriter,
    const LevelSets<F>& level_sets, const MomentMatrix<F, C>& moment_matrix) {
  std::vector<MomentMatrix<F, C>> out;
  for (const Polynomial<F, C>& p : constraints) {
    const unsigned l = localising_level(level, degree(p), level_sets.size());
    ZERANDOL_ASSIGN_OR_RETURN(auto matrix, build_localising_matrix(rewriter, p, l, level_sets, moment_matrix));
    out.push_back(std::move(matrix));
  }
  return out;
}

// The variables of each moment-matrix index, with their adjoints.
template <class F>
[[gnu::cold]] std::map<std::uint8_t, std::set<Operator<F>>> variable_sets(const std::vector<Operator<F>>& operators) {
  using log::Level;
  std::map<std::uint8_t, std::set<Operator<F>>> variables;
  for (const Operator<F>& v : operators) {
    const Operator<F> a = v.adjoint();
    const std::uint8_t k = v.moment_matrix_id();
    if (auto found = variables.find(k); found != variables.end()) {
      note(Level::Trace, [&] { return cat("Adding ", v, " to the variables set."); });
      found->second.insert(v);
      note(Level::Trace, [&] { return cat("Adding the adjoint ", a, " to the variable set."); });
      found->second.insert(a);
    } else {
      note(Level::Trace, [&] {
        return cat("Creating moment matrix with identifier ", k, " and adding ", v, " and its adjoint ", a,
                   " to the variables set.");
      });
      variables[k] = {v, a};
    }
  }
  return variables;
}

// <I_k> = 1 for every index without a normalisation of its own.
template <class F, class C>
[[gnu::cold]] void add_default_normalisations(RelaxationProblem<F, C>& problem,
                                              const std::map<std::uint8_t, std::set<Operator<F>>>& variables) {
  using log::Level;
  std::set<std::uint8_t> covered;
  for (const auto& [p, value] : problem.normalization_equalities)
    for (const auto& term : p.terms) covered.insert(term.first.moment_matrix_id());
  for (const auto& [p, value] : problem.normalization_inequalities)
    for (const auto& term : p.terms) covered.insert(term.first.moment_matrix_id());
  for (const auto& [k, set] : variables) {
    if (covered.contains(k)) continue;
    note(Level::Debug, [&] {
      return cat("Setting default normalization constraint for the moment matrix at index ", k, ".");
    });
    problem.normalization_equalities.emplace_back(Polynomial<F, C>::single(Monomial<F>::identity(k), C{1}), C{1});
  }
}

// The moment constraints, normalisations after the user's own, then the
// objective, which must equal its adjoint exactly: the same steps in both
// builders, whatever their rewriter.
template <class F, class C, class R, class Equalities, class Inequalities>
[[gnu::cold]] Status rewrite_moments_and_objective(const RelaxationProblem<F, C>& problem, const R& rewriter,
                                                   Equalities& moment_equalities, Inequalities& moment_inequalities,
                                                   Polynomial<F, C>& objective) {
  using log::Level;
  ZERANDOL_TRY(rewrite_all(problem.moment_equalities, rewriter, moment_equalities));
  ZERANDOL_TRY(rewrite_all(problem.normalization_equalities, rewriter, moment_equalities));
  ZERANDOL_TRY(rewrite_all(problem.moment_inequalities, rewriter, moment_inequalities));
  ZERANDOL_TRY(rewrite_all(problem.normalization_inequalities, rewriter, moment_inequalities));

  note(Level::Debug, "Rewriting objective.");
  ZERANDOL_ASSIGN_OR_RETURN(objective, rewriter.rewrite(problem.objective));
  note(Level::Debug, "Checking if objective is hermitian.");
  ZERANDOL_ASSIGN_OR_RETURN(const auto difference, rewriter.rewrite(objective - adjoint(objective)));
  if (!difference.terms.empty())
    return Error{"The objective polynomial must be hermitian but its difference with its adjoint is " +
                 text(difference) + "."};
  return {};
}

// One moment-matrix index: its generating set (the level sets one after
// another), its moment matrix and the localising matrices of its operator
// constraints.
template <class F, class C>
[[gnu::cold]] Status relax_index(std::uint8_t k, const std::set<Operator<F>>& variables, unsigned level,
                                 SdpRelaxation<F, C>& record) {
  using log::Level;
  ZERANDOL_ASSIGN_OR_RETURN(const auto level_sets, generate_level_sets(k, variables, level, record.rewriter));
  std::vector<Monomial<F>> generating_set;
  for (const auto& words : level_sets) generating_set.insert(generating_set.end(), words.begin(), words.end());

  ZERANDOL_ASSIGN_OR_RETURN(auto moment_matrix, (build_moment_matrix<F, C>(generating_set, record.rewriter)));

  note(Level::Debug, "Computing localizing matrices for equality constraints.");
  ZERANDOL_ASSIGN_OR_RETURN(auto local_equalities,
                            localising_matrices(constraints_of(record.equalities, k), level, record.rewriter,
                                                level_sets, moment_matrix));
  note(Level::Debug, "Computing localizing matrices for inequality constraints.");
  ZERANDOL_ASSIGN_OR_RETURN(auto local_inequalities,
                            localising_matrices(constraints_of(record.inequalities, k), level, record.rewriter,
                                                level_sets, moment_matrix));

  record.localising_moment_matrices_equalities[k] = std::move(local_equalities);
  record.localising_moment_matrices_inequalities[k] = std::move(local_inequalities);
  record.moment_matrices[k] = std::move(moment_matrix);
  record.generating_sets[k] = std::move(generating_set);
  return {};
}

}  // namespace relaxation_detail

template <class F, class C>
RelaxationProblem<F, C>::RelaxationProblem() = default;
template <class F, class C>
RelaxationProblem<F, C>::RelaxationProblem(RelaxationProblem&&) noexcept = default;
template <class F, class C>
RelaxationProblem<F, C>& RelaxationProblem<F, C>::operator=(RelaxationProblem&&) noexcept = default;
template <class F, class C>
RelaxationProblem<F, C>::~RelaxationProblem() = default;

template <class F, class C>
SdpRelaxation<F, C>::SdpRelaxation() = default;
template <class F, class C>
SdpRelaxation<F, C>::SdpRelaxation(SdpRelaxation&&) noexcept = default;
template <class F, class C>
SdpRelaxation<F, C>::~SdpRelaxation() = default;

template <class F, class C>
Result<SdpRelaxation<F, C>> build_relaxation(RelaxationProblem<F, C> problem) {
  using namespace relaxation_detail;
  SdpRelaxation<F, C> record;
  const auto variables = variable_sets(problem.operators);
  record.rewriter = Rewriter<F>(std::move(problem.substitutions), problem.strategy);
  ZERANDOL_TRY(partition_operator_constraints(problem, variables, record.rewriter, record.equalities,
                                              record.inequalities));
  add_default_normalisations(problem, variables);
  ZERANDOL_TRY(rewrite_moments_and_objective(problem, record.rewriter, record.moment_equalities,
                                             record.moment_inequalities, record.objective));
  for (const auto& [k, set] : variables) ZERANDOL_TRY(relax_index(k, set, problem.level, record));
  note(log::Level::Info, "Finished setting relaxation.");
  return record;
}

}  // namespace zerandol
