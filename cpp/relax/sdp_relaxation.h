// The relaxation record and its builder: variables, level, objective,
// substitutions and constraints become per-index generating sets, moment
// matrices and localising matrices, plus the moment (in)equalities.
//
// INTERFACE FIRST: the owner of cpp/relax implements set_relaxation.
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/monomial.h"
#include "core/operator.h"
#include "core/polynomial.h"
#include "core/result.h"
#include "core/rewrite.h"
#include "relax/moment_matrix.h"

namespace zerandol {

// The builder's arguments, in the order the entry point converts them.
template <class F, class C>
struct RelaxationProblem {
  std::uint8_t level = 0;
  std::vector<Operator<F>> operators;  // as given: not deduplicated
  Polynomial<F, C> objective;
  SubstitutionMap<F> substitutions;
  std::vector<Polynomial<F, C>> operator_equalities;
  std::vector<Polynomial<F, C>> operator_inequalities;
  std::vector<std::pair<Polynomial<F, C>, C>> moment_equalities;
  std::vector<std::pair<Polynomial<F, C>, double>> moment_inequalities;
  std::vector<std::pair<Polynomial<F, C>, C>> normalization_equalities;
  std::vector<std::pair<Polynomial<F, C>, double>> normalization_inequalities;
};

template <class F, class C>
struct SdpRelaxation {
  explicit SdpRelaxation(RewritingStrategy strategy) : rewriter({}, strategy) {}

  Polynomial<F, C> objective;
  Rewriter<F> rewriter;  // the substitution map and the strategy
  std::map<std::uint8_t, std::vector<Polynomial<F, C>>> equalities;
  std::map<std::uint8_t, std::vector<Polynomial<F, C>>> inequalities;
  std::vector<std::pair<Polynomial<F, C>, C>> moment_equalities;
  std::vector<std::pair<Polynomial<F, C>, double>> moment_inequalities;
  std::map<std::uint8_t, MomentMatrix<F, C>> moment_matrices;
  std::map<std::uint8_t, std::vector<Monomial<F>>> generating_sets;
  std::map<std::uint8_t, std::vector<MomentMatrix<F, C>>> localising_moment_matrices_equalities;
  std::map<std::uint8_t, std::vector<MomentMatrix<F, C>>> localising_moment_matrices_inequalities;

  // Fills an empty record once; on failure the record is to be discarded.
  Status set_relaxation(RelaxationProblem<F, C> problem);
};

extern template struct SdpRelaxation<NonCommutative, double>;
extern template struct SdpRelaxation<NonCommutative, Complex>;
extern template struct SdpRelaxation<Commutative, double>;
extern template struct SdpRelaxation<Commutative, Complex>;

}  // namespace zerandol
