// The blocks of a sparse relaxation, generating sets only (the builder
// fills their entries).
//
// Correlative sparsity: per moment-matrix index, one moment block per
// maximal clique of a chordal extension of the interaction graph, over the
// words in the clique's variables up to the level (and the extra
// monomials whose variables lie in it); each operator constraint gets its
// localising block in the first clique holding all its variables.
// Without it, each index is one clique of all its variables.
//
// Term sparsity then splits each of those generating sets by its term
// graph. The first step's support is the objective, the constraints and
// g†g for every moment generating element; step k + 1 takes every moment
// in step k's blocks. Once the support stops growing the blocks stop
// changing, and the iteration ends early.
//
// Blocks come as the dense builder orders them: moment blocks, then
// localising, then equality blocks, each by index and clique.
#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/queries.h"
#include "relax/block_relaxation.h"
#include "relax/generating_set.h"
#include "relax/set_relaxation.h"
#include "relax/sparsity/graph.h"
#include "relax/sparsity/interaction_graph.h"
#include "relax/sparsity/term_graph.h"

namespace zerandol::sparsity {

template <class F, class C>
struct SparseInput {
  const std::map<std::uint8_t, std::set<Operator<F>>>& variables;
  const std::map<std::uint8_t, std::vector<Polynomial<F, C>>>& inequalities;
  const std::map<std::uint8_t, std::vector<Polynomial<F, C>>>& equalities;
  const std::vector<Monomial<F>>& extra_monomials;
  unsigned level = 0;
  Sparsity sparsity;
  bool inverses = false;  // rules or projectors: see term_graph
};

// `levels(k, operators)` gives the level sets of those operators;
// `normal_forms(word, forms)` the distinct normal forms of a word.
template <class F, class C, class Levels, class NormalForms>
class SparsePlanner {
 public:
  SparsePlanner(const SparseInput<F, C>& in, BlockRelaxation<F, C>& r, Levels& levels, NormalForms& normal_forms)
      : in_(in), r_(r), levels_(levels), normal_forms_(normal_forms) {}

  Status plan() {
    for (const auto& [k, operators] : in_.variables) ZERANDOL_TRY(add_cliques(k, operators));
    std::vector<Block<F, C>> wide;  // before term sparsity
    for (const Part& part : parts_) wide.push_back(Block<F, C>{BlockKind::Moment, part.k, part.moment_set, {}, part.clique, 0});
    for (const BlockKind kind : {BlockKind::Localising, BlockKind::Equality})
      for (const Assigned& a : assigned_)
        if (a.kind == kind) wide.push_back(localising(a));
    if (in_.sparsity.term == TermSparsity::Off) {
      r_.blocks = std::move(wide);
      return {};
    }
    return split(wide);
  }

 private:
  struct Part {
    std::uint8_t k;
    std::uint32_t clique;
    VertexSet vertices;
    LevelSets<F> levels;
    std::vector<Monomial<F>> moment_set;
  };
  struct Assigned {
    BlockKind kind;
    std::size_t part;
    const Polynomial<F, C>* constraint;
  };

  Status add_cliques(std::uint8_t k, const std::set<Operator<F>>& operators) {
    const Variables<F> variables(operators);
    std::vector<const Polynomial<F, C>*> constraints;
    for (const auto* by_index : {&in_.inequalities, &in_.equalities})
      for (const Polynomial<F, C>& p : relaxation_detail::constraints_of(*by_index, k)) constraints.push_back(&p);
    std::vector<VertexSet> cliques;
    if (in_.sparsity.correlative) {
      cliques = chordal_cliques(interaction_graph(variables, k, r_.objective, constraints));
    } else {
      cliques.emplace_back(variables.size());
      for (std::uint32_t v = 0; v < variables.size(); ++v) cliques.back()[v] = v;
    }
    const std::size_t first = parts_.size();
    for (VertexSet& clique : cliques) {
      std::set<Operator<F>> members;
      VariableClique<F> record{k, {}};
      for (const Operator<F>& op : operators) {
        if (!std::binary_search(clique.begin(), clique.end(), vertex(variables, op))) continue;
        members.insert(op);
        if (!op.adjointed() || !operators.contains(op.adjoint())) record.variables.push_back(op);
      }
      auto levels = levels_(k, members);
      if (!levels) return levels.take_error();
      Part part{k, kNoClique, std::move(clique), std::move(*levels), {}};
      for (const auto& level : part.levels) part.moment_set.insert(part.moment_set.end(), level.begin(), level.end());
      if (in_.sparsity.correlative) {
        part.clique = static_cast<std::uint32_t>(r_.cliques.size());
        r_.cliques.push_back(std::move(record));
      }
      parts_.push_back(std::move(part));
    }
    ZERANDOL_TRY(add_extras(k, variables, first));
    const std::size_t inequality_count = relaxation_detail::constraints_of(in_.inequalities, k).size();
    for (std::size_t c = 0; c < constraints.size(); ++c) {
      const VertexSet needed = variables.vertices_of(*constraints[c]);
      // The constraint's variables are a clique of the graph, so some
      // maximal clique holds them all.
      std::size_t at = first;
      while (at + 1 < parts_.size() &&
             !std::includes(parts_[at].vertices.begin(), parts_[at].vertices.end(), needed.begin(), needed.end()))
        ++at;
      assigned_.push_back({c < inequality_count ? BlockKind::Localising : BlockKind::Equality, at, constraints[c]});
    }
    return {};
  }

  static std::uint32_t vertex(const Variables<F>& variables, const Operator<F>& op) {
    std::vector<std::uint32_t> out;
    variables.vertices_of(F::from_operator(op), out);
    return out.front();
  }

  // Each extra monomial's normal forms join every clique of its index that
  // holds all its variables; one that fits no clique is an error.
  Status add_extras(std::uint8_t k, const Variables<F>& variables, std::size_t first) {
    std::vector<Monomial<F>> forms;
    std::vector<std::uint32_t> needed;
    for (std::size_t e = 0; e < in_.extra_monomials.size(); ++e) {
      const Monomial<F>& extra = in_.extra_monomials[e];
      if (extra.moment_matrix_id != k) continue;
      needed.clear();
      variables.vertices_of(extra, needed);
      std::sort(needed.begin(), needed.end());
      ZERANDOL_TRY(normal_forms_(extra, forms));
      bool placed = false;
      for (std::size_t at = first; at < parts_.size(); ++at) {
        Part& part = parts_[at];
        if (!std::includes(part.vertices.begin(), part.vertices.end(), needed.begin(), needed.end())) continue;
        placed = true;
        for (const Monomial<F>& g : forms)
          if (std::find(part.moment_set.begin(), part.moment_set.end(), g) == part.moment_set.end())
            part.moment_set.push_back(g);
      }
      if (!placed)
        return Error{"The extra monomial at index " + std::to_string(e) +
                     " has variables in no single clique of the interaction graph."};
    }
    return {};
  }

  Block<F, C> localising(const Assigned& a) const {
    const Part& part = parts_[a.part];
    const unsigned l = relaxation_detail::localising_level(in_.level, degree(*a.constraint), part.levels.size());
    Block<F, C> block{a.kind, part.k, {}, *a.constraint, part.clique, 0};
    for (std::size_t level = 0; level < std::min<std::size_t>(part.levels.size(), std::size_t{l} + 1); ++level)
      block.generating_set.insert(block.generating_set.end(), part.levels[level].begin(), part.levels[level].end());
    return block;
  }

  Status split(const std::vector<Block<F, C>>& wide) {
    Support<F> support(r_.rewriter);
    ZERANDOL_TRY(support.add(r_.objective));
    for (const auto* by_index : {&in_.inequalities, &in_.equalities})
      for (const auto& [k, list] : *by_index)
        for (const Polynomial<F, C>& p : list) ZERANDOL_TRY(support.add(p));
    for (const auto& [p, value] : r_.moment_equalities) ZERANDOL_TRY(support.add(p));
    for (const auto& [p, value] : r_.moment_inequalities) ZERANDOL_TRY(support.add(p));
    Monomial<F> adjoint;
    for (const Block<F, C>& block : wide) {
      if (block.kind != BlockKind::Moment) continue;
      for (const Monomial<F>& g : block.generating_set) {
        F::adjoint_into(adjoint, g);
        ZERANDOL_TRY(support.add_product(adjoint, g));
      }
    }
    for (std::uint32_t step = 1;; ++step) {
      r_.blocks.clear();
      for (const Block<F, C>& block : wide) ZERANDOL_TRY(split_block(block, step, support));
      if (step >= in_.sparsity.steps) return {};
      const std::size_t before = support.size();
      for (const Block<F, C>& block : r_.blocks) ZERANDOL_TRY(add_moments(block, support));
      if (support.size() == before) return {};
    }
  }

  Status split_block(const Block<F, C>& block, std::uint32_t step, const Support<F>& support) {
    auto graph = term_graph(block.generating_set, block.kind == BlockKind::Moment ? nullptr : &block.constraint,
                            support, r_.rewriter, in_.inverses);
    if (!graph) return graph.take_error();
    const std::vector<VertexSet> pieces =
        in_.sparsity.term == TermSparsity::Chordal ? chordal_cliques(*graph) : connected_components(*graph);
    for (const VertexSet& piece : pieces) {
      if (block.kind == BlockKind::Moment && piece.size() == 1) {
        auto implied = implied_by_identity(block.generating_set[piece[0]]);
        if (!implied) return implied.take_error();
        if (*implied) continue;
      }
      Block<F, C> out{block.kind, block.moment_matrix_id, {}, block.constraint, block.clique, step};
      for (std::uint32_t v : piece) out.generating_set.push_back(block.generating_set[v]);
      r_.blocks.push_back(std::move(out));
    }
    return {};
  }

  // Whether the 1 x 1 block of g says no more than <1> >= 0, which the
  // block holding the identity says already: g†g rewrites to c·1, c > 0
  // (g·g = 1 for Pauli operators, say).
  Result<bool> implied_by_identity(const Monomial<F>& g) {
    if (g.is_identity()) return false;
    Monomial<F> adjoint;
    F::adjoint_into(adjoint, g);
    ZERANDOL_TRY(r_.rewriter.rewrite_product(adjoint, g, square_));
    return square_.size() == 1 && square_[0].word.is_identity() && square_[0].coefficient.imag() == 0.0 &&
           square_[0].coefficient.real() > 0.0;
  }

  // The moments of a block: every term of rewrite(g_i† h g_j).
  Status add_moments(const Block<F, C>& block, Support<F>& support) {
    const auto& g = block.generating_set;
    std::vector<Monomial<F>> factors;
    if (block.kind == BlockKind::Moment) factors.push_back(Monomial<F>::identity(block.moment_matrix_id));
    else
      for (const auto& term : block.constraint.terms) factors.push_back(term.first.decode());
    interrupt::Checkpoint checkpoint;
    Monomial<F> row, left;
    for (std::size_t i = 0; i < g.size(); ++i) {
      F::adjoint_into(row, g[i]);
      for (std::size_t j = i; j < g.size(); ++j)
        for (const Monomial<F>& t : factors) {
          checkpoint.step();
          ZERANDOL_TRY(F::multiply_into(left, row, t));
          ZERANDOL_TRY(support.add_product(left, g[j]));
        }
    }
    return {};
  }

  const SparseInput<F, C>& in_;
  BlockRelaxation<F, C>& r_;
  Levels& levels_;
  NormalForms& normal_forms_;
  std::vector<Part> parts_;
  std::vector<Assigned> assigned_;
  ScaledSum<F> square_;
};

}  // namespace zerandol::sparsity
