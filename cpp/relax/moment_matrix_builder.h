// Fills the moment matrix of one generating set g_0 .. g_{n-1}: the scan
// over the upper triangle, row by row, gives every position the moment of
// rewrite(adjoint(g_i) · g_j) (g_j itself in row 0). A moment and its
// rewritten adjoint share one entry, keyed by whichever the scan meets
// first; in a complex relaxation an entry whose key differs from its
// rewritten adjoint keeps the mirrored positions as adjoint positions.
//
// The scan stores one 32-bit word per upper position (the entry's id in
// order of discovery, plus a bit for "met as the adjoint of the key"); no
// key is copied unless new, products are formed in scratch monomials, and
// the adjoint of a monomial is rewritten only the first time it is met.
// Then the assembler sorts the keys once, and walking the full matrix
// row-major through those words drops every entry's positions into its
// slice already in (row, column) order.
#pragma once
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <type_traits>
#include <vector>

#include "core/coefficient.h"
#include "core/interrupt.h"
#include "core/monomial.h"
#include "core/monomial_index.h"
#include "core/result.h"
#include "core/rewrite.h"
#include "core/too_large.h"
#include "relax/moment_matrix.h"
#include "relax/moment_matrix_assembler.h"

namespace zerandol {

// What a moment matrix of n generating monomials asks for: a 32-bit word per
// upper position during the scan, a 32-bit row and column per position, and
// at worst a distinct moment per upper position, kept as a key (twice while
// the keys are sorted) with its index slot.
template <class F>
[[noreturn]] void moment_matrix_too_large(std::size_t n) {
  const double positions = static_cast<double>(n) * static_cast<double>(n);
  const double per_upper_position = 4 + 2 * sizeof(Monomial<F>) + 16;
  throw TooLarge("the moment matrix would have " + std::to_string(n) + " × " + std::to_string(n) + " positions (" +
                 about_gigabytes(positions * 8 + positions / 2 * per_upper_position) + ")");
}

namespace detail {

// Every coefficient of a moment matrix is 1: the scan is the same for real
// and complex relaxations but for which entries get adjoint positions, and
// is compiled once per flavour.
template <class F>
[[gnu::noinline]] Result<MomentMatrixLayout<F>> scan_moment_matrix(const std::vector<Monomial<F>>& generating_set,
                                                                   const Rewriter<F>& rewriter,
                                                                   bool complex_relaxation) {
  constexpr std::uint32_t kAdjointBit = std::uint32_t{1} << 31;
  const std::size_t n = generating_set.size();
  if (n > std::size_t{0xffffffff}) moment_matrix_too_large<F>(n);

  std::vector<std::uint8_t> complex;  // per entry in the order met

  // Offsets of the rows of the upper triangle in `cells`.
  std::vector<std::size_t> row_start(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) row_start[i + 1] = row_start[i] + (n - i);
  std::vector<std::uint32_t> cells;
  cells.reserve(row_start[n]);

  // Every monomial met so far with its cell word: the keys, and the
  // monomials found as the rewritten adjoint of a key. A key is never
  // removed, so what the adjoint lookup found for a monomial stays true and
  // its rewrite is done once, however often the monomial recurs.
  using Seen = MonomialIndex<F, std::uint32_t>;
  Seen seen;
  std::uint32_t entries = 0;

  std::vector<Monomial<F>> row_adjoints(n);
  for (std::size_t i = 0; i < n; ++i) F::adjoint_into(row_adjoints[i], generating_set[i]);
  // The moment of position (i, j) before its lookup: g_j in row 0.
  auto form = [&](std::size_t i, std::size_t j, Monomial<F>& out) -> Status {
    if (i == 0) {
      out = generating_set[j];
      return {};
    }
    return rewriter.rewrite_product(out, row_adjoints[i], generating_set[j]);
  };
  // Looks m up, or records it as an alias or a new key.
  Monomial<F> a;
  auto record = [&](const Monomial<F>& m, std::uint64_t h) -> Status {
    if (const auto id = seen.find(m, h); id != Seen::kAbsent) {
      cells.push_back(seen.value(id));
      return {};
    }
    ZERANDOL_TRY(rewriter.rewrite_adjoint(a, m));
    std::uint32_t cell;
    if (const auto id = seen.find(a); id != Seen::kAbsent && (seen.value(id) & kAdjointBit) == 0) {
      cell = seen.value(id) | kAdjointBit;
    } else {
      if (entries == kAdjointBit - 1)
        throw TooLarge("the moment matrix would have more than " + std::to_string(kAdjointBit - 1) + " distinct moments");
      cell = entries++;
      complex.push_back(complex_relaxation && a != m);
    }
    seen.insert(m, h, cell);
    cells.push_back(cell);
    return {};
  };

  // One position ahead: the next moment is formed, and its table slot
  // fetched, before the current one is looked up, so the cache miss of the
  // probe overlaps the rewrite. A failure of the next one is reported only
  // after the current one is done, as a plain scan would.
  interrupt::Checkpoint checkpoint;
  Monomial<F> first, second;
  Monomial<F>*current = &first, *next = &second;
  std::size_t i = 0, j = 0;
  Status current_status = n > 0 ? form(0, 0, *current) : Status{};
  std::uint64_t current_hash = n > 0 && current_status ? Seen::hash(*current) : 0;
  for (; i < n;) {
    checkpoint.step();
    ZERANDOL_TRY(std::move(current_status));
    const std::size_t next_i = j + 1 < n ? i : i + 1, next_j = j + 1 < n ? j + 1 : i + 1;
    Status next_status;
    std::uint64_t next_hash = 0;
    if (next_i < n) {
      next_status = form(next_i, next_j, *next);
      if (next_status) {
        next_hash = Seen::hash(*next);
        seen.prefetch(next_hash);
      }
    }
    ZERANDOL_TRY(record(*current, current_hash));
    std::swap(current, next);
    current_status = std::move(next_status);
    current_hash = next_hash;
    i = next_i, j = next_j;
  }

  // The keys, in ascending order, become the entries. Keys were inserted
  // in entry order, so moving them to the front in place puts key e at e
  // and frees the aliases before the final index is built.
  MomentMatrixAssembler<F> assembler(n);
  {
    auto keys = std::move(seen).release();
    std::size_t kept = 0;
    for (auto& e : keys) {
      if ((e.value & kAdjointBit) != 0) continue;
      if (&keys[kept] != &e) keys[kept] = std::move(e);
      ++kept;
    }
    keys.resize(kept);
    std::vector<std::uint32_t> order(entries);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) { return keys[x].key < keys[y].key; });
    assembler.order_entries(order, [&](std::uint32_t e) { return std::move(keys[e].key); }, complex);
  }
  for (std::uint32_t& cell : cells) cell = assembler.entry(cell & ~kAdjointBit) | (cell & kAdjointBit);

  // Sizes of the slices: a real entry takes (i, j) and (j, i), once on the
  // diagonal; a complex one takes one of them in each of its two maps.
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i; j < n; ++j) {
      const std::uint32_t e = cells[row_start[i] + (j - i)] & ~kAdjointBit;
      if (assembler.complex(e)) assembler.count(2 * e), assembler.count(2 * e + 1);
      else assembler.count(2 * e, i == j ? 1 : 2);
    }
  }
  assembler.lay_out();

  // A position takes the key's own moment when it was met directly in the
  // upper triangle or as the adjoint in the lower one.
  auto side = [&](std::uint32_t cell, bool mirrored) -> std::size_t {
    const std::uint32_t e = cell & ~kAdjointBit;
    if (!assembler.complex(e)) return 2 * e;
    const bool adjoint = (cell & kAdjointBit) != 0;
    return 2 * e + (adjoint != mirrored ? 1 : 0);
  };
  for (std::size_t r = 0; r < n; ++r) {
    checkpoint.steps(n);
    for (std::size_t c = 0; c < r; ++c) assembler.place(side(cells[row_start[c] + (r - c)], true), r, c);
    const std::uint32_t diagonal = cells[row_start[r]] & ~kAdjointBit;
    assembler.place(2 * diagonal, r, r);
    if (assembler.complex(diagonal)) assembler.place(2 * diagonal + 1, r, r);
    for (std::size_t c = r + 1; c < n; ++c) assembler.place(side(cells[row_start[r] + (c - r)], false), r, c);
  }
  return std::move(assembler).finish();
}

}  // namespace detail

// Running out of memory anywhere in the build (the scan's words, the keys,
// the positions) is reported with the size of the matrix asked for.
template <class F, class C>
Result<MomentMatrix<F, C>> build_moment_matrix(const std::vector<Monomial<F>>& generating_set,
                                               const Rewriter<F>& rewriter) {
  try {
    ZERANDOL_ASSIGN_OR_RETURN(auto layout,
                              detail::scan_moment_matrix(generating_set, rewriter, std::is_same_v<C, Complex>));
    return MomentMatrix<F, C>(typename MomentMatrix<F, C>::Parts{{std::move(layout)}, {}});
  } catch (const TooLarge&) {
    throw;
  } catch (const std::bad_alloc&) {
    moment_matrix_too_large<F>(generating_set.size());
  }
}

// Compiled once per variant, with the relaxation builder of its flavour
// (sdp_relaxation_<flavour>.cpp): both builders use it.
#define ZERANDOL_BUILD_MOMENT_MATRIX(KIND, F, C) \
  KIND template Result<MomentMatrix<F, C>> build_moment_matrix(const std::vector<Monomial<F>>&, const Rewriter<F>&)
ZERANDOL_BUILD_MOMENT_MATRIX(extern, NonCommutative, double);
ZERANDOL_BUILD_MOMENT_MATRIX(extern, NonCommutative, Complex);
ZERANDOL_BUILD_MOMENT_MATRIX(extern, Commutative, double);
ZERANDOL_BUILD_MOMENT_MATRIX(extern, Commutative, Complex);

}  // namespace zerandol
