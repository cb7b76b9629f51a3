// The builder of block relaxations. The steps that do not depend on the
// kind of rules are those of set_relaxation (variable sets, partition of
// operator constraints, default normalisations, rewritten moment
// constraints and objective, the exact hermiticity check). Then per index:
// - plain rule sets (every value one monomial with coefficient 1) build
//   each moment and localising matrix with get_relaxation's own builders,
//   so generating sets, moments and positions are exactly its own, and the
//   record keeps those matrices, whose storage copies share;
// - other rule sets rewrite every position into a sum of scaled normal
//   forms and record each term against the moment of its monomial.
// Extra monomials join the moment matrix's generating set after the
// level's words; localising matrices use the level sets only. Sparse
// relaxations take their blocks from sparsity/sparse_blocks.h and fill
// every block by rewriting.
//
// Included only where the four variants are instantiated.
#pragma once
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/arithmetic.h"
#include "core/interrupt.h"
#include "core/polynomial_text.h"
#include "core/queries.h"
#include "relax/block_relaxation.h"
#include "relax/set_relaxation.h"
#include "relax/sparsity/sparse_blocks.h"

namespace zerandol {

namespace block_detail {

template <class F>
std::string text_of(const Monomial<F>& m) {
  std::string out;
  F::append_text(out, m);
  return out;
}

template <class F>
std::string text_of(const ScaledSum<F>& sum) {
  Polynomial<F, Complex> p;
  for (const auto& term : sum) p.terms.emplace_back(CompactMonomial<F>(term.word), term.coefficient);
  return text(p);
}

// Moments in ascending (index, monomial) order; `keys` name them in `aliases`.
template <class F>
struct MomentOrder {
  const MonomialIndex<F, MomentAlias>& aliases;
  const std::vector<std::uint32_t>& keys;

  bool operator()(std::uint32_t a, std::uint32_t b) const {
    const Monomial<F>& x = aliases.key(keys[a]);
    const Monomial<F>& y = aliases.key(keys[b]);
    if (x.moment_matrix_id != y.moment_matrix_id) return x.moment_matrix_id < y.moment_matrix_id;
    return x < y;
  }
  // The moments' numbers in that order, or nothing when they are in it.
  std::vector<std::uint32_t> reordered() const {
    const auto count = static_cast<std::uint32_t>(keys.size());
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    if (std::is_sorted(order.begin(), order.end(), *this)) return {};
    std::sort(order.begin(), order.end(), *this);
    return order;
  }
};

// The places of a record's entries (block, moment, adjoint, row, column),
// the same for every coefficient type.
struct EntryPlaces {
  std::vector<std::uint32_t>& block;
  std::vector<std::uint32_t>& row;
  std::vector<std::uint32_t>& col;
  std::vector<std::uint32_t>& moment;
  std::vector<std::uint8_t>& adjoint;

  auto key(std::size_t e) const { return std::tuple(block[e], moment[e], adjoint[e], row[e], col[e]); }
  bool same(std::size_t k, std::size_t l) const { return key(k) == key(l); }
  // The entries in the record's order, those of one place in the order
  // they came.
  std::vector<std::uint32_t> order() const {
    std::vector<std::uint32_t> order(row.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    return order;
  }
  // Only the entries `kept`, in that order.
  void keep(const std::vector<std::uint32_t>& kept) {
    const auto gather = [&](auto& values) {
      std::remove_reference_t<decltype(values)> out;
      out.reserve(kept.size());
      for (const std::uint32_t e : kept) out.push_back(values[e]);
      values = std::move(out);
    };
    gather(block), gather(row), gather(col), gather(moment), gather(adjoint);
  }
};

// Names the moments of a block record: the same for every coefficient
// type, so compiled once per flavour.
template <class F>
class MomentNames {
 public:
  MomentNames(const ScaledRewriter<F>& rewriter, MonomialIndex<F, MomentAlias>& aliases,
              std::vector<std::uint32_t>& moment_keys, std::vector<std::uint8_t>& complex,
              std::vector<std::pair<std::uint32_t, Complex>>& relations, bool complex_relaxation)
      : rewriter_(rewriter),
        aliases_(aliases),
        moment_keys_(moment_keys),
        complex_(complex),
        relations_(relations),
        complex_relaxation_(complex_relaxation) {}

  // The moment of a normal form, found or newly named. A new moment's
  // adjoint must rewrite to a scaled monomial c·m' whose own adjoint
  // rewrites back to conj(c)⁻¹ times the moment (m' then becomes its
  // alias), or to c times the moment itself, or to 0 (then <m> = c ·
  // conj(<m>), recorded as a conjugate relation unless c is 1). Anything
  // else would give a moment two values.
  Result<MomentAlias> resolve(const Monomial<F>& m) {
    if (const auto id = aliases_.find(m); id != MonomialIndex<F, MomentAlias>::kAbsent) return aliases_.value(id);
    return name(m);
  }

 private:
  // A normal form met for the first time.
  [[gnu::noinline]] Result<MomentAlias> name(const Monomial<F>& m) {
    ZERANDOL_TRY(rewriter_.rewrite_adjoint(m, adjoint_));
    if (adjoint_.size() == 1) {
      if (const auto id = aliases_.find(adjoint_[0].word); id != MonomialIndex<F, MomentAlias>::kAbsent) {
        // <m> = conj(<m†>) = conj(c · <m'>).
        const MomentAlias& partner = aliases_.value(id);
        const MomentAlias alias{partner.moment, conjugate(times(adjoint_[0].coefficient, partner.factor)),
                                !partner.conjugated};
        aliases_.insert(m, MonomialIndex<F, MomentAlias>::hash(m), alias);
        return alias;
      }
    }
    if (adjoint_.size() > 1) return disagree(m, adjoint_);
    const auto moment = static_cast<std::uint32_t>(moment_keys_.size());
    const bool self = adjoint_.empty() || adjoint_[0].word == m;
    const Complex c = adjoint_.empty() ? Complex{0.0, 0.0} : adjoint_[0].coefficient;
    const bool pinned = self && c != Complex{1.0, 0.0};
    if (!self) {
      Monomial<F> partner = adjoint_[0].word;
      ZERANDOL_TRY(rewriter_.rewrite_adjoint(partner, back_));
      if (back_.size() != 1 || back_[0].word != m || !is_one(times(back_[0].coefficient, conjugate(c))))
        return disagree(partner, back_);
      // conj(<m>) = <m†> = c · <m'>.
      aliases_.insert(partner, MonomialIndex<F, MomentAlias>::hash(partner), MomentAlias{moment, reciprocal(c), true});
    }
    const MomentAlias alias{moment, Complex{1.0, 0.0}, false};
    moment_keys_.push_back(aliases_.insert(m, MonomialIndex<F, MomentAlias>::hash(m), alias).first);
    // A pinned moment keeps both parts; the relation ties them.
    complex_.push_back(complex_relaxation_ && (!self || pinned));
    if (pinned) relations_.emplace_back(moment, c);
    return alias;
  }

  static bool is_one(Complex z) { return std::abs(z - Complex{1.0, 0.0}) <= 1e-12; }

  static Error disagree(const Monomial<F>& m, const ScaledSum<F>& adjoint) {
    Monomial<F> written;
    F::adjoint_into(written, m);
    return Error{"The substitution rules give the moment of " + text_of(m) + " and the moment of its adjoint " +
                 text_of(written) + " values that disagree: " + text_of(written) + " rewrites to " +
                 (adjoint.empty() ? std::string("0") : text_of(adjoint)) + "."};
  }

  const ScaledRewriter<F>& rewriter_;
  MonomialIndex<F, MomentAlias>& aliases_;
  std::vector<std::uint32_t>& moment_keys_;
  std::vector<std::uint8_t>& complex_;
  std::vector<std::pair<std::uint32_t, Complex>>& relations_;
  const bool complex_relaxation_;
  ScaledSum<F> adjoint_, back_;
};

// Where a filler puts what it finds: the record's moments and entries.
// Coefficients are kept as real parts and, in a complex relaxation, the
// imaginary parts beside them.
template <class F>
struct FillTarget {
  MonomialIndex<F, MomentAlias>& aliases;
  std::vector<std::uint32_t>& moment_keys;
  std::vector<std::uint8_t>& complex;
  std::vector<std::pair<std::uint32_t, Complex>>& relations;
  std::vector<std::uint32_t>&block, &row, &col, &moment;
  std::vector<std::uint8_t>& adjoint;
  std::vector<double>& real;
  std::vector<double>* imaginary;  // complex relaxations only
};

// Fills blocks by rewriting every position of their upper triangles, and
// collects the entries and the moments they name: the same for every
// coefficient type, so compiled once per flavour.
template <class F>
class BlockFiller {
 public:
  BlockFiller(const ScaledRewriter<F>& rewriter, const FillTarget<F>& target)
      : rewriter_(rewriter),
        t_(target),
        names_{rewriter, target.aliases, target.moment_keys, target.complex, target.relations,
               target.imaginary != nullptr} {}

  // The moment block b of generating set g.
  Status fill_moment(std::uint32_t b, const std::vector<Monomial<F>>& g) {
    Monomial<F> row_adjoint;
    for (std::uint32_t i = 0; i < g.size(); ++i) {
      F::adjoint_into(row_adjoint, g[i]);
      for (std::uint32_t j = i; j < g.size(); ++j) {
        checkpoint_.step();
        if (g[i].is_identity()) {
          ZERANDOL_TRY(add(b, i, j, g[j], Complex{1.0, 0.0}));
          continue;
        }
        ZERANDOL_TRY(rewriter_.rewrite_product(row_adjoint, g[j], sum_));
        for (const auto& term : sum_) ZERANDOL_TRY(add(b, i, j, term.word, term.coefficient));
      }
    }
    return {};
  }

  // The localising block b of generating set h and constraint terms `p`.
  Status fill_localising(std::uint32_t b, const std::vector<Monomial<F>>& h,
                         const std::vector<std::pair<Monomial<F>, Complex>>& p) {
    Monomial<F> row_adjoint, left, word;
    for (std::uint32_t i = 0; i < h.size(); ++i) {
      F::adjoint_into(row_adjoint, h[i]);
      for (std::uint32_t j = i; j < h.size(); ++j) {
        checkpoint_.step();
        for (const auto& [stored, c] : p) {
          ZERANDOL_TRY(F::multiply_into(left, row_adjoint, stored));
          ZERANDOL_TRY(F::multiply_into(word, left, h[j]));
          ZERANDOL_TRY(rewriter_.rewrite(word, sum_));
          for (const auto& term : sum_) ZERANDOL_TRY(add(b, i, j, term.word, times(c, term.coefficient)));
        }
      }
    }
    return {};
  }

  // Moments renumbered in ascending (index, monomial) order; whether the
  // entries still need sorting and summing.
  bool finish() {
    if (const auto order = MomentOrder<F>{t_.aliases, t_.moment_keys}.reordered(); !order.empty()) {
      renumber(order);
      ordered_ = false;
    }
    return !ordered_;
  }

 private:
  // coefficient · <m> at (row, col) of `block`, and its conjugate at the
  // mirrored position off the diagonal.
  Status add(std::uint32_t block, std::uint32_t row, std::uint32_t col, const Monomial<F>& m, Complex coefficient) {
    auto alias = names_.resolve(m);
    if (!alias) return alias.take_error();
    push(block, row, col, alias->moment, alias->conjugated, times(coefficient, alias->factor));
    return {};
  }

  // The moments come in the order met; `order` lists them ascending.
  void renumber(const std::vector<std::uint32_t>& order) {
    const auto count = static_cast<std::uint32_t>(t_.moment_keys.size());
    std::vector<std::uint32_t> renumbered(count);
    std::vector<std::uint32_t> keys(count);
    std::vector<std::uint8_t> complex(count);
    for (std::uint32_t k = 0; k < count; ++k) {
      renumbered[order[k]] = k;
      keys[k] = t_.moment_keys[order[k]];
      complex[k] = t_.complex[order[k]];
    }
    t_.moment_keys = std::move(keys);
    t_.complex = std::move(complex);
    for (std::uint32_t id = 0; id < t_.aliases.size(); ++id)
      t_.aliases.value(id).moment = renumbered[t_.aliases.value(id).moment];
    for (std::uint32_t& m : t_.moment) m = renumbered[m];
    for (auto& relation : t_.relations) relation.first = renumbered[relation.first];
  }

  void push(std::uint32_t block, std::uint32_t row, std::uint32_t col, std::uint32_t moment, bool conjugated,
            Complex coefficient) {
    // A real moment equals its conjugate; real relaxations have no other.
    ordered_ = false;
    const bool complex = t_.complex[moment] != 0;
    append(block, row, col, moment, complex && conjugated, coefficient);
    if (row != col) append(block, col, row, moment, complex && !conjugated, conjugate(coefficient));
  }

  void append(std::uint32_t block, std::uint32_t row, std::uint32_t col, std::uint32_t moment, bool adjoint,
              Complex c) {
    t_.block.push_back(block);
    t_.row.push_back(row);
    t_.col.push_back(col);
    t_.moment.push_back(moment);
    t_.adjoint.push_back(adjoint);
    t_.real.push_back(c.real());
    if (t_.imaginary != nullptr) t_.imaginary->push_back(c.imag());
  }

  const ScaledRewriter<F>& rewriter_;
  FillTarget<F> t_;
  // The entries are in the record's order, each place once: true until
  // the first entry is added.
  bool ordered_ = true;
  MomentNames<F> names_;
  interrupt::Checkpoint checkpoint_;
  ScaledSum<F> sum_;
};

// The record's entries: a filler's, with the record's coefficient type.
template <class F, class C>
class Entries {
 public:
  static constexpr bool kComplex = std::is_same_v<C, Complex>;

  explicit Entries(BlockRelaxation<F, C>& record) : r_(record), filler_(record.rewriter, target(record)) {}

  BlockFiller<F>& filler() { return filler_; }

  // Moments renumbered in ascending (index, monomial) order; entries
  // sorted, equal ones summed and zero sums dropped.
  void finish() {
    const bool unordered = filler_.finish();
    if constexpr (kComplex) {
      r_.entry_coefficient.resize(real_.size());
      for (std::size_t k = 0; k < real_.size(); ++k) r_.entry_coefficient[k] = Complex{real_[k], imaginary_[k]};
      real_ = {}, imaginary_ = {};
    }
    if (unordered) sort_and_sum();
  }

 private:
  FillTarget<F> target(BlockRelaxation<F, C>& r) {
    std::vector<double>* imaginary = nullptr;
    if constexpr (kComplex) imaginary = &imaginary_;
    std::vector<double>* real = &real_;
    if constexpr (!kComplex) real = &r.entry_coefficient;
    return {r.aliases,   r.moment_keys, r.complex,      r.conjugate_relations, r.entry_block, r.entry_row,
            r.entry_col, r.entry_moment, r.entry_adjoint, *real,                 imaginary};
  }

  // Entries in the record's order, those of one place summed in the order
  // they came, zero sums dropped.
  void sort_and_sum() {
    const std::size_t count = r_.entry_row.size();
    EntryPlaces places{r_.entry_block, r_.entry_row, r_.entry_col, r_.entry_moment, r_.entry_adjoint};
    const std::vector<std::uint32_t> order = places.order();
    std::vector<std::uint32_t> kept;  // the first entry of each place whose sum is kept
    std::vector<C> sums;
    for (std::size_t k = 0; k < count;) {
      const std::uint32_t first = order[k];
      C sum = r_.entry_coefficient[first];
      std::size_t end = k + 1;
      for (; end < count && places.same(order[end], first); ++end) sum = sum + r_.entry_coefficient[order[end]];
      if (!is_zero(sum)) {
        kept.push_back(first);
        sums.push_back(sum);
      }
      k = end;
    }
    places.keep(kept);
    r_.entry_coefficient = std::move(sums);
  }

  BlockRelaxation<F, C>& r_;
  std::vector<double> real_, imaginary_;  // complex relaxations, until finished
  BlockFiller<F> filler_;
};

// The terms of a constraint, decoded once, coefficients as complex numbers.
template <class F, class C>
std::vector<std::pair<Monomial<F>, Complex>> decoded_terms(const Polynomial<F, C>& p) {
  std::vector<std::pair<Monomial<F>, Complex>> out;
  out.reserve(p.terms.size());
  for (const auto& [stored, c] : p.terms) out.emplace_back(stored.decode(), promote(c));
  return out;
}

// The distinct normal forms of a word under the record's rules, and the
// level sets of a set of operators: the same for every coefficient type.
template <class F>
struct NormalFormsBy {
  const ScaledRewriter<F>& rewriter;
  ScaledSum<F> sum;

  Status operator()(const Monomial<F>& word, std::vector<Monomial<F>>& forms) {
    ZERANDOL_TRY(rewriter.rewrite(word, sum));
    forms.clear();
    for (auto& term : sum) forms.push_back(std::move(term.word));
    return {};
  }
};

template <class F>
struct LevelSetsBy {
  const ScaledRewriter<F>& rewriter;
  unsigned level;
  NormalForms<F> normal_forms;

  Result<LevelSets<F>> operator()(std::uint8_t k, const std::set<Operator<F>>& set) const {
    return rewriter.plain() ? generate_level_sets(k, set, level, rewriter.plain_rewriter())
                            : generate_level_sets_by<F>(k, set, level, normal_forms);
  }
};

inline void note_filling(std::size_t blocks) {
  relaxation_log::note(log::Level::Info, [blocks] { return "Filling " + std::to_string(blocks) + " sparse blocks."; });
}

// The generating set of the moment block of index k: the level sets, then
// the extras' new normal forms.
template <class F>
[[gnu::noinline]] Status moment_generating_set(std::uint8_t k, const LevelSets<F>& levels,
                                               const std::vector<Monomial<F>>& extras, NormalForms<F> normal_forms,
                                               std::vector<Monomial<F>>& out) {
  MonomialIndex<F> seen;
  for (const auto& level : levels)
    for (const auto& g : level) {
      seen.insert(g);
      out.push_back(g);
    }
  std::vector<Monomial<F>> forms;
  for (const Monomial<F>& extra : extras) {
    if (extra.moment_matrix_id != k) continue;
    ZERANDOL_TRY(normal_forms(extra, forms));
    for (const Monomial<F>& g : forms)
      if (seen.insert(g).second) out.push_back(g);
  }
  return {};
}

template <class F>
[[gnu::noinline]] void append_decoded(const CompactMonomial<F>& m, std::vector<Monomial<F>>& out) {
  out.push_back(m.decode());
}

// The planned blocks: the same for every coefficient type, as the planner
// looks at the polynomials' monomials only.
template <class F>
[[gnu::noinline]] Result<std::vector<sparsity::PlannedBlock<F>>> plan_blocks(
    const std::vector<sparsity::SparseConstraint<F>>& constraints, const std::vector<Monomial<F>>& objective_terms,
    const std::vector<Monomial<F>>& moment_terms, const std::map<std::uint8_t, std::set<Operator<F>>>& variables,
    const std::vector<Monomial<F>>& extra_monomials, const ScaledRewriter<F>& rewriter, unsigned level,
    const Sparsity& sparsity, bool has_rules, std::vector<VariableClique<F>>& cliques,
    typename sparsity::SparsePlanner<F>::Levels levels, NormalForms<F> normal_forms) {
  bool inverses = has_rules;
  for (const auto& [k, set] : variables)
    for (const Operator<F>& op : set) inverses = inverses || op.projector();
  const sparsity::SparseInput<F> input{variables,       constraints, objective_terms, moment_terms,
                                       extra_monomials, rewriter,    level,           sparsity,
                                       inverses};
  relaxation_log::note(log::Level::Info, "Computing the sparsity structure.");
  sparsity::SparsePlanner<F> planner(input, cliques, levels, normal_forms);
  return planner.plan();
}

// The monomials of each polynomial, for the planner; then the planned
// blocks with their constraints.
template <class F, class C>
Status plan_sparse_blocks(BlockRelaxation<F, C>& r, const BlockProblem<F, C>& whole, bool has_rules,
                          const std::map<std::uint8_t, std::set<Operator<F>>>& variables,
                          const std::map<std::uint8_t, std::vector<Polynomial<F, C>>>& equalities,
                          const std::map<std::uint8_t, std::vector<Polynomial<F, C>>>& inequalities,
                          typename sparsity::SparsePlanner<F>::Levels levels, NormalForms<F> normal_forms) {
  const auto terms = [](const Polynomial<F, C>& p, std::vector<Monomial<F>>& out) {
    for (const auto& term : p.terms) append_decoded(term.first, out);
  };
  std::vector<sparsity::SparseConstraint<F>> constraints;
  std::vector<const Polynomial<F, C>*> polynomials;
  for (const BlockKind kind : {BlockKind::Localising, BlockKind::Equality})
    for (const auto& [k, list] : kind == BlockKind::Localising ? inequalities : equalities)
      for (const Polynomial<F, C>& p : list) {
        constraints.push_back({kind, k, {}});
        terms(p, constraints.back().terms);
        polynomials.push_back(&p);
      }
  std::vector<Monomial<F>> objective_terms, moment_terms;
  terms(r.objective, objective_terms);
  for (const auto& [p, value] : r.moment_equalities) terms(p, moment_terms);
  for (const auto& [p, value] : r.moment_inequalities) terms(p, moment_terms);

  ZERANDOL_ASSIGN_OR_RETURN(auto planned,
                            plan_blocks<F>(constraints, objective_terms, moment_terms, variables, whole.extra_monomials,
                                           r.rewriter, whole.base.level, whole.sparsity, has_rules, r.cliques, levels,
                                           normal_forms));
  for (sparsity::PlannedBlock<F>& b : planned)
    r.blocks.push_back(Block<F, C>{b.kind, b.k, std::move(b.generating_set),
                                   b.kind == BlockKind::Moment ? Polynomial<F, C>{} : *polynomials[b.constraint],
                                   b.clique, b.step});
  return {};
}

}  // namespace block_detail

template <class F, class C>
BlockRelaxation<F, C>::BlockRelaxation(RewritingStrategy strategy) : rewriter({}, strategy) {}
template <class F, class C>
BlockRelaxation<F, C>::BlockRelaxation(BlockRelaxation&&) noexcept = default;
template <class F, class C>
BlockRelaxation<F, C>::~BlockRelaxation() = default;

template <class F, class C>
Status BlockRelaxation<F, C>::build(BlockProblem<F, C> whole) {
  using namespace relaxation_detail;
  using log::Level;
  RelaxationProblem<F, C>& problem = whole.base;

  const auto variables = variable_sets(problem.operators);
  const bool has_rules = !whole.substitutions.empty();
  rewriter = ScaledRewriter<F>(std::move(whole.substitutions), rewriter.strategy());

  std::map<std::uint8_t, std::vector<Polynomial<F, C>>> equalities, inequalities;
  ZERANDOL_TRY(partition_operator_constraints(problem, variables, rewriter, equalities, inequalities));
  for (std::size_t i = 0; i < whole.extra_monomials.size(); ++i)
    if (const std::uint8_t k = whole.extra_monomials[i].moment_matrix_id; !variables.contains(k))
      return Error{"The monomial at index " + std::to_string(i) +
                   " in the extra monomials is defined using the moment matrix identifier " + std::to_string(k) +
                   " which isn't associated with a moment matrix."};

  add_default_normalisations(problem, variables);
  ZERANDOL_TRY(rewrite_moments_and_objective(problem, rewriter, moment_equalities, moment_inequalities, objective));

  // Generating sets: the level sets, then the extras' new normal forms.
  block_detail::NormalFormsBy<F> normal_forms{rewriter, {}};
  const block_detail::LevelSetsBy<F> make_levels{rewriter, problem.level, normal_forms};

  block_detail::Entries<F, C> entries(*this);
  block_detail::BlockFiller<F>& filler = entries.filler();
  auto fill_localising = [&](std::uint32_t b) {
    return filler.fill_localising(b, blocks[b].generating_set, block_detail::decoded_terms(blocks[b].constraint));
  };

  if (whole.sparsity.any()) {
    ZERANDOL_TRY((block_detail::plan_sparse_blocks<F, C>(*this, whole, has_rules, variables, equalities, inequalities,
                                                         make_levels, normal_forms)));
    block_detail::note_filling(blocks.size());
    for (std::uint32_t b = 0; b < blocks.size(); ++b)
      ZERANDOL_TRY(blocks[b].kind == BlockKind::Moment ? filler.fill_moment(b, blocks[b].generating_set)
                                                        : fill_localising(b));
    entries.finish();
    note(Level::Info, "Finished setting relaxation.");
    return {};
  }

  std::map<std::uint8_t, LevelSets<F>> level_sets;
  for (const auto& [k, set] : variables) {
    auto levels = make_levels(k, set);
    if (!levels) return levels.take_error();
    Block<F, C> block{BlockKind::Moment, k, {}, {}};
    ZERANDOL_TRY(block_detail::moment_generating_set<F>(k, *levels, whole.extra_monomials, normal_forms,
                                                        block.generating_set));
    level_sets.emplace(k, std::move(*levels));
    blocks.push_back(std::move(block));
  }

  // Plain rules: get_relaxation's matrices, keyed as it keys them.
  const std::size_t moment_blocks = blocks.size();
  for (std::uint32_t b = 0; b < moment_blocks; ++b) {
    if (rewriter.plain()) {
      ZERANDOL_ASSIGN_OR_RETURN(auto matrix,
                                (build_moment_matrix<F, C>(blocks[b].generating_set, rewriter.plain_rewriter())));
      first_moment.push_back(first_moment.back() + static_cast<std::uint32_t>(matrix.entry_count()));
      complex.insert(complex.end(), matrix.parts().complex.begin(), matrix.parts().complex.end());
      shared_matrices.push_back(std::move(matrix));
      continue;
    }
    ZERANDOL_TRY(filler.fill_moment(b, blocks[b].generating_set));
  }

  // Localising blocks (PSD), then equality blocks.
  for (const BlockKind kind : {BlockKind::Localising, BlockKind::Equality}) {
    const auto& by_index = kind == BlockKind::Localising ? inequalities : equalities;
    note(Level::Debug, kind == BlockKind::Localising ? "Computing localizing matrices for inequality constraints."
                                                      : "Computing localizing matrices for equality constraints.");
    for (std::uint32_t m = 0; m < moment_blocks; ++m) {
      const std::uint8_t k = blocks[m].moment_matrix_id;
      const LevelSets<F>& levels = level_sets.at(k);
      for (const Polynomial<F, C>& p : constraints_of(by_index, k)) {
        const unsigned l = localising_level(problem.level, degree(p), levels.size());
        const auto b = static_cast<std::uint32_t>(blocks.size());
        Block<F, C> block{kind, k, {}, p};
        for (std::size_t level = 0; level < std::min<std::size_t>(levels.size(), std::size_t{l} + 1); ++level)
          block.generating_set.insert(block.generating_set.end(), levels[level].begin(), levels[level].end());
        blocks.push_back(std::move(block));
        if (rewriter.plain()) {
          ZERANDOL_ASSIGN_OR_RETURN(auto matrix,
                                    build_localising_matrix(rewriter.plain_rewriter(), p, l, levels, shared_matrices[m]));
          shared_matrices.push_back(std::move(matrix));
          continue;
        }
        ZERANDOL_TRY(fill_localising(b));
      }
    }
  }
  entries.finish();
  note(Level::Info, "Finished setting relaxation.");
  return {};
}

template <class F, class C>
const Monomial<F>& BlockRelaxation<F, C>::moment(std::uint32_t k) const {
  if (shared_matrices.empty()) return aliases.key(moment_keys[k]);
  const std::size_t b = std::upper_bound(first_moment.begin(), first_moment.end(), k) - first_moment.begin() - 1;
  return shared_matrices[b].key(k - first_moment[b]);
}

template <class F, class C>
std::optional<MomentAlias> BlockRelaxation<F, C>::known(const Monomial<F>& m) const {
  if (shared_matrices.empty()) {
    const auto id = aliases.find(m);
    if (id == MonomialIndex<F, MomentAlias>::kAbsent) return std::nullopt;
    return aliases.value(id);
  }
  for (std::uint32_t b = 0; b + 1 < first_moment.size(); ++b) {
    if (blocks[b].moment_matrix_id != m.moment_matrix_id) continue;
    const auto e = shared_matrices[b].find(m);
    if (!e) return std::nullopt;
    return MomentAlias{first_moment[b] + *e, Complex{1.0, 0.0}, false};
  }
  return std::nullopt;
}

// Block by block, the positions of each entry and then its adjoint
// positions: the record's order, since every matrix's keys ascend and the
// moment matrices' keys are the moments in order. `moment_block[b]` is the
// moment block of block b's index.
template <class F>
void read_shared_places(const std::vector<const MomentMatrixLayout<F>*>& matrices,
                        const std::vector<std::uint32_t>& moment_block, const std::vector<std::uint32_t>& first_moment,
                        BlockEntryPlaces& out) {
  std::size_t total = 0;
  for (const MomentMatrixLayout<F>* matrix : matrices) total += matrix->rows.size();
  out.block.reserve(total), out.row.reserve(total), out.col.reserve(total), out.moment.reserve(total);
  out.adjoint.reserve(total);
  for (std::uint32_t b = 0; b < matrices.size(); ++b) {
    const MomentMatrixLayout<F>& parts = *matrices[b];
    const std::uint32_t m = moment_block[b];
    const std::size_t at = out.row.size(), added = parts.rows.size();
    out.block.resize(at + added, b);
    out.row.insert(out.row.end(), parts.rows.begin(), parts.rows.end());
    out.col.insert(out.col.end(), parts.cols.begin(), parts.cols.end());
    out.moment.resize(at + added);
    out.adjoint.resize(at + added);
    for (std::uint32_t e = 0; e < parts.keys.size(); ++e) {
      const std::uint32_t moment = first_moment[m] + (b == m ? e : matrices[m]->keys.find(parts.keys.key(e)));
      for (std::uint32_t side = 0; side < 2; ++side)
        for (std::uint64_t k = parts.bounds[2 * e + side]; k < parts.bounds[2 * e + side + 1]; ++k) {
          out.moment[at + k] = moment;
          out.adjoint[at + k] = static_cast<std::uint8_t>(side);
        }
    }
  }
}

template <class F, class C>
BlockEntryArrays<C> BlockRelaxation<F, C>::read_shared_entries() const {
  BlockEntryArrays<C> out;
  std::vector<const MomentMatrixLayout<F>*> matrices;
  std::vector<std::uint32_t> moment_block;
  std::size_t total = 0;
  for (std::uint32_t b = 0; b < shared_matrices.size(); ++b) {
    matrices.push_back(&shared_matrices[b].parts());
    total += shared_matrices[b].position_count();
    std::uint32_t m = 0;  // the moment block of its index
    while (blocks[m].moment_matrix_id != blocks[b].moment_matrix_id) ++m;
    moment_block.push_back(m);
  }
  read_shared_places(matrices, moment_block, first_moment, out);
  out.coefficient.reserve(total);
  for (const MomentMatrix<F, C>& matrix : shared_matrices) {
    const auto& data = matrix.parts().data;
    if (data.empty()) out.coefficient.resize(out.coefficient.size() + matrix.position_count(), C{1});
    else out.coefficient.insert(out.coefficient.end(), data.begin(), data.end());
  }
  return out;
}

template <class F, class C>
Result<MomentAlias> BlockRelaxation<F, C>::locate(const Monomial<F>& m) const {
  if (const auto alias = known(m)) return *alias;
  ScaledSum<F> adjoint;
  ZERANDOL_TRY(rewriter.rewrite_adjoint(m, adjoint));
  if (adjoint.size() == 1)
    if (const auto partner = known(adjoint[0].word))
      return MomentAlias{partner->moment, conjugate(times(adjoint[0].coefficient, partner->factor)), !partner->conjugated};
  return Error{"Couldn't find monomial " + block_detail::text_of(m) + " or its adjoint in the moment matrix."};
}

}  // namespace zerandol
