// Commutative products over few variables on packed exponent words. When
// both factors use at most 16 variables in all (one index, as multiply has
// checked) and no product can reach degree 255, every monomial becomes a
// word of 8-bit exponents and a term product is one integer addition.
// Sums are folded per monomial in the order of the term products, exactly
// as TermAccumulator folds them, into a dense array over the exponent grid
// when it is small, else into a flat hash table on the word; the distinct
// monomials then come out in monomial order, so the result is the general
// product's bit for bit. Anything else returns nothing and takes the
// general path, which also owns every error.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/commutative.h"
#include "core/interrupt.h"
#include "core/interruptible_sort.h"
#include "core/polynomial.h"

namespace zerandol::packed {

using u128 = unsigned __int128;

inline constexpr unsigned kMaxVariables = 16;
// Degrees up to 254 keep every exponent below 0xff, which the sort key
// and the empty slot marker use.
inline constexpr unsigned kMaxDegree = 254;
// Scratch kept between calls up to this size; larger is freed after use.
inline constexpr std::size_t kKeptScratchBytes = std::size_t{128} << 20;
// The dense grid is used while it has at most this many cells and not
// many more than there are term products.
inline constexpr std::size_t kMaxDenseCells = std::size_t{1} << 25;

// The variables of both factors in operator order, and what the packing
// needs to know about them.
struct Layout {
  unsigned count = 0;
  std::array<std::uint64_t, kMaxVariables> keys{};  // operator keys, ascending
  std::array<unsigned, kMaxVariables> max_left{}, max_right{};
  std::uint32_t projector_left = 0, projector_right = 0;  // bit i: variable i
  std::uint8_t moment_matrix_id = 0;

  // Lane of variable i: the first variable is the most significant lane.
  unsigned shift(unsigned i) const { return 8 * (count - 1 - i); }
};

// Variable positions of a factor's items in a layout, or false when the
// factor does not fit (too many variables, a projector power, a degree too
// high for the other factor).
template <class C>
bool collect(Layout& layout, const Polynomial<Commutative, C>& p, unsigned& max_degree) {
  max_degree = 0;
  for (const auto& [m, c] : p.terms) {
    unsigned degree = 0;
    for (std::uint64_t item : m.items) {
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
      for (std::uint64_t item : m.items) {
        const unsigned i = static_cast<unsigned>(
            std::lower_bound(layout.keys.begin(), layout.keys.begin() + layout.count, item >> 8) - layout.keys.begin());
        max[i] = std::max(max[i], Commutative::entry_exponent(item));
        if (Commutative::entry_operator(item).projector()) projectors |= 1u << i;
      }
  };
  scan(p, layout.max_left, layout.projector_left);
  scan(q, layout.max_right, layout.projector_right);
}

template <class W>
W pack(const Layout& layout, const Monomial<Commutative>& m) {
  W w = 0;
  for (std::uint64_t item : m.items) {
    const unsigned i = static_cast<unsigned>(
        std::lower_bound(layout.keys.begin(), layout.keys.begin() + layout.count, item >> 8) - layout.keys.begin());
    w |= W{Commutative::entry_exponent(item)} << layout.shift(i);
  }
  return w;
}

template <class W>
unsigned lane(const Layout& layout, W w, unsigned i) {
  return static_cast<unsigned>(w >> layout.shift(i)) & 0xff;
}

// The monomial of exponents e (one per variable of the layout).
inline Monomial<Commutative> unpack(const Layout& layout, const unsigned* e) {
  Monomial<Commutative> m;
  m.moment_matrix_id = layout.moment_matrix_id;
  for (unsigned i = 0; i < layout.count; ++i)
    if (e[i] != 0) m.items.push_back(layout.keys[i] << 8 | e[i]);
  return m;
}

// A running sum as TermAccumulator keeps it: `present` is false before the
// first term and after the sum cancelled to zero; either way the next term
// starts afresh.
template <class C>
struct Sum {
  C sum;
  bool present;
};
template <class C>
void fold(Sum<C>& s, C c) {
  if (!s.present) {
    s.sum = c;
    s.present = true;
  } else {
    const C sum = s.sum + c;
    s.present = !is_zero(sum);
    if (s.present) s.sum = sum;
  }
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
// is the sum of the factors' indices.
template <class C>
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

  std::size_t index(const Monomial<Commutative>& m) const {
    std::size_t at = 0;
    for (std::uint64_t item : m.items) {
      const unsigned i = static_cast<unsigned>(
          std::lower_bound(layout_.keys.begin(), layout_.keys.begin() + layout_.count, item >> 8) -
          layout_.keys.begin());
      at += Commutative::entry_exponent(item) * stride_[i];
    }
    return at;
  }

  Polynomial<Commutative, C> run(const Polynomial<Commutative, C>& p, const Polynomial<Commutative, C>& q,
                                 std::size_t cells) {
    thread_local std::vector<Sum<C>> buffer;
    Scratch<Sum<C>> scratch(buffer);
    grid_ = scratch.get(cells, Sum<C>{C{}, false});
    std::vector<std::size_t> right(q.terms.size());
    for (std::size_t j = 0; j < right.size(); ++j) right[j] = index(q.terms[j].first);
    interrupt::Checkpoint checkpoint;
    for (const auto& [u, c] : p.terms) {
      checkpoint.steps(right.size());
      Sum<C>* row = grid_ + index(u);
      for (std::size_t j = 0; j < right.size(); ++j) fold(row[right[j]], times(q.terms[j].second, c));
    }
    visit(0, 0, false, checkpoint);
    scratch.done();
    return std::move(out_);
  }

 private:
  // Emits the cells whose exponents at positions >= level vary, in
  // monomial order: the all-zero rest first (nothing follows), then
  // exponents 1, 2, ... at `level`, and last the zero exponent followed by
  // a later variable (an item of a later operator compares greater).
  void visit(unsigned level, std::size_t base, bool skip_zero, interrupt::Checkpoint& checkpoint) {
    if (!skip_zero) emit(base, checkpoint);
    if (level == layout_.count) return;
    for (unsigned e = 1; e < radix_[level]; ++e) {
      exponents_[level] = e;
      visit(level + 1, base + e * stride_[level], false, checkpoint);
    }
    exponents_[level] = 0;
    visit(level + 1, base, true, checkpoint);
  }

  // Takes the cell's sum and leaves it absent for the next call.
  void emit(std::size_t at, interrupt::Checkpoint& checkpoint) {
    checkpoint.step();
    Sum<C>& s = grid_[at];
    if (!s.present) return;
    s.present = false;
    out_.terms.emplace_back(unpack(layout_, exponents_.data()), s.sum);
  }

  const Layout& layout_;
  std::array<std::size_t, kMaxVariables> stride_{};
  std::array<unsigned, kMaxVariables> radix_{};
  std::array<unsigned, kMaxVariables> exponents_{};
  Sum<C>* grid_ = nullptr;
  Polynomial<Commutative, C> out_;
};

// ---- hash table ------------------------------------------------------------

template <class W, class C>
struct Slot {
  W key;  // all ones: empty (no exponent is 0xff)
  Sum<C> sum;
};

// Open addressing with linear probing on the packed word.
template <class W, class C>
class HashProduct {
 public:
  static constexpr W kEmpty = ~W{0};

  HashProduct(const Layout& layout) : layout_(layout) {
    for (unsigned i = 0; i < layout.count; ++i)
      if ((layout.projector_left & layout.projector_right) >> i & 1) projectors_ |= W{1} << layout.shift(i);
  }

  Polynomial<Commutative, C> run(const Polynomial<Commutative, C>& p, const Polynomial<Commutative, C>& q,
                                 std::size_t bound) {
    thread_local std::vector<Slot<W, C>> buffer;
    Scratch<Slot<W, C>> scratch(buffer);
    const Slot<W, C> rest{kEmpty, {C{}, false}};
    resize(scratch, std::bit_ceil(std::max<std::size_t>(16, 2 * std::min<std::size_t>(bound, 1u << 20))), rest);
    std::vector<W> right(q.terms.size());
    for (std::size_t j = 0; j < right.size(); ++j) right[j] = pack<W>(layout_, q.terms[j].first);
    interrupt::Checkpoint checkpoint;
    for (const auto& [u, c] : p.terms) {
      checkpoint.steps(right.size());
      const W left = pack<W>(layout_, u);
      for (std::size_t j = 0; j < right.size(); ++j) {
        W w = left + right[j];
        // A projector present in both factors stays at exponent 1.
        w = (w & ~(projectors_ << 1)) | ((w >> 1) & projectors_);
        fold(find(w, scratch, rest), times(q.terms[j].second, c));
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
    return h ^ (h >> 29);
  }

  Sum<C>& find(W w, Scratch<Slot<W, C>>& scratch, const Slot<W, C>& rest) {
    for (std::size_t s = hash(w) & mask_;; s = (s + 1) & mask_) {
      Slot<W, C>& slot = slots_[s];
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
  void resize(Scratch<Slot<W, C>>& scratch, std::size_t n, const Slot<W, C>& rest) {
    std::vector<Slot<W, C>> moved;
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
  // list is smaller) and 0xff when one does (a later operator's item is
  // greater than any exponent of this one). Comparing keys is comparing
  // monomials.
  W sort_key(W w) const {
    W key = w;
    bool later = false;
    for (unsigned i = layout_.count; i-- > 0;) {
      if (lane(layout_, w, i) != 0) later = true;
      else if (later) key |= W{0xff} << layout_.shift(i);
    }
    return key;
  }

  // The present sums in monomial order; every slot is left empty.
  Polynomial<Commutative, C> drain(interrupt::Checkpoint& checkpoint) {
    struct Keyed {
      W key;
      C sum;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(used_);
    for (std::size_t s = 0; s <= mask_; ++s) {
      Slot<W, C>& slot = slots_[s];
      if (slot.key == kEmpty) continue;
      if (slot.sum.present) keyed.push_back({sort_key(slot.key), slot.sum.sum});
      slot = Slot<W, C>{kEmpty, {C{}, false}};
    }
    checkpoint.steps(mask_ + 1);
    sort_interruptibly(
        keyed, [](const Keyed& a, const Keyed& b) { return a.key < b.key; },
        [](auto first, auto last, auto less) { std::sort(first, last, less); }, checkpoint);
    Polynomial<Commutative, C> out;
    out.terms.reserve(keyed.size());
    std::array<unsigned, kMaxVariables> e{};
    for (const Keyed& k : keyed) {
      checkpoint.step();
      for (unsigned i = 0; i < layout_.count; ++i) {
        const unsigned x = lane(layout_, k.key, i);
        e[i] = x == 0xff ? 0 : x;
      }
      out.terms.emplace_back(unpack(layout_, e.data()), k.sum);
    }
    return out;
  }

  const Layout& layout_;
  W projectors_ = 0;  // lowest bit of the lanes of projectors in both factors
  Slot<W, C>* slots_ = nullptr;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;
};

// p · q on packed words, or nothing when the packing does not apply.
template <class C>
std::optional<Polynomial<Commutative, C>> multiply(const Polynomial<Commutative, C>& p,
                                                   const Polynomial<Commutative, C>& q) {
  Layout layout;
  unsigned left_degree = 0, right_degree = 0;
  if (!collect(layout, p, left_degree) || !collect(layout, q, right_degree)) return std::nullopt;
  if (left_degree + right_degree > kMaxDegree) return std::nullopt;
  layout.moment_matrix_id = p.terms.front().first.moment_matrix_id;
  finish_layout(layout, p, q);
  const std::size_t products = p.terms.size() * q.terms.size();
  // Grid cells; the count stops growing past the dense limit.
  std::size_t cells = 1;
  for (unsigned i = 0; i < layout.count && cells <= kMaxDenseCells; ++i)
    cells *= layout.max_left[i] + layout.max_right[i] + 1;
  if ((layout.projector_left & layout.projector_right) == 0 && cells <= kMaxDenseCells && cells <= 2 * products)
    return DenseProduct<C>(layout).run(p, q, cells);
  if (layout.count <= 8) return HashProduct<std::uint64_t, C>(layout).run(p, q, std::min(products, cells));
  return HashProduct<u128, C>(layout).run(p, q, std::min(products, cells));
}

}  // namespace zerandol::packed
