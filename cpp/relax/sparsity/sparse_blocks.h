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

#include "core/function_ref.h"
#include "core/interrupt.h"
#include "core/queries.h"
#include "relax/block_relaxation.h"
#include "relax/generating_set.h"
#include "relax/set_relaxation.h"
#include "relax/sparsity/graph.h"
#include "relax/sparsity/interaction_graph.h"
#include "relax/sparsity/term_graph.h"

namespace zerandol::sparsity {

// An operator constraint as the planner sees it: its index, kind and the
// monomials of its terms. The blocks depend on the monomials only, so the
// planning is compiled once per flavour, not per coefficient type.
template <class F>
struct SparseConstraint {
  BlockKind kind;  // Localising or Equality
  std::uint8_t k;
  std::vector<Monomial<F>> terms;
};

template <class F>
struct SparseInput {
  const std::map<std::uint8_t, std::set<Operator<F>>>& variables;
  // Inequalities by index, then equalities by index.
  const std::vector<SparseConstraint<F>>& constraints;
  // The monomials of the rewritten objective and moment constraints.
  const std::vector<Monomial<F>>& objective;
  const std::vector<Monomial<F>>& moment_constraints;
  const std::vector<Monomial<F>>& extra_monomials;
  const ScaledRewriter<F>& rewriter;
  unsigned level = 0;
  Sparsity sparsity;
  bool inverses = false;  // rules or projectors: see term_graph
};

// A block as planned: `constraint` indexes SparseInput::constraints
// (unused for a moment block).
template <class F>
struct PlannedBlock {
  BlockKind kind;
  std::uint8_t k;
  std::vector<Monomial<F>> generating_set;
  std::uint32_t constraint;
  std::uint32_t clique;
  std::uint32_t step;
};

// `levels(k, operators)` gives the level sets of those operators;
// `normal_forms(word, forms)` the distinct normal forms of a word.
template <class F>
class SparsePlanner {
 public:
  using Levels = FunctionRef<Result<LevelSets<F>>(std::uint8_t, const std::set<Operator<F>>&)>;

  SparsePlanner(const SparseInput<F>& in, std::vector<VariableClique<F>>& cliques, Levels levels,
                NormalForms<F> normal_forms)
      : in_(in), cliques_(cliques), levels_(levels), normal_forms_(normal_forms) {}

  // Cold, and the same for every coefficient type: kept out of its callers.
  [[gnu::noinline]] Result<std::vector<PlannedBlock<F>>> plan() {
    for (const auto& [k, operators] : in_.variables) ZERANDOL_TRY(add_cliques(k, operators));
    std::vector<PlannedBlock<F>> wide;  // before term sparsity
    for (const Part& part : parts_)
      wide.push_back(PlannedBlock<F>{BlockKind::Moment, part.k, part.moment_set, kNoConstraint, part.clique, 0});
    for (const BlockKind kind : {BlockKind::Localising, BlockKind::Equality})
      for (const Assigned& a : assigned_)
        if (in_.constraints[a.constraint].kind == kind) wide.push_back(localising(a));
    if (in_.sparsity.term == TermSparsity::Off) return wide;
    return split(wide);
  }

 private:
  static constexpr std::uint32_t kNoConstraint = ~std::uint32_t{0};

  struct Part {
    std::uint8_t k;
    std::uint32_t clique;
    VertexSet vertices;
    LevelSets<F> levels;
    std::vector<Monomial<F>> moment_set;
  };
  struct Assigned {
    std::uint32_t constraint;
    std::size_t part;
  };

  Status add_cliques(std::uint8_t k, const std::set<Operator<F>>& operators) {
    const Variables<F> variables(operators);
    std::vector<std::uint32_t> constraints;
    std::vector<const std::vector<Monomial<F>>*> terms;
    for (std::uint32_t c = 0; c < in_.constraints.size(); ++c)
      if (in_.constraints[c].k == k) constraints.push_back(c), terms.push_back(&in_.constraints[c].terms);
    std::vector<VertexSet> cliques;
    if (in_.sparsity.correlative) {
      cliques = chordal_cliques(interaction_graph(variables, k, in_.objective, terms));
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
        part.clique = static_cast<std::uint32_t>(cliques_.size());
        cliques_.push_back(std::move(record));
      }
      parts_.push_back(std::move(part));
    }
    ZERANDOL_TRY(add_extras(k, variables, first));
    for (const std::uint32_t c : constraints) {
      const VertexSet needed = variables.vertices_of(in_.constraints[c].terms);
      // The constraint's variables are a clique of the graph, so some
      // maximal clique holds them all.
      std::size_t at = first;
      while (at + 1 < parts_.size() &&
             !std::includes(parts_[at].vertices.begin(), parts_[at].vertices.end(), needed.begin(), needed.end()))
        ++at;
      assigned_.push_back({c, at});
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

  PlannedBlock<F> localising(const Assigned& a) const {
    const Part& part = parts_[a.part];
    const SparseConstraint<F>& constraint = in_.constraints[a.constraint];
    unsigned degree = 0;
    for (const Monomial<F>& t : constraint.terms) degree = std::max<unsigned>(degree, F::degree(t));
    const unsigned l = relaxation_detail::localising_level(in_.level, degree, part.levels.size());
    PlannedBlock<F> block{constraint.kind, part.k, {}, a.constraint, part.clique, 0};
    for (std::size_t level = 0; level < std::min<std::size_t>(part.levels.size(), std::size_t{l} + 1); ++level)
      block.generating_set.insert(block.generating_set.end(), part.levels[level].begin(), part.levels[level].end());
    return block;
  }

  Result<std::vector<PlannedBlock<F>>> split(const std::vector<PlannedBlock<F>>& wide) {
    Support<F> support(in_.rewriter);
    for (const Monomial<F>& m : in_.objective) ZERANDOL_TRY(support.add(m));
    for (const SparseConstraint<F>& c : in_.constraints)
      for (const Monomial<F>& m : c.terms) ZERANDOL_TRY(support.add(m));
    for (const Monomial<F>& m : in_.moment_constraints) ZERANDOL_TRY(support.add(m));
    Monomial<F> adjoint;
    for (const PlannedBlock<F>& block : wide) {
      if (block.kind != BlockKind::Moment) continue;
      for (const Monomial<F>& g : block.generating_set) {
        F::adjoint_into(adjoint, g);
        ZERANDOL_TRY(support.add_product(adjoint, g));
      }
    }
    std::vector<PlannedBlock<F>> blocks;
    for (std::uint32_t step = 1;; ++step) {
      blocks.clear();
      for (const PlannedBlock<F>& block : wide) ZERANDOL_TRY(split_block(block, step, support, blocks));
      if (step >= in_.sparsity.steps) return blocks;
      const std::size_t before = support.size();
      for (const PlannedBlock<F>& block : blocks) ZERANDOL_TRY(add_moments(block, support));
      if (support.size() == before) return blocks;
    }
  }

  const std::vector<Monomial<F>>* terms_of(const PlannedBlock<F>& block) const {
    return block.kind == BlockKind::Moment ? nullptr : &in_.constraints[block.constraint].terms;
  }

  Status split_block(const PlannedBlock<F>& block, std::uint32_t step, const Support<F>& support,
                     std::vector<PlannedBlock<F>>& out) {
    auto graph = term_graph(block.generating_set, terms_of(block), support, in_.rewriter, in_.inverses);
    if (!graph) return graph.take_error();
    const std::vector<VertexSet> pieces =
        in_.sparsity.term == TermSparsity::Chordal ? chordal_cliques(*graph) : connected_components(*graph);
    for (const VertexSet& piece : pieces) {
      if (block.kind == BlockKind::Moment && piece.size() == 1) {
        auto implied = implied_by_identity(block.generating_set[piece[0]]);
        if (!implied) return implied.take_error();
        if (*implied) continue;
      }
      PlannedBlock<F> part{block.kind, block.k, {}, block.constraint, block.clique, step};
      for (std::uint32_t v : piece) part.generating_set.push_back(block.generating_set[v]);
      out.push_back(std::move(part));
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
    ZERANDOL_TRY(in_.rewriter.rewrite_product(adjoint, g, square_));
    return square_.size() == 1 && square_[0].word.is_identity() && square_[0].coefficient.imag() == 0.0 &&
           square_[0].coefficient.real() > 0.0;
  }

  // The moments of a block: every term of rewrite(g_i† h g_j).
  Status add_moments(const PlannedBlock<F>& block, Support<F>& support) {
    const auto& g = block.generating_set;
    const std::vector<Monomial<F>> identity{Monomial<F>::identity(block.k)};
    const std::vector<Monomial<F>>& factors = block.kind == BlockKind::Moment ? identity : *terms_of(block);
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

  const SparseInput<F>& in_;
  std::vector<VariableClique<F>>& cliques_;
  Levels levels_;
  NormalForms<F> normal_forms_;
  std::vector<Part> parts_;
  std::vector<Assigned> assigned_;
  ScaledSum<F> square_;
};

}  // namespace zerandol::sparsity
