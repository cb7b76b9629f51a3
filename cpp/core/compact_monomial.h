// The form in which a polynomial stores its monomials: 24 bytes, where a
// working Monomial takes 80. A polynomial's memory is mostly its terms, so a
// term of a short monomial and a real coefficient takes 32 bytes, and large
// products write less than half the memory.
//
// Every item (an operator key, shifted left by the flavour's exponent bits
// and holding the exponent there) has the monomial's moment-matrix index in
// the key's low byte, so a stored item drops it, and a label is a code point
// of at most 21 bits. That leaves 32 bits per noncommutative factor and 40
// per commutative (operator, exponent) pair:
//
//   inline form: up to 160 / item-width items (5 factors, 4 pairs) packed
//     most significant first into a 192-bit number, whose low 32 bits hold
//     the count and the index. Among monomials of one index, comparing the
//     three words compares the monomials: items in order, and a prefix
//     (zero-padded) before its extensions;
//   heap form: the items of any longer monomial, 5 or 4 bytes each, in one
//     allocation (at most 8 items take 80 bytes with the term, under the 88
//     of a working term); full 8-byte items in the never-seen case of an
//     item that does not compress.
//
// A monomial has exactly one form, so equal monomials have equal bits.
// Comparisons and item reads allocate nothing.
#pragma once
#include <array>
#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "core/monomial.h"
#include "core/word_copy.h"

namespace zerandol {

// Items are written and read in memory as little-endian integers.
static_assert(std::endian::native == std::endian::little);

template <class F>
class CompactMonomial {
 public:
  using Item = std::uint64_t;
  // The exponent bits below an item's key (0 for words).
  static constexpr unsigned kLow = F::kItemLowBits;
  static constexpr unsigned kItemBits = 32 + kLow;
  static constexpr unsigned kInline = 160 / kItemBits;
  // Its bytes may be moved elsewhere and the source forgotten: no pointer
  // into itself, and the heap block is owned by whichever copy remains.
  static constexpr bool kRelocatable = true;

  CompactMonomial() = default;
  explicit CompactMonomial(const Monomial<F>& m) { assign(m.items.data(), m.items.size(), m.moment_matrix_id); }
  CompactMonomial(const Item* items, std::uint32_t size, std::uint8_t moment_matrix_id) {
    assign(items, size, moment_matrix_id);
  }
  // A one-item monomial (an operator's), without the general packing.
  static CompactMonomial single(Item item, std::uint8_t moment_matrix_id) {
    if (!compresses(item, moment_matrix_id)) return CompactMonomial(&item, 1, moment_matrix_id);
    std::array<Item, 3> w{0, 0, header(1, moment_matrix_id, kInlineForm)};
    put<0>(w, compress(item));
    CompactMonomial m;
    m.set_words(w);
    return m;
  }
  static CompactMonomial identity(std::uint8_t moment_matrix_id) {
    CompactMonomial m;
    m.w_[2] = header(0, moment_matrix_id, kInlineForm);
    return m;
  }

  // Inlined up to the test: copying a polynomial's short monomials is
  // copying three words each.
  [[gnu::always_inline]] CompactMonomial(const CompactMonomial& other) : w_{other.w_[0], other.w_[1], other.w_[2]} {
    if (on_heap()) copy_heap_block();
  }
  CompactMonomial(CompactMonomial&& other) noexcept {
    take_words(other);
    other.w_[0] = other.w_[1] = 0;
    other.w_[2] = header(0, 0, kInlineForm);
  }
  CompactMonomial& operator=(const CompactMonomial& other) {
    if (this != &other) *this = CompactMonomial(other);
    return *this;
  }
  CompactMonomial& operator=(CompactMonomial&& other) noexcept {
    if (this != &other) {
      release();
      take_words(other);
      other.w_[0] = other.w_[1] = 0;
      other.w_[2] = header(0, 0, kInlineForm);
    }
    return *this;
  }
  ~CompactMonomial() { release(); }

  std::uint32_t size() const { return static_cast<std::uint32_t>(w_[2] >> 24 & 0xff) | heap_size(); }
  // Inline with no items: one test of the header's low half.
  bool is_identity() const { return (w_[2] & 0xff00ffff) == header(0, 0, kInlineForm); }
  std::uint8_t moment_matrix_id() const { return static_cast<std::uint8_t>(w_[2] >> 16); }

  // The i-th item exactly as the working monomial holds it.
  Item item(std::uint32_t i) const {
    if (!on_heap()) return expand(bits(kItemBits * (kInline - 1 - i) + 32, kItemBits));
    const unsigned char* bytes = heap();
    const unsigned w = width();
    Item v;
    std::memcpy(&v, bytes + std::size_t{w} * i, sizeof v);
    if (w == sizeof(Item)) return v;
    return expand(v & ((Item{1} << kItemBits) - 1));
  }

  class Items {
   public:
    class iterator {
     public:
      iterator(const CompactMonomial* m, std::uint32_t i) : m_(m), i_(i) {}
      Item operator*() const { return m_->item(i_); }
      iterator& operator++() {
        ++i_;
        return *this;
      }
      bool operator!=(const iterator& o) const { return i_ != o.i_; }

     private:
      const CompactMonomial* m_;
      std::uint32_t i_;
    };
    explicit Items(const CompactMonomial* m) : m_(m) {}
    iterator begin() const { return {m_, 0}; }
    iterator end() const { return {m_, m_->size()}; }

   private:
    const CompactMonomial* m_;
  };
  Items items() const { return Items(this); }

  // For producers that write many monomials over a few operators: the
  // stored form of an item, found once per operator (the exponent bits are
  // the item's own, so they may be ored in later), or nothing when the item
  // does not compress; and a monomial of at most kInline stored items.
  static std::optional<Item> stored_item(Item item, std::uint8_t moment_matrix_id) {
    if (!compresses(item, moment_matrix_id)) return std::nullopt;
    return compress(item);
  }
  static CompactMonomial from_stored(const Item* stored, std::uint32_t size, std::uint8_t moment_matrix_id) {
    CompactMonomial m;
    const auto w = inline_words(size, moment_matrix_id, [&](std::uint32_t i) { return stored[i]; });
    m.set_words(w);
    return m;
  }

  Monomial<F> decode() const {
    Monomial<F> m{{}, moment_matrix_id()};
    const std::uint32_t n = size();
    m.items.resize_for_overwrite(n);
    for (std::uint32_t i = 0; i < n; ++i) m.items[i] = item(i);
    return m;
  }

  // The three words of an inline monomial, most significant first: among
  // inline monomials of one index they compare as the monomials do.
  bool is_inline() const { return !on_heap(); }
  const Item* words() const { return w_; }
  // The inline monomial whose words() are `w`.
  static CompactMonomial from_words(const std::array<Item, 3>& w) {
    CompactMonomial m;
    m.set_words(w);
    return m;
  }

  // A hash of the bits, which equal monomials share; inline ones hash
  // their three words without reading any item.
  std::uint64_t hash() const {
    std::uint64_t h = w_[2];
    if (!on_heap()) {
      h = (h ^ w_[0]) * 0x9e3779b97f4a7c15ULL;
      h = (h ^ w_[1]) * 0xff51afd7ed558ccdULL;
    } else {
      const std::uint32_t n = size();
      for (std::uint32_t i = 0; i < n; ++i) h = (h ^ item(i)) * 0x9e3779b97f4a7c15ULL;
    }
    h ^= h >> 32;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 29);
  }

  friend bool operator==(const CompactMonomial& a, const CompactMonomial& b) {
    if (!a.on_heap() || !b.on_heap()) return a.w_[0] == b.w_[0] && a.w_[1] == b.w_[1] && a.w_[2] == b.w_[2];
    const std::uint32_t n = a.size();
    if (n != b.size() || a.w_[2] != b.w_[2]) return false;
    return std::memcmp(a.heap(), b.heap(), std::size_t{a.width()} * n) == 0;
  }

  // The working monomial's order: items, then the index.
  friend std::strong_ordering operator<=>(const CompactMonomial& a, const CompactMonomial& b) {
    if (!a.on_heap() && !b.on_heap() && a.moment_matrix_id() == b.moment_matrix_id()) {
      for (int i = 0; i < 3; ++i)
        if (a.w_[i] != b.w_[i]) return a.w_[i] <=> b.w_[i];
      return std::strong_ordering::equal;
    }
    // Two packed heap forms of one index: compression keeps the order of
    // items that share the index byte, so the stored items compare as
    // they are.
    if ((a.w_[2] & 0xffff) == kPackedHeap && (b.w_[2] & 0xffff) == kPackedHeap &&
        a.moment_matrix_id() == b.moment_matrix_id()) {
      constexpr unsigned w = kItemBits / 8;
      constexpr Item mask = (Item{1} << kItemBits) - 1;
      const std::uint32_t n = a.size(), m = b.size();
      const unsigned char* x = a.heap();
      const unsigned char* y = b.heap();
      for (std::uint32_t i = 0; i < n && i < m; ++i) {
        Item u, v;
        std::memcpy(&u, x + std::size_t{w} * i, sizeof u);
        std::memcpy(&v, y + std::size_t{w} * i, sizeof v);
        if ((u & mask) != (v & mask)) return (u & mask) <=> (v & mask);
      }
      return n <=> m;
    }
    const std::uint32_t n = a.size(), m = b.size();
    for (std::uint32_t i = 0; i < n && i < m; ++i)
      if (const Item x = a.item(i), y = b.item(i); x != y) return x <=> y;
    if (n != m) return n <=> m;
    return a.moment_matrix_id() <=> b.moment_matrix_id();
  }

 private:
  static constexpr Item kInlineForm = 0, kPackedHeap = 1, kWideHeap = 2;
  static constexpr unsigned kLabelShift = 11 + kLow;

  static Item header(std::uint32_t size, std::uint8_t moment_matrix_id, Item form) {
    return Item{size} << 24 | Item{moment_matrix_id} << 16 | form;
  }
  bool on_heap() const { return (w_[2] & 0xffff) != kInlineForm; }
  std::uint32_t heap_size() const { return on_heap() ? static_cast<std::uint32_t>(w_[1]) : 0; }
  unsigned width() const { return (w_[2] & 0xffff) == kWideHeap ? sizeof(Item) : kItemBits / 8; }
  const unsigned char* heap() const { return reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(w_[0])); }
  // Items are read 8 bytes at a time, so the last one needs room after it.
  static std::size_t heap_bytes(std::uint32_t size, unsigned width) {
    return std::size_t{width} * size + sizeof(Item) - width;
  }
  void release() {
    if (on_heap()) ::operator delete(const_cast<unsigned char*>(heap()));
  }
  // A copy's own heap block, in place of the one its words point to.
  [[gnu::noinline]] void copy_heap_block() {
    const std::size_t bytes = heap_bytes(size(), width());
    auto* copy = static_cast<unsigned char*>(::operator new(bytes));
    std::memcpy(copy, heap(), bytes);
    w_[0] = reinterpret_cast<std::uintptr_t>(copy);
  }
  void take_words(const CompactMonomial& other) { copy_words(w_, other.w_, 3); }
  // Words just built in registers.
  void set_words(const std::array<Item, 3>& w) {
    w_[0] = w[0];
    w_[1] = w[1];
    w_[2] = w[2];
  }

  // The key's index and label move down over the moment-matrix byte and
  // the label's unused top bits.
  static Item compress(Item item) {
    const Item low = item & ((Item{1} << (kLow + 11)) - 1);  // flags, index byte, exponent
    const Item flags_and_low = (low >> (kLow + 8)) << kLow | (low & ((Item{1} << kLow) - 1));
    const Item label = item >> kLabelShift & 0x1fffff;
    const Item index = item >> (kLabelShift + 32);
    return index << (kLow + 24) | label << (kLow + 3) | flags_and_low;
  }
  Item expand(Item c) const {
    const Item index = c >> (kLow + 24);
    const Item label = c >> (kLow + 3) & 0x1fffff;
    const Item flags = c >> kLow & 7;
    const Item low = c & ((Item{1} << kLow) - 1);
    return (index << 43 | label << 11 | flags << 8 | moment_matrix_id()) << kLow | low;
  }
  // Compresses without loss: the label fits 21 bits and the index byte is
  // the monomial's.
  static bool compresses(Item item, std::uint8_t moment_matrix_id) {
    return (item >> (kLabelShift + 21) & 0x7ff) == 0 && (item >> kLow & 0xff) == moment_matrix_id;
  }

  // Bits [lo, lo + len) of the 192-bit number w_[0]:w_[1]:w_[2], len < 64.
  Item bits(unsigned lo, unsigned len) const {
    const unsigned word = 2 - lo / 64, shift = lo % 64;
    Item v = w_[word] >> shift;
    if (shift + len > 64) v |= w_[word - 1] << (64 - shift);
    return v & ((Item{1} << len) - 1);
  }
  // Ors item v into slot I of the inline payload w. Slots are compile-time
  // constants so that w stays in registers: words written piecewise on the
  // stack and then copied out as wider loads stall store forwarding.
  template <std::uint32_t I>
  static void put(std::array<Item, 3>& w, Item v) {
    constexpr unsigned lo = kItemBits * (kInline - 1 - I) + 32;
    constexpr unsigned word = 2 - lo / 64, shift = lo % 64;
    w[word] |= v << shift;
    if constexpr (shift + kItemBits > 64) w[word - 1] |= v >> (64 - shift);
  }

  // The three words of an inline monomial whose i-th stored item is item(i).
  template <class StoredItem>
  [[gnu::always_inline]] static std::array<Item, 3> inline_words(std::uint32_t size, std::uint8_t moment_matrix_id,
                                                                 StoredItem&& item) {
    std::array<Item, 3> w{0, 0, header(size, moment_matrix_id, kInlineForm)};
    put_from<0>(w, size, item);
    return w;
  }
  // Items I to size - 1, unrolled.
  template <std::uint32_t I, class StoredItem>
  [[gnu::always_inline]] static void put_from(std::array<Item, 3>& w, std::uint32_t size, StoredItem& item) {
    if constexpr (I < kInline) {
      if (I < size) {
        put<I>(w, item(I));
        put_from<I + 1>(w, size, item);
      }
    }
  }

  void assign(const Item* items, std::uint32_t size, std::uint8_t moment_matrix_id) {
    // A short monomial, the common case, is packed while its items are
    // checked, in one unrolled pass.
    if (size <= kInline) {
      bool fits = true;
      const auto w = inline_words(size, moment_matrix_id, [&](std::uint32_t i) __attribute__((always_inline)) {
        fits &= compresses(items[i], moment_matrix_id);
        return compress(items[i]);
      });
      if (fits) {
        set_words(w);
        return;
      }
    }
    bool narrow = true;
    for (std::uint32_t i = 0; i < size && narrow; ++i) narrow = compresses(items[i], moment_matrix_id);
    const unsigned width = narrow ? kItemBits / 8 : sizeof(Item);
    auto* bytes = static_cast<unsigned char*>(::operator new(heap_bytes(size, width)));
    // Whole words in ascending order, each over the unused top bytes of
    // the one before; the last one zeroes the padding.
    for (std::uint32_t i = 0; i < size; ++i) {
      const Item v = narrow ? compress(items[i]) : items[i];
      std::memcpy(bytes + std::size_t{width} * i, &v, sizeof v);
    }
    w_[0] = reinterpret_cast<std::uintptr_t>(bytes);
    w_[1] = size;
    w_[2] = header(0, moment_matrix_id, narrow ? kPackedHeap : kWideHeap);
  }

  Item w_[3] = {0, 0, 0};
};

}  // namespace zerandol
