// Term products of a large product folded by sorting instead of hashing.
// Once the distinct monomials outgrow the cache, every hash probe misses it
// (and, past the kept workspace, lands on fresh pages); here the products
// are written down in arrival order, given short keys (KeyPlan), sorted by
// a stable radix sort in cache-sized pieces and folded where equal keys
// meet. Stability keeps the products of one monomial in arrival order, so
// the fold adds exactly what the hash table would, in the same order, and
// the keys come out in the polynomial's order with no sort of their own.
// Every pass streams through memory.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/compact_monomial.h"
#include "core/interrupt.h"
#include "core/product/radix_sort.h"
#include "core/product/scratch_buffer.h"
#include "core/product/term_order.h"
#include "core/product/term_table.h"
#include "core/running_sum.h"

namespace zerandol {

template <class F, class C>
class TermRecords {
 public:
  // Starts over for at most `n` records of inline monomials, keyed
  // against `reference`, in which bits `differ` already differ (those of
  // the table the records continue). The room grows as they come, so
  // products that are interrupted or fail early never hold (or, under an
  // address-space limit, fail to map) room for all of them.
  void start(std::size_t n, const std::array<std::uint64_t, 3>& reference,
             const std::array<std::uint64_t, 3>& differ) {
    most_ = n;
    room_ = std::min(n, std::max(kFirstRoom, records_buffer_.capacity<Record>()));
    records_ = records_buffer_.room<Record>(room_);
    count_ = 0;
    reference_ = reference;
    differ_ = differ;
  }

  // Writes down the next product; false, writing nothing, when its
  // monomial is not inline or more than `n` come.
  bool add(const CompactMonomial<F>& m, C c) {
    if (!m.is_inline() || (count_ == room_ && !grow())) return false;
    const std::uint64_t* w = m.words();
    records_[count_++] = Record{{w[0], w[1], w[2]}, c};
    for (int k = 0; k < 3; ++k) differ_[k] |= w[k] ^ reference_[k];
    return true;
  }

  // Folds the records, in order, into the table they continue.
  void fold_into(TermTable<F, C>& table, interrupt::Checkpoint& checkpoint) {
    for (std::size_t i = 0; i < count_; ++i) {
      checkpoint.step();
      auto m = CompactMonomial<F>::from_words(records_[i].w);
      const std::uint64_t h = m.hash();
      table.add(std::move(m), h, records_[i].c);
    }
    count_ = 0;
  }

  // Writes the terms of the table's present entries followed by the
  // records, folded in that order, into the empty `out` in ascending
  // order; false, leaving both as they are, when the keys need more than
  // 64 bits.
  template <class Terms>
  bool finish(const TermTable<F, C>& table, Terms& out, interrupt::Checkpoint& checkpoint) {
    if (!plan_.plan(differ_, reference_)) return false;
    const std::size_t n = table.present() + count_;
    Keyed* keyed = keyed_buffer_.room<Keyed>(n);
    std::size_t at = 0;
    for (const auto& e : table.entries())
      if (e.sum.present()) keyed[at++] = Keyed{plan_.compress(e.key.words()), e.sum.value()};
    for (std::size_t i = 0; i < count_; ++i) keyed[at++] = Keyed{plan_.compress(records_[i].w.data()), records_[i].c};
    checkpoint.steps(n);
    // The records are read: their pages serve as the sort's other half.
    count_ = 0;
    Keyed* spare = records_buffer_.room<Keyed>(n);
    radix_sort_in_pieces(keyed, spare, n, plan_.bits(), key_of, starts_, checkpoint);

    std::size_t distinct = n == 0 ? 0 : 1;
    for (std::size_t i = 1; i < n; ++i) distinct += keyed[i].key != keyed[i - 1].key;
    checkpoint.steps(n);
    reserve_in_huge_pages(out, distinct);
    for (std::size_t i = 0; i < n;) {
      checkpoint.step();
      const std::uint64_t key = keyed[i].key;
      RunningSum<C> sum(keyed[i].c);
      for (++i; i < n && keyed[i].key == key; ++i) sum.add(keyed[i].c);
      if (sum.present()) out.emplace_back(CompactMonomial<F>::from_words(plan_.expand(key)), sum.value());
    }
    return true;
  }

  // Keeps the first `kept` bytes of each buffer; the kernel may take the
  // rest back.
  void loosen(std::size_t kept) {
    records_buffer_.loosen(kept);
    keyed_buffer_.loosen(kept);
  }

 private:
  static constexpr std::size_t kFirstRoom = std::size_t{1} << 20;

  [[gnu::noinline]] bool grow() {
    if (room_ == most_) return false;
    room_ = std::min(most_, 2 * room_);
    records_ = records_buffer_.grow<Record>(room_);
    return true;
  }

  struct Record {
    std::array<std::uint64_t, 3> w;
    C c;
  };
  struct Keyed {
    std::uint64_t key;
    C c;
  };
  static_assert(sizeof(Keyed) <= sizeof(Record));
  static std::uint64_t key_of(const Keyed& k) { return k.key; }

  ScratchBuffer records_buffer_, keyed_buffer_;
  Record* records_ = nullptr;
  std::size_t most_ = 0, room_ = 0, count_ = 0;
  std::array<std::uint64_t, 3> reference_{}, differ_{};
  KeyPlan plan_;
  std::vector<std::size_t> starts_;
};

}  // namespace zerandol
