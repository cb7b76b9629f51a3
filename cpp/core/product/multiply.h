// The product of two nonzero polynomials of one index, and the one place
// that chooses how it is folded. Every strategy adds the term products in
// the same order by the same rule (RunningSum), so all give the general
// fold's result bit for bit; each one below is tried in turn, and the
// first that applies is taken:
//
// 1. Packed dense grid (packed_dense.h), commutative only: at least
//    kPackedMinimum (16) term products; at most 32 variables in all, total
//    degree at most 254, exponent lanes in 128 bits, no zero exponent or
//    projector power (packed_layout.h); no projector in both factors; a
//    grid of at most kMaxDenseCells (2^25) cells, and at most 2 cells per
//    term product, or kMaxWalkedCells (16) when the grid is folded in
//    slices of which two fit kKeptScratchBytes (32 MB). The grid is folded
//    in slices past 1 MB.
// 2. Packed hash table (packed_hash.h): the same packing otherwise, on
//    64-bit words when the lanes fit, else 128-bit; from kRadixMinimum
//    (2048) distinct monomials on 64-bit words the keys are radix sorted.
//    Both packed paths use a bare double (PlainSum) when the coefficients
//    are real and no term product can be zero.
// 3. General fold (term_accumulator.h), any flavour: a hash table of the
//    stored monomials (term_table.h); from kRecordsFrom (2^15) distinct
//    monomials, when most products so far were new ones, every key is
//    inline and as many products are still to come, the rest are written
//    down and folded by sorting (term_records.h). The distinct terms are
//    ordered by radix on short keys from 64 of them when the keys fit 64
//    bits (term_order.h), else by comparison.
#pragma once
#include <bit>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/commutative.h"
#include "core/interrupt.h"
#include "core/noncommutative.h"
#include "core/polynomial.h"
#include "core/product/packed_dense.h"
#include "core/product/packed_hash.h"
#include "core/product/packed_layout.h"
#include "core/product/term_accumulator.h"
#include "core/result.h"

namespace zerandol {

// Below this many term products the packing costs more than it saves.
inline constexpr std::size_t kPackedMinimum = 16;

namespace packed {

// The dense grid is used while it has at most this many cells (and not
// too many per term product: see fold).
inline constexpr std::size_t kMaxDenseCells = std::size_t{1} << 25;
// Cells per term product that a dense grid folded in slices may walk.
inline constexpr std::size_t kMaxWalkedCells = 16;

template <class C, class S>
Polynomial<Commutative, C> fold(const Layout& layout, const Polynomial<Commutative, C>& p,
                                const Polynomial<Commutative, C>& q) {
  const std::size_t products = p.terms.size() * q.terms.size();
  // Grid cells; the count stops growing past the dense limit.
  std::size_t cells = 1;
  for (unsigned i = 0; i < layout.count && cells <= kMaxDenseCells; ++i)
    cells *= layout.max_left[i] + layout.max_right[i] + 1;
  if ((layout.projector_left & layout.projector_right) == 0 && cells <= kMaxDenseCells) {
    // The grid walks every cell, which costs a small part of a hash insert.
    // Whole, its memory is of the order of the result's at up to two cells
    // per term product. Folded in slices, its memory is two slices, which
    // are kept between calls: then it may walk more cells.
    const std::size_t slice_bytes = cells / (layout.max_left[0] + layout.max_right[0] + 1) * sizeof(S);
    const bool small_slices = layout.count > 1 && 2 * slice_bytes <= kKeptScratchBytes;
    if (cells <= 2 * products || (small_slices && cells <= kMaxWalkedCells * products))
      return DenseProduct<C, S>(layout).run(p, q, cells);
  }
  if (layout.count * layout.bits <= 64) return HashProduct<std::uint64_t, C, S>(layout).run(p, q);
  return HashProduct<u128, C, S>(layout).run(p, q);
}

// p · q on packed words, or nothing when the packing does not apply.
template <class C>
std::optional<Polynomial<Commutative, C>> multiply(const Polynomial<Commutative, C>& p,
                                                   const Polynomial<Commutative, C>& q) {
  Layout layout;
  unsigned left_degree = 0, right_degree = 0;
  if (!collect(layout, term_monomials(p), left_degree) || !collect(layout, term_monomials(q), right_degree))
    return std::nullopt;
  if (left_degree + right_degree > kMaxDegree) return std::nullopt;
  layout.bits = static_cast<unsigned>(std::bit_width(left_degree + right_degree + 1));
  if (layout.count * layout.bits > 128) return std::nullopt;
  layout.moment_matrix_id = p.terms.front().first.moment_matrix_id();
  finish_layout(layout, term_monomials(p), term_monomials(q));
  if constexpr (std::is_same_v<C, double>)
    if (products_nonzero(p, q)) return fold<C, PlainSum>(layout, p, q);
  return fold<C, RunningSum<C>>(layout, p, q);
}

}  // namespace packed

// The general product: every term product in turn, written into one
// scratch monomial and stored from there, folded by a TermAccumulator.
template <class F, class C>
Result<Polynomial<F, C>> multiply_term_by_term(const Polynomial<F, C>& p, const Polynomial<F, C>& q) {
  TermAccumulator<F, C> acc(p.terms.size() * q.terms.size());
  interrupt::Checkpoint checkpoint;
  std::vector<Monomial<F>> right;
  right.reserve(q.terms.size());
  for (const auto& [w, d] : q.terms) right.push_back(w.decode());
  Monomial<F> product;
  for (const auto& [stored, c] : p.terms) {
    const Monomial<F> u = stored.decode();
    for (std::size_t j = 0; j < right.size(); ++j) {
      checkpoint.step();
      const C d = q.terms[j].second;
      ZERANDOL_TRY(F::multiply_into(product, u, right[j]));
      acc.add(CompactMonomial<F>(product), times(d, c));
    }
  }
  return std::move(acc).finish();
}

// p · q for nonzero p and q of one index, by the first strategy above that
// applies.
template <class F, class C>
Result<Polynomial<F, C>> multiply_nonzero(const Polynomial<F, C>& p, const Polynomial<F, C>& q) {
  if constexpr (std::is_same_v<F, Commutative>) {
    if (p.terms.size() * q.terms.size() >= kPackedMinimum)
      if (auto product = packed::multiply(p, q)) return std::move(*product);
  }
  return multiply_term_by_term(p, q);
}

// Compiled once per variant (multiply_*.cpp beside this header) rather
// than in every file that multiplies: the folds are most of the core's
// compile time.
#define ZERANDOL_MULTIPLY_NONZERO(F, C) \
  template Result<Polynomial<F, C>> multiply_nonzero(const Polynomial<F, C>&, const Polynomial<F, C>&)
extern ZERANDOL_MULTIPLY_NONZERO(NonCommutative, double);
extern ZERANDOL_MULTIPLY_NONZERO(NonCommutative, Complex);
extern ZERANDOL_MULTIPLY_NONZERO(Commutative, double);
extern ZERANDOL_MULTIPLY_NONZERO(Commutative, Complex);

}  // namespace zerandol
