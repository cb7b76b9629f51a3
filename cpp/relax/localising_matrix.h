// The localising matrix of one operator constraint p: entry (i, j) holds the
// moments of rewrite(h_i† · p · h_j) for the generating monomials h of the
// levels up to l, keyed by the canonical monomials of the index's moment
// matrix. Coefficients that reach one position add up in the order the
// upper triangle is visited (terms in polynomial order, the mirrored
// conjugate right after each), starting from 0; a sum of 0 stays.
//
// Every contribution is recorded flat as (slice, row, column, coefficient)
// in visit order; one stable sort then groups them by entry and position,
// the sums are taken in that same order, and the assembler lays them out.
#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/arithmetic.h"
#include "core/coefficient.h"
#include "core/interrupt.h"
#include "core/monomial.h"
#include "core/monomial_index.h"
#include "core/polynomial.h"
#include "core/polynomial_text.h"
#include "core/result.h"
#include "core/rewrite.h"
#include "core/too_large.h"
#include "relax/generating_set.h"
#include "relax/moment_matrix.h"
#include "relax/moment_matrix_assembler.h"
#include "relax/relaxation_log.h"

namespace zerandol {

namespace detail {

// One coefficient at one position, for the slice of an entry named in the
// order met (2·entry, +1 for the adjoint positions).
template <class C>
struct Contribution {
  std::uint32_t slice;
  std::uint32_t row;
  std::uint32_t col;
  C value;
};

template <class C>
struct ByPlace {
  bool operator()(const Contribution<C>& a, const Contribution<C>& b) const {
    if (a.slice != b.slice) return a.slice < b.slice;
    if (a.row != b.row) return a.row < b.row;
    return a.col < b.col;
  }
};

// The entries of a localising matrix, named by the moment-matrix entry of
// their key, in the order met: the same for every coefficient type.
template <class F>
class LocalEntries {
 public:
  LocalEntries(const MomentMatrixLayout<F>& moments, const Rewriter<F>& rewriter)
      : moments_(moments), rewriter_(rewriter), local_(moments.keys.size(), kAbsent) {}

  // Where the moment of m is recorded here: its own slice and the slice of
  // its adjoint's moment. Looks among this matrix's keys first (m, then its
  // rewritten adjoint), then among the moment matrix's.
  [[gnu::noinline]] Status resolve(const Monomial<F>& m, std::uint32_t& own, std::uint32_t& mirror) {
    const auto direct = find(m);
    std::optional<std::uint32_t> through_adjoint;
    bool found_as_adjoint = false;
    std::uint32_t e = kAbsent;
    if (direct && local_[*direct] != kAbsent) {
      e = local_[*direct];
    } else {
      F::adjoint_into(adjoint_, m);
      ZERANDOL_TRY(rewriter_.rewrite_in_place(adjoint_));
      through_adjoint = find(adjoint_);
      if (through_adjoint && local_[*through_adjoint] != kAbsent) {
        e = local_[*through_adjoint];
        found_as_adjoint = true;
      } else if (direct || through_adjoint) {
        found_as_adjoint = !direct;
        const auto key = direct ? *direct : *through_adjoint;
        e = local_[key] = static_cast<std::uint32_t>(moment_entry_.size());
        moment_entry_.push_back(key);
      } else {
        std::string message = "Couldn't find the monomial ";
        F::append_text(message, m);
        return Error{message + " in the moment matrix index."};
      }
    }
    if (moments_.complex[moment_entry_[e]] == 0) {
      own = mirror = 2 * e;
    } else {
      own = 2 * e + (found_as_adjoint ? 1 : 0);
      mirror = 2 * e + (found_as_adjoint ? 0 : 1);
    }
    return {};
  }

  // The entries in ascending key order: the moment matrix's entries
  // already are.
  void order(MomentMatrixAssembler<F>& assembler) const {
    const auto count = static_cast<std::uint32_t>(moment_entry_.size());
    std::vector<std::uint8_t> complex(count);
    for (std::uint32_t e = 0; e < count; ++e) complex[e] = moments_.complex[moment_entry_[e]];
    assembler.order_entries(
        ascending_order(moment_entry_), [&](std::uint32_t e) { return moments_.keys.key(moment_entry_[e]); }, complex);
  }

 private:
  static constexpr std::uint32_t kAbsent = ~std::uint32_t{0};

  std::optional<std::uint32_t> find(const Monomial<F>& m) const {
    const auto id = moments_.keys.find(m);
    if (id == MonomialIndex<F>::kAbsent) return std::nullopt;
    return id;
  }

  const MomentMatrixLayout<F>& moments_;
  const Rewriter<F>& rewriter_;
  std::vector<std::uint32_t> local_;  // per moment-matrix entry: this matrix's entry, or kAbsent
  std::vector<std::uint32_t> moment_entry_;  // per entry: its moment-matrix entry
  Monomial<F> adjoint_;
};

template <class F, class C>
Result<MomentMatrix<F, C>> scan_localising_matrix(const Rewriter<F>& rewriter, const Polynomial<F, C>& p,
                                                  unsigned l, const LevelSets<F>& level_sets,
                                                  const MomentMatrix<F, C>& moment_matrix) {
  std::vector<const Monomial<F>*> h;
  const std::size_t used = std::min<std::size_t>(level_sets.size(), std::size_t{l} + 1);
  for (std::size_t level = 0; level < used; ++level)
    for (const Monomial<F>& g : level_sets[level]) h.push_back(&g);
  const std::size_t n = h.size();

  LocalEntries<F> entries(moment_matrix.parts(), rewriter);
  std::vector<Contribution<C>> contributions;

  interrupt::Checkpoint checkpoint;
  Monomial<F> row_adjoint;
  for (std::size_t i = 0; i < n; ++i) {
    F::adjoint_into(row_adjoint, *h[i]);
    for (std::size_t j = i; j < n; ++j) {
      checkpoint.step();
      relaxation_log::note(log::Level::Trace, [&] {
        std::string text = "Rewriting ";
        F::append_text(text, row_adjoint);
        text += " * " + zerandol::text(p) + " * ";
        F::append_text(text, *h[j]);
        return text + ", before inserting it to the localizing matrix.";
      });
      auto left = multiply_left(row_adjoint, p);
      if (!left) return left.take_error();
      auto product = multiply_right(*left, *h[j]);
      if (!product) return product.take_error();
      auto q = rewriter.rewrite(*product);
      if (!q) return q.take_error();
      relaxation_log::note(log::Level::Trace, [&] {
        return "Adding the rewritten polynomial " + zerandol::text(*q) + " to the localizing matrix.";
      });
      for (const auto& [m, c] : q->terms) {
        std::uint32_t own = 0, mirror = 0;
        ZERANDOL_TRY(entries.resolve(m.decode(), own, mirror));
        contributions.push_back({own, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), c});
        if (i != j) contributions.push_back({mirror, static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(i), conjugate(c)});
      }
    }
  }

  MomentMatrixAssembler<F> assembler(n);
  entries.order(assembler);

  // The contributions of one position summed in the order they came.
  for (Contribution<C>& c : contributions) c.slice = 2 * assembler.entry(c.slice / 2) + c.slice % 2;
  std::stable_sort(contributions.begin(), contributions.end(), ByPlace<C>{});
  std::size_t summed = 0;
  for (std::size_t k = 0; k < contributions.size();) {
    Contribution<C> sum = contributions[k];
    sum.value = C{0};
    for (; k < contributions.size() && contributions[k].slice == sum.slice && contributions[k].row == sum.row &&
           contributions[k].col == sum.col;
         ++k)
      sum.value = sum.value + contributions[k].value;
    contributions[summed++] = sum;
  }
  contributions.resize(summed);

  for (const Contribution<C>& c : contributions) assembler.count(c.slice);
  std::vector<C> data(assembler.lay_out());
  for (const Contribution<C>& c : contributions) data[assembler.place(c.slice, c.row, c.col)] = c.value;
  return MomentMatrix<F, C>(typename MomentMatrix<F, C>::Parts{{std::move(assembler).finish()}, std::move(data)});
}

}  // namespace detail

// Running out of memory is reported with the size asked for: one
// contribution per term of p at each position (each a few words).
template <class F, class C>
Result<MomentMatrix<F, C>> build_localising_matrix(const Rewriter<F>& rewriter, const Polynomial<F, C>& p,
                                                   unsigned l, const LevelSets<F>& level_sets,
                                                   const MomentMatrix<F, C>& moment_matrix) {
  try {
    return detail::scan_localising_matrix(rewriter, p, l, level_sets, moment_matrix);
  } catch (const TooLarge&) {
    throw;
  } catch (const std::bad_alloc&) {
    std::size_t n = 0;
    for (std::size_t level = 0; level < level_sets.size() && level <= l; ++level) n += level_sets[level].size();
    const double contributions = static_cast<double>(n) * static_cast<double>(n) * static_cast<double>(p.terms.size());
    throw TooLarge("the localising matrix would have " + std::to_string(n) + " × " + std::to_string(n) +
                   " positions of " + std::to_string(p.terms.size()) + " terms each (" +
                   about_gigabytes(contributions * (4 * sizeof(std::uint32_t) + sizeof(C))) + ")");
  }
}

// Compiled once per variant, with the relaxation builder of its flavour
// (sdp_relaxation_<flavour>.cpp): both builders use it.
#define ZERANDOL_BUILD_LOCALISING_MATRIX(KIND, F, C)                                                     \
  KIND template Result<MomentMatrix<F, C>> build_localising_matrix(const Rewriter<F>&, const Polynomial<F, C>&, \
                                                                   unsigned, const LevelSets<F>&,              \
                                                                   const MomentMatrix<F, C>&)
ZERANDOL_BUILD_LOCALISING_MATRIX(extern, NonCommutative, double);
ZERANDOL_BUILD_LOCALISING_MATRIX(extern, NonCommutative, Complex);
ZERANDOL_BUILD_LOCALISING_MATRIX(extern, Commutative, double);
ZERANDOL_BUILD_LOCALISING_MATRIX(extern, Commutative, Complex);

}  // namespace zerandol
