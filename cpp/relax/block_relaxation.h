// A relaxation as a list of blocks over one numbered set of moments: the
// record of the second builder, which takes substitution rules with scalar
// and polynomial values and generating sets with chosen extra monomials.
//
// Every block (moment matrix, PSD localising matrix, or the localising
// matrix of an operator equality, which must vanish) stores its entries
// flat: an entry (row, column, moment, adjoint, coefficient) adds
// coefficient · <moment> at (row, column), or coefficient · conj(<moment>)
// when `adjoint` is set. A position may have several entries, or none (a
// position that rewrites to 0). Entries are ordered by block, then moment,
// then adjoint, then (row, column).
//
// Moments are canonical normal forms, ascending by moment-matrix index and
// then by monomial order. Of a monomial and its rewritten adjoint, the
// first one met (blocks in order, upper triangles row by row) names the
// moment; the other is recorded as an alias of it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/coefficient.h"
#include "core/monomial.h"
#include "core/monomial_index.h"
#include "core/polynomial.h"
#include "core/result.h"
#include "core/rewrite_scaled.h"
#include "relax/moment_alias.h"
#include "relax/sdp_relaxation.h"

namespace zerandol {

enum class BlockKind : std::uint8_t { Moment = 0, Localising = 1, Equality = 2 };

// A block of a relaxation built without correlative sparsity has no clique.
inline constexpr std::uint32_t kNoClique = ~std::uint32_t{0};

template <class F, class C>
struct Block {
  BlockKind kind = BlockKind::Moment;
  std::uint8_t moment_matrix_id = 0;
  std::vector<Monomial<F>> generating_set;
  Polynomial<F, C> constraint;  // localising and equality blocks
  std::uint32_t clique = kNoClique;  // index into BlockRelaxation::cliques
  std::uint32_t step = 0;  // the term-sparsity step that made it; 0 without term sparsity
  std::size_t size() const { return generating_set.size(); }
};

// Term sparsity splits each generating set by the graph its support
// induces: into connected components, or into the maximal cliques of a
// chordal extension.
enum class TermSparsity : std::uint8_t { Off, Components, Chordal };

struct Sparsity {
  bool correlative = false;
  TermSparsity term = TermSparsity::Off;
  unsigned steps = 1;  // the last step of the term-sparsity hierarchy
  bool any() const { return correlative || term != TermSparsity::Off; }
};

// A maximal clique of a moment-matrix index's interaction graph; each
// variable appears once (an operator, not its adjoint).
template <class F>
struct VariableClique {
  std::uint8_t moment_matrix_id = 0;
  std::vector<Operator<F>> variables;
};

// The entries of all blocks as flat arrays, one element per entry: their
// places, the same for every coefficient type, and their coefficients.
struct BlockEntryPlaces {
  std::vector<std::uint32_t> block, row, col, moment;
  std::vector<std::uint8_t> adjoint;
};

template <class C>
struct BlockEntryArrays : BlockEntryPlaces {
  std::vector<C> coefficient;
};

// The builder's arguments: those of get_relaxation with scaled rules, and
// the extra generating monomials per moment-matrix index.
template <class F, class C>
struct BlockProblem {
  RelaxationProblem<F, C> base;  // its plain substitution map is unused
  ScaledSubstitutionMap<F> substitutions;
  std::vector<Monomial<F>> extra_monomials;
  Sparsity sparsity;
};

template <class F, class C>
struct BlockRelaxation {
  using Flavour = F;
  using Coefficient = C;

  // Compiled once, with the builder, as the records it holds.
  [[gnu::cold]] explicit BlockRelaxation(RewritingStrategy strategy);
  [[gnu::cold]] BlockRelaxation(BlockRelaxation&&) noexcept;
  [[gnu::cold]] ~BlockRelaxation();

  ScaledRewriter<F> rewriter;
  Polynomial<F, C> objective;
  std::vector<std::pair<Polynomial<F, C>, C>> moment_equalities;
  std::vector<std::pair<Polynomial<F, C>, double>> moment_inequalities;

  std::vector<std::uint32_t> moment_keys;  // per moment: its monomial's id in `aliases`
  std::vector<std::uint8_t> complex;  // per moment: it differs from its adjoint (complex relaxations only)
  MonomialIndex<F, MomentAlias> aliases;  // normal forms met -> their moment
  // (moment, c): <moment> = c · conj(<moment>), for a moment whose adjoint
  // rewrites to c times itself (c = 0 when it rewrites to 0), c not 1.
  std::vector<std::pair<std::uint32_t, Complex>> conjugate_relations;

  std::vector<Block<F, C>> blocks;
  std::vector<VariableClique<F>> cliques;  // correlative sparsity only
  // The entries of all blocks, one element each.
  std::vector<std::uint32_t> entry_block, entry_row, entry_col, entry_moment;
  std::vector<std::uint8_t> entry_adjoint;
  std::vector<C> entry_coefficient;

  // Plain rule sets: get_relaxation's own matrices, one per block, sharing
  // their storage. The moments are then the keys of the moment matrices,
  // index after index (moment block b's first at first_moment[b], the
  // count last), and the entries are read off the matrices when exported
  // instead of being stored.
  std::vector<MomentMatrix<F, C>> shared_matrices;
  std::vector<std::uint32_t> first_moment{0};

  std::size_t moment_count() const { return shared_matrices.empty() ? moment_keys.size() : first_moment.back(); }
  const Monomial<F>& moment(std::uint32_t k) const;

  // Calls `use(block, row, col, moment, adjoint, coefficient)` with the
  // entries of all blocks: those stored, or those of the shared matrices.
  template <class Use>
  decltype(auto) with_entries(Use&& use) const {
    if (shared_matrices.empty())
      return use(entry_block, entry_row, entry_col, entry_moment, entry_adjoint, entry_coefficient);
    const BlockEntryArrays<C> read = read_shared_entries();
    return use(read.block, read.row, read.col, read.moment, read.adjoint, read.coefficient);
  }

  // Fills an empty record once; on failure the record is to be discarded.
  Status build(BlockProblem<F, C> problem);

  // The moment expression of a normal form: its alias, or through its
  // rewritten adjoint; an error names it when neither is known.
  Result<MomentAlias> locate(const Monomial<F>& m) const;

 private:
  // The alias of a normal form met by the build, if any.
  std::optional<MomentAlias> known(const Monomial<F>& m) const;
  BlockEntryArrays<C> read_shared_entries() const;
};

extern template struct BlockRelaxation<NonCommutative, double>;
extern template struct BlockRelaxation<NonCommutative, Complex>;
extern template struct BlockRelaxation<Commutative, double>;
extern template struct BlockRelaxation<Commutative, Complex>;

}  // namespace zerandol
