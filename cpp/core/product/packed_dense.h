// The dense grid of a packed product: one cell per exponent vector, its
// sum (RunningSum, or PlainSum when no term product is zero) folded in the
// order of the term products; the cells come out in monomial order.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "core/interrupt.h"
#include "core/product/packed_layout.h"
#include "core/product/scratch_buffer.h"

namespace zerandol::packed {


// Cells of the grid of exponent vectors with radix max_left + max_right + 1
// per variable, the last variable varying fastest; the index of a product
// is the sum of the factors' indices. A grid larger than the cache is
// folded one slice at a time, a slice being the cells of one exponent of
// the first variable: each slice takes the term products whose exponents
// of that variable add up to it, and is emitted while it is still in the
// cache. A cell's products still arrive in the order of the term products.
//
// DenseGrid holds what does not depend on the coefficients (the grid's
// shape and the factors' places in it), compiled once (packed_dense.cpp).
class DenseGrid {
 protected:
  explicit DenseGrid(const Layout& layout);

  // A factor's monomial: its exponent of the first variable when the grid
  // is sliced (else 0), and its cell within a slice.
  struct Placed {
    unsigned top;
    std::size_t at;
  };

  // The left factor's places in term order; the right factor's grouped by
  // exponent of the first variable, in term order within a group, with
  // the terms they come from.
  void place_factors(const Monomials& p, const Monomials& q);

  const Layout& layout_;
  std::array<std::size_t, kMaxVariables> stride_{};
  std::array<unsigned, kMaxVariables> radix_{};
  std::array<unsigned, kMaxVariables> exponents_{};
  bool sliced_ = false;
  std::vector<Placed> left_;
  std::vector<std::size_t> group_start_, right_, right_term_;

 private:
  Placed place(const CompactMonomial<Commutative>& m) const;
};

template <class C, class S>
class DenseProduct : DenseGrid {
 public:
  explicit DenseProduct(const Layout& layout) : DenseGrid(layout) {}

  Polynomial<Commutative, C> run(const Polynomial<Commutative, C>& p, const Polynomial<Commutative, C>& q,
                                 std::size_t cells) {
    sliced_ = layout_.count > 1 && cells * sizeof(S) > kSliceBytes;
    const std::size_t slice = sliced_ ? stride_[0] : cells;
    prepare(p, q);
    thread_local KeptCells kept;
    RestingCells<S> scratch(kept, kKeptScratchBytes);
    // Slice 0 starts with the identity and ends the result (a monomial
    // without the first variable sorts after every one with it), so it is
    // kept aside while the other slices go through a second buffer.
    S* const first = scratch.get(sliced_ ? 2 * slice : slice, S{});
    S* const rest = first + slice;
    interrupt::Checkpoint checkpoint;
    grid_ = first;
    fold(0, p, checkpoint);
    if (!sliced_) {
      reserve_taken(slice, checkpoint);
      visit(0, 0, false, checkpoint);
    } else {
      take(0);
      grid_ = rest;
      // The result grows by reallocation, which moves rather than copies a
      // large block: cheaper than counting each slice.
      for (unsigned e = 1; e < radix_[0]; ++e) {
        fold(e, p, checkpoint);
        exponents_[0] = e;
        visit(1, 0, false, checkpoint);
      }
      exponents_[0] = 0;
      grid_ = first;
      visit(1, 0, true, checkpoint);
      out_.terms.shrink_to_fit();
    }
    scratch.done();
    return std::move(out_);
  }

 private:
  // Below this many bytes the grid is folded whole.
  static constexpr std::size_t kSliceBytes = std::size_t{1} << 20;

  // The factors placed, and the right factor's coefficients in the order
  // of its places.
  void prepare(const Polynomial<Commutative, C>& p, const Polynomial<Commutative, C>& q) {
    place_factors(term_monomials(p), term_monomials(q));
    weights_.resize(right_term_.size());
    for (std::size_t k = 0; k < right_term_.size(); ++k) weights_[k] = q.terms[right_term_[k]].second;
  }

  // Folds the term products of slice `e` (the whole grid when unsliced).
  void fold(unsigned e, const Polynomial<Commutative, C>& p, interrupt::Checkpoint& checkpoint) {
    const unsigned groups = static_cast<unsigned>(group_start_.size() - 1);
    for (std::size_t i = 0; i < left_.size(); ++i) {
      const auto [top, at] = left_[i];
      if (top > e || e - top >= groups) continue;
      const std::size_t from = group_start_[e - top], to = group_start_[e - top + 1];
      checkpoint.steps(to - from + 1);
      const C c = p.terms[i].second;
      S* row = grid_ + at;
      for (std::size_t k = from; k < to; ++k) row[right_[k]].add(times(weights_[k], c));
    }
  }

  // Room in the result for every taken cell of the grid.
  void reserve_taken(std::size_t cells, interrupt::Checkpoint& checkpoint) {
    std::size_t taken = 0;
    for (std::size_t i = 0; i < cells; ++i) taken += grid_[i].present();
    checkpoint.steps(cells);
    out_.terms.reserve(taken);
  }

  // Emits the cells whose exponents at positions >= level vary, in
  // monomial order: the all-zero rest first (nothing follows), then
  // exponents 1, 2, ... at `level`, and last the zero exponent followed by
  // a later variable (an item of a later operator compares greater).
  void visit(unsigned level, std::size_t base, bool skip_zero, interrupt::Checkpoint& checkpoint) {
    if (!skip_zero) take(base);
    if (level == layout_.count) return;
    if (level + 1 == layout_.count) {
      // The last variable, whose cells are adjacent and of which nothing
      // follows. Which cells are taken is close to random: they are found
      // 64 at a time as a bit mask rather than one branch each.
      const S* row = grid_ + base;
      const unsigned radix = radix_[level];
      checkpoint.steps(radix);
      for (unsigned from = 1; from < radix; from += 64) {
        const unsigned n = std::min(64u, radix - from);
        std::uint64_t mask = 0;
        for (unsigned k = 0; k < n; ++k) mask |= std::uint64_t{row[from + k].present()} << k;
        for (; mask != 0; mask &= mask - 1) {
          const unsigned e = from + static_cast<unsigned>(std::countr_zero(mask));
          exponents_[level] = e;
          take(base + e);
        }
      }
      exponents_[level] = 0;
      return;
    }
    for (unsigned e = 1; e < radix_[level]; ++e) {
      exponents_[level] = e;
      visit(level + 1, base + e * stride_[level], false, checkpoint);
    }
    exponents_[level] = 0;
    visit(level + 1, base, true, checkpoint);
  }

  // Appends the cell's sum, if taken, and leaves the cell absent for the
  // next call.
  void take(std::size_t at) {
    S& s = grid_[at];
    if (!s.present()) return;
    append_term(out_, layout_, exponents_.data(), s.value());
    s = S{};
  }

  std::vector<C> weights_;
  S* grid_ = nullptr;
  Polynomial<Commutative, C> out_;
};

}  // namespace zerandol::packed
