// Commutative products over few variables on packed exponent words. When
// both factors use at most 32 variables in all (one index, as multiply has
// checked) and no product can reach degree 255, every monomial becomes a
// 64- or 128-bit word of exponent lanes, each just wide enough for the
// product's degree, and a term product is one integer addition. Sums are
// folded per monomial in the order of the term products, exactly as
// TermAccumulator folds them, into a dense array over the exponent grid
// when it is not much larger than the work, else into a flat hash table
// on the word; the distinct monomials then come out in monomial order, so
// the result is the general product's bit for bit. Anything else returns
// nothing and takes the general path, which also owns every error.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/commutative.h"
#include "core/interrupt.h"
#include "core/interruptible_sort.h"
#include "core/polynomial.h"
#include "core/radix_sort.h"

namespace zerandol::packed {

using u128 = unsigned __int128;

inline constexpr unsigned kMaxVariables = 32;
// Degrees up to 254 keep every exponent below the all-ones lane, which the
// sort key and the empty slot marker use.
inline constexpr unsigned kMaxDegree = 254;
// Scratch kept between calls up to this size; larger is freed after use.
inline constexpr std::size_t kKeptScratchBytes = std::size_t{32} << 20;
// The dense grid is used while it has at most this many cells (and not
// too many per term product: see run).
inline constexpr std::size_t kMaxDenseCells = std::size_t{1} << 25;
// Cells per term product that a dense grid folded in slices may walk.
inline constexpr std::size_t kMaxWalkedCells = 16;
// From this many distinct monomials the hash path's keys are radix sorted.
inline constexpr std::size_t kRadixMinimum = 2048;

// The variables of both factors in operator order, and what the packing
// needs to know about them.
struct Layout {
  unsigned count = 0;
  std::array<std::uint64_t, kMaxVariables> keys{};  // operator keys, ascending
  std::array<unsigned, kMaxVariables> max_left{}, max_right{};
  std::uint32_t projector_left = 0, projector_right = 0;  // bit i: variable i
  std::uint8_t moment_matrix_id = 0;
  // Bits per lane: enough for every exponent of the product below all ones.
  unsigned bits = 8;
  // Each variable's stored item with exponent 0, when every one compresses.
  std::array<std::uint64_t, kMaxVariables> stored{};
  bool all_stored = false;

  // The variable of a monomial item (operator key << 8 | exponent).
  unsigned variable(std::uint64_t item) const {
    return static_cast<unsigned>(std::lower_bound(keys.begin(), keys.begin() + count, item >> 8) - keys.begin());
  }
  // Lane of variable i: the first variable is the most significant lane.
  unsigned shift(unsigned i) const { return bits * (count - 1 - i); }
  unsigned all_ones() const { return (1u << bits) - 1; }
};

// Adds a factor's variables to the layout and gives its highest degree;
// false when it does not fit (more than 32 variables in all, a zero
// exponent, or a projector raised to a power).
template <class C>
bool collect(Layout& layout, const Polynomial<Commutative, C>& p, unsigned& max_degree) {
  max_degree = 0;
  for (const auto& [m, c] : p.terms) {
    unsigned degree = 0;
    for (std::uint64_t item : m.items()) {
      const std::uint64_t key = item >> 8;
      unsigned i = 0;
      while (i < layout.count && layout.keys[i] != key) ++i;
      if (i == layout.count) {
        if (layout.count == kMaxVariables) return false;
        layout.keys[layout.count++] = key;
      }
      const unsigned e = Commutative::entry_exponent(item);
      if (e == 0 || (Operator<Commutative>::from_key(key).projector() && e != 1)) return false;
      degree += e;
    }
    max_degree = std::max(max_degree, degree);
  }
  return true;
}

// Sorts the keys and records per-variable maxima of each factor.
template <class C>
void finish_layout(Layout& layout, const Polynomial<Commutative, C>& p, const Polynomial<Commutative, C>& q) {
  std::sort(layout.keys.begin(), layout.keys.begin() + layout.count);
  auto scan = [&](const auto& poly, auto& max, std::uint32_t& projectors) {
    for (const auto& [m, c] : poly.terms)
      for (std::uint64_t item : m.items()) {
        const unsigned i = layout.variable(item);
        max[i] = std::max(max[i], Commutative::entry_exponent(item));
        if (Commutative::entry_operator(item).projector()) projectors |= 1u << i;
      }
  };
  scan(p, layout.max_left, layout.projector_left);
  scan(q, layout.max_right, layout.projector_right);
  layout.all_stored = true;
  for (unsigned i = 0; i < layout.count; ++i) {
    const auto item = CompactMonomial<Commutative>::stored_item(layout.keys[i] << 8, layout.moment_matrix_id);
    layout.all_stored = layout.all_stored && item;
    layout.stored[i] = item.value_or(0);
  }
}

template <class W>
W pack(const Layout& layout, const CompactMonomial<Commutative>& m) {
  W w = 0;
  for (std::uint64_t item : m.items()) {
    w |= W{Commutative::entry_exponent(item)} << layout.shift(layout.variable(item));
  }
  return w;
}

template <class W>
unsigned lane(const Layout& layout, W w, unsigned i) {
  return static_cast<unsigned>(w >> layout.shift(i)) & layout.all_ones();
}

// Appends the term of exponents e (one per variable of the layout), built
// in place.
template <class C>
void append_term(Polynomial<Commutative, C>& out, const Layout& layout, const unsigned* e, C c) {
  using Stored = CompactMonomial<Commutative>;
  std::uint64_t items[kMaxVariables];
  std::uint32_t n = 0;
  if (layout.all_stored) {
    for (unsigned i = 0; i < layout.count; ++i)
      if (e[i] != 0) items[n++] = layout.stored[i] | e[i];
    if (n <= Stored::kInline) {
      out.terms.emplace_back(Stored::from_stored(items, n, layout.moment_matrix_id), c);
      return;
    }
    n = 0;
  }
  for (unsigned i = 0; i < layout.count; ++i)
    if (e[i] != 0) items[n++] = layout.keys[i] << 8 | e[i];
  out.terms.emplace_back(Stored(items, n, layout.moment_matrix_id), c);
}

// A running sum as TermAccumulator keeps it: `present` is false before the
// first term and after the sum cancelled to zero; either way the next term
// starts afresh.
template <class C>
struct FlaggedSum {
  C sum = C{};
  bool present = false;

  // Without branches: whether a cell is present is hard to predict. The
  // sum of a cell that cancelled is never read again.
  void add(C c) {
    const C next = present ? sum + c : c;
    present = !present || !is_zero(next);
    sum = next;
  }
  bool taken() const { return present; }
  C value() const { return sum; }
};

// A bare running sum, exact when no term product is zero: then a fresh
// sum, 0 + c, is c; a sum that cancels is +0, which the next term turns
// into that term; and a nonzero sum is one that is present.
struct PlainSum {
  double sum = 0;

  void add(double c) { sum += c; }
  bool taken() const { return sum != 0; }
  double value() const { return sum; }
};

// Whether no term product of p and q can be zero: no zero coefficient and
// none so small that a product underflows. Complex products are left out:
// their parts are often zero, and 0 + (-0) loses the sign of a zero part.
inline bool products_nonzero(const Polynomial<Commutative, double>& p, const Polynomial<Commutative, double>& q) {
  auto smallest = [](const auto& poly) {
    double lo = std::numeric_limits<double>::infinity();
    for (const auto& [m, c] : poly.terms) {
      if (c == 0) return 0.0;
      if (std::fabs(c) < lo) lo = std::fabs(c);
    }
    return lo;
  };
  return smallest(p) * smallest(q) >= std::numeric_limits<double>::min();
}

// A scratch buffer kept per thread and per element type. Every call leaves
// it in its resting state (all cells absent); one that unwinds frees it.
template <class T>
class Scratch {
 public:
  explicit Scratch(std::vector<T>& buffer) : buffer_(buffer) {}
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    if (!done_ || buffer_.capacity() * sizeof(T) > kKeptScratchBytes) std::vector<T>().swap(buffer_);
  }
  // Room for n cells, new ones in the resting state `rest`.
  T* get(std::size_t n, const T& rest) {
    if (buffer_.size() < n) buffer_.resize(n, rest);
    return buffer_.data();
  }
  void done() { done_ = true; }

 private:
  std::vector<T>& buffer_;
  bool done_ = false;
};

// ---- dense grid ------------------------------------------------------------

// Cells of the grid of exponent vectors with radix max_left + max_right + 1
// per variable, the last variable varying fastest; the index of a product
// is the sum of the factors' indices. A grid larger than the cache is
// folded one slice at a time, a slice being the cells of one exponent of
// the first variable: each slice takes the term products whose exponents
// of that variable add up to it, and is emitted while it is still in the
// cache. A cell's products still arrive in the order of the term products.
template <class C, class S>
class DenseProduct {
 public:
  DenseProduct(const Layout& layout) : layout_(layout) {
    std::size_t stride = 1;
    for (unsigned i = layout.count; i-- > 0;) {
      stride_[i] = stride;
      radix_[i] = layout.max_left[i] + layout.max_right[i] + 1;
      stride *= radix_[i];
    }
  }

  Polynomial<Commutative, C> run(const Polynomial<Commutative, C>& p, const Polynomial<Commutative, C>& q,
                                 std::size_t cells) {
    sliced_ = layout_.count > 1 && cells * sizeof(S) > kSliceBytes;
    const std::size_t slice = sliced_ ? stride_[0] : cells;
    prepare(p, q);
    thread_local std::vector<S> buffer;
    Scratch<S> scratch(buffer);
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

  // A factor's monomial: its exponent of the first variable when the grid
  // is sliced (else 0), and its cell within a slice.
  struct Placed {
    unsigned top;
    std::size_t at;
  };
  Placed place(const CompactMonomial<Commutative>& m) const {
    Placed placed{0, 0};
    for (std::uint64_t item : m.items()) {
      const unsigned i = layout_.variable(item), e = Commutative::entry_exponent(item);
      if (sliced_ && i == 0) placed.top = e;
      else placed.at += e * stride_[i];
    }
    return placed;
  }

  // The left factor's places in term order; the right factor's grouped by
  // exponent of the first variable, in term order within a group.
  void prepare(const Polynomial<Commutative, C>& p, const Polynomial<Commutative, C>& q) {
    left_.reserve(p.terms.size());
    for (const auto& [u, c] : p.terms) left_.push_back(place(u));
    const unsigned groups = (sliced_ ? layout_.max_right[0] : 0) + 1;
    group_start_.assign(groups + 1, 0);
    std::vector<Placed> placed(q.terms.size());
    for (std::size_t j = 0; j < placed.size(); ++j) {
      placed[j] = place(q.terms[j].first);
      ++group_start_[placed[j].top + 1];
    }
    for (unsigned g = 1; g <= groups; ++g) group_start_[g] += group_start_[g - 1];
    right_.resize(placed.size());
    weights_.resize(placed.size());
    std::vector<std::size_t> next(group_start_.begin(), group_start_.end() - 1);
    for (std::size_t j = 0; j < placed.size(); ++j) {
      const std::size_t k = next[placed[j].top]++;
      right_[k] = placed[j].at;
      weights_[k] = q.terms[j].second;
    }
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
    for (std::size_t i = 0; i < cells; ++i) taken += grid_[i].taken();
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
        for (unsigned k = 0; k < n; ++k) mask |= std::uint64_t{row[from + k].taken()} << k;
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
    if (!s.taken()) return;
    append_term(out_, layout_, exponents_.data(), s.value());
    s = S{};
  }

  const Layout& layout_;
  std::array<std::size_t, kMaxVariables> stride_{};
  std::array<unsigned, kMaxVariables> radix_{};
  std::array<unsigned, kMaxVariables> exponents_{};
  bool sliced_ = false;
  std::vector<Placed> left_;
  std::vector<std::size_t> group_start_, right_;
  std::vector<C> weights_;
  S* grid_ = nullptr;
  Polynomial<Commutative, C> out_;
};

// ---- hash table ------------------------------------------------------------

template <class W, class S>
struct Slot {
  W key;  // all ones: empty (no exponent is a lane of all ones)
  S sum;
};

// Open addressing with linear probing on the packed word.
template <class W, class C, class S>
class HashProduct {
 public:
  static constexpr W kEmpty = ~W{0};

  HashProduct(const Layout& layout) : layout_(layout) {
    for (unsigned i = 0; i < layout.count; ++i) {
      lane_low_ |= W{1} << layout.shift(i);
      lanes_ |= W{layout.all_ones()} << layout.shift(i);
      if ((layout.projector_left & layout.projector_right) >> i & 1) projectors_ |= W{1} << layout.shift(i);
    }
  }

  // The table starts small and doubles: products often fold into far
  // fewer monomials, and a table beyond the cache costs a miss per probe.
  Polynomial<Commutative, C> run(const Polynomial<Commutative, C>& p, const Polynomial<Commutative, C>& q) {
    thread_local std::vector<Slot<W, S>> buffer;
    Scratch<Slot<W, S>> scratch(buffer);
    const Slot<W, S> rest{kEmpty, S{}};
    resize(scratch, std::bit_ceil(4 * std::max({p.terms.size(), q.terms.size(), std::size_t{4}})), rest);
    std::vector<W> right(q.terms.size());
    std::vector<C> weights(q.terms.size());
    for (std::size_t j = 0; j < right.size(); ++j) {
      right[j] = pack<W>(layout_, q.terms[j].first);
      weights[j] = q.terms[j].second;
    }
    interrupt::Checkpoint checkpoint;
    for (const auto& [u, c] : p.terms) {
      checkpoint.steps(right.size());
      const W left = pack<W>(layout_, u);
      for (std::size_t j = 0; j < right.size(); ++j) {
        W w = left + right[j];
        // A projector present in both factors stays at exponent 1.
        w = (w & ~(projectors_ << 1)) | ((w >> 1) & projectors_);
        find(w, scratch, rest).add(times(weights[j], c));
      }
    }
    auto out = drain(checkpoint);
    scratch.done();
    return out;
  }

 private:
  static std::uint64_t hash(W w) {
    std::uint64_t h = static_cast<std::uint64_t>(w) * 0x9e3779b97f4a7c15ULL;
    if constexpr (sizeof(W) > 8) h ^= static_cast<std::uint64_t>(w >> 64) * 0xc2b2ae3d27d4eb4fULL;
    return h ^ (h >> 32);
  }

  S& find(W w, Scratch<Slot<W, S>>& scratch, const Slot<W, S>& rest) {
    for (std::size_t s = hash(w) & mask_;; s = (s + 1) & mask_) {
      Slot<W, S>& slot = slots_[s];
      if (slot.key == w) return slot.sum;
      if (slot.key == kEmpty) {
        if (2 * (used_ + 1) > mask_ + 1) {
          resize(scratch, 2 * (mask_ + 1), rest);
          return find(w, scratch, rest);
        }
        ++used_;
        slot.key = w;
        return slot.sum;
      }
    }
  }

  // Uses the first n slots of the scratch buffer (empty at rest), moving
  // the occupied ones of the current table over.
  void resize(Scratch<Slot<W, S>>& scratch, std::size_t n, const Slot<W, S>& rest) {
    std::vector<Slot<W, S>> moved;
    moved.reserve(used_);
    for (std::size_t s = 0; s < (slots_ ? mask_ + 1 : 0); ++s)
      if (slots_[s].key != kEmpty) {
        moved.push_back(slots_[s]);
        slots_[s] = rest;
      }
    slots_ = scratch.get(n, rest);
    mask_ = n - 1;
    for (const auto& slot : moved) {
      std::size_t s = hash(slot.key) & mask_;
      while (slots_[s].key != kEmpty) s = (s + 1) & mask_;
      slots_[s] = slot;
    }
  }

  // Sort key: per variable (most significant first) the exponent, or for
  // an absent variable 0 when no later variable follows (a shorter item
  // list is smaller) and all ones when one does (a later operator's item
  // is greater than any exponent of this one). Comparing keys is comparing
  // monomials.
  // Computed on all lanes at once, without branches on the exponents.
  W sort_key(W w) const {
    if (w == 0) return 0;
    const unsigned bits = layout_.bits;
    const W top = lane_low_ << (bits - 1), below_top = lanes_ & ~top;
    // Per lane: the low bits plus all ones below the top bit carry into
    // the top bit exactly when they are not all zero.
    const W nonzero = (((w & below_top) + below_top) | w) & top;
    const W zero_lanes = ((top & ~nonzero) >> (bits - 1)) * W{layout_.all_ones()};
    // The lanes more significant than the least significant nonzero one.
    const unsigned end = (lowest_set_bit(w) / bits + 1) * bits;
    const W earlier = end >= layout_.count * bits ? W{0} : lanes_ & (~W{0} << end);
    return w | (zero_lanes & earlier);
  }
  static unsigned lowest_set_bit(W w) {
    const auto low = static_cast<std::uint64_t>(w);
    if (sizeof(W) == 8 || low != 0) return static_cast<unsigned>(std::countr_zero(low));
    return 64 + static_cast<unsigned>(std::countr_zero(static_cast<std::uint64_t>(w >> 32 >> 32)));
  }

  struct Keyed {
    W key;
    C sum;
  };

  // The present sums in monomial order; every slot is left empty.
  Polynomial<Commutative, C> drain(interrupt::Checkpoint& checkpoint) {
    std::vector<Keyed> keyed;
    keyed.reserve(used_);
    for (std::size_t s = 0; s <= mask_; ++s) {
      Slot<W, S>& slot = slots_[s];
      if (slot.key == kEmpty) continue;
      if (slot.sum.taken()) keyed.push_back({sort_key(slot.key), slot.sum.value()});
      slot = Slot<W, S>{kEmpty, S{}};
    }
    checkpoint.steps(mask_ + 1);
    if (sizeof(W) == 8 && keyed.size() >= kRadixMinimum) {
      std::vector<Keyed> spare(keyed.size());
      const auto key = [](const Keyed& k) { return static_cast<std::uint64_t>(k.key); };
      if (!radix_sort(keyed.data(), spare.data(), keyed.size(), layout_.count * layout_.bits, key, checkpoint))
        keyed.swap(spare);
    } else {
      sort_interruptibly(
          keyed, [](const Keyed& a, const Keyed& b) { return a.key < b.key; },
          [](auto first, auto last, auto less) { std::sort(first, last, less); }, checkpoint);
    }
    Polynomial<Commutative, C> out;
    out.terms.reserve(keyed.size());
    std::array<unsigned, kMaxVariables> e{};
    for (const Keyed& k : keyed) {
      checkpoint.step();
      for (unsigned i = 0; i < layout_.count; ++i) {
        const unsigned x = lane(layout_, k.key, i);
        e[i] = x == layout_.all_ones() ? 0 : x;
      }
      append_term(out, layout_, e.data(), k.sum);
    }
    return out;
  }

  const Layout& layout_;
  W projectors_ = 0;  // lowest bit of the lanes of projectors in both factors
  W lane_low_ = 0;    // lowest bit of every lane
  W lanes_ = 0;       // every bit of every lane
  Slot<W, S>* slots_ = nullptr;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;
};

template <class C, class S>
Polynomial<Commutative, C> run(const Layout& layout, const Polynomial<Commutative, C>& p,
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
  if (!collect(layout, p, left_degree) || !collect(layout, q, right_degree)) return std::nullopt;
  if (left_degree + right_degree > kMaxDegree) return std::nullopt;
  layout.bits = static_cast<unsigned>(std::bit_width(left_degree + right_degree + 1));
  if (layout.count * layout.bits > 128) return std::nullopt;
  layout.moment_matrix_id = p.terms.front().first.moment_matrix_id();
  finish_layout(layout, p, q);
  if constexpr (std::is_same_v<C, double>)
    if (products_nonzero(p, q)) return run<C, PlainSum>(layout, p, q);
  return run<C, FlaggedSum<C>>(layout, p, q);
}

}  // namespace zerandol::packed
