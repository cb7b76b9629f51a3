// The relaxation record and its builder: variables, level, objective,
// substitutions and constraints become per-index generating sets, moment
// matrices and localising matrices, plus the moment (in)equalities.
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
// The records' special members are compiled once, with the builder
// (set_relaxation.h), not in every file that holds a record, and for size:
// each runs once per relaxation.
template <class F, class C>
struct RelaxationProblem {
  [[gnu::cold]] RelaxationProblem();
  [[gnu::cold]] RelaxationProblem(RelaxationProblem&&) noexcept;
  [[gnu::cold]] RelaxationProblem& operator=(RelaxationProblem&&) noexcept;
  [[gnu::cold]] ~RelaxationProblem();

  std::uint8_t level = 0;
  std::vector<Operator<F>> operators;  // as given: not deduplicated
  Polynomial<F, C> objective;
  SubstitutionMap<F> substitutions;
  RewritingStrategy strategy = RewritingStrategy::Greedy;
  std::vector<Polynomial<F, C>> operator_equalities;
  std::vector<Polynomial<F, C>> operator_inequalities;
  std::vector<std::pair<Polynomial<F, C>, C>> moment_equalities;
  std::vector<std::pair<Polynomial<F, C>, double>> moment_inequalities;
  std::vector<std::pair<Polynomial<F, C>, C>> normalization_equalities;
  std::vector<std::pair<Polynomial<F, C>, double>> normalization_inequalities;
};

// A finished relaxation; its matrices share their storage with every copy.
template <class F, class C>
struct SdpRelaxation {
  [[gnu::cold]] SdpRelaxation();
  [[gnu::cold]] SdpRelaxation(SdpRelaxation&&) noexcept;
  [[gnu::cold]] ~SdpRelaxation();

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
};

// The relaxation of a problem, or the message of the first step that fails.
template <class F, class C>
Result<SdpRelaxation<F, C>> build_relaxation(RelaxationProblem<F, C> problem);

extern template struct RelaxationProblem<NonCommutative, double>;
extern template struct RelaxationProblem<NonCommutative, Complex>;
extern template struct RelaxationProblem<Commutative, double>;
extern template struct RelaxationProblem<Commutative, Complex>;
extern template struct SdpRelaxation<NonCommutative, double>;
extern template struct SdpRelaxation<NonCommutative, Complex>;
extern template struct SdpRelaxation<Commutative, double>;
extern template struct SdpRelaxation<Commutative, Complex>;
extern template Result<SdpRelaxation<NonCommutative, double>> build_relaxation(RelaxationProblem<NonCommutative, double>);
extern template Result<SdpRelaxation<NonCommutative, Complex>> build_relaxation(
    RelaxationProblem<NonCommutative, Complex>);
extern template Result<SdpRelaxation<Commutative, double>> build_relaxation(RelaxationProblem<Commutative, double>);
extern template Result<SdpRelaxation<Commutative, Complex>> build_relaxation(RelaxationProblem<Commutative, Complex>);

}  // namespace zerandol
