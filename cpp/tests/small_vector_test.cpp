// SmallVector, the polynomial's term container: order and contents across
// the inline/heap boundary, insertion and erasure anywhere, copies and
// moves in both states. Every other term has a long monomial, which owns a
// heap block, so the sanitizer build catches a leaked or doubly freed one.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/interruptible_sort.h"
#include "core/small_vector.h"
#include "tests/helpers.h"

using namespace test;

namespace {

using NC = NonCommutative;
using Term = Polynomial<NC, double>::Term;
using Stored = zerandol::CompactMonomial<NC>;
constexpr std::uint32_t kRoom = 2;
using V = zerandol::SmallVector<Term, kRoom>;

// Odd ids get 7-factor words (heap form), even ids 1-factor words.
Monomial<NC> monomial_of(int id) {
  Monomial<NC> m{{}, 0};
  const int factors = id % 2 ? 7 : 1;
  for (int i = 0; i < factors; ++i)
    m.items.push_back(op<NC>(static_cast<char32_t>('A' + (id + i) % 26), static_cast<std::uint8_t>(id / 26)).key());
  return m;
}
Term term(int id) { return {Stored(monomial_of(id)), static_cast<double>(id)}; }

V make(int n, int first = 0) {
  V v;
  for (int i = 0; i < n; ++i) v.push_back(term(first + i));
  return v;
}

// The ids held, checking that each monomial still matches its id.
std::vector<int> ids(const V& v) {
  std::vector<int> out;
  for (const auto& [m, c] : v) {
    const int id = static_cast<int>(c);
    out.push_back(m == Stored(monomial_of(id)) ? id : -1);
  }
  return out;
}
std::vector<int> range(int n, int first = 0) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(first + i);
  return out;
}

// Sizes on both sides of the inline room, full inline room included.
const int kSizes[] = {0, 1, 2, 3, 6};

}  // namespace

TEST_CASE(small_vector_keeps_order_across_the_move_to_the_heap) {
  V v;
  for (int n = 1; n <= 7; ++n) {
    v.emplace_back(term(n - 1));
    CHECK(ids(v) == range(n));
    CHECK(v.capacity() >= v.size());
    CHECK_EQ(v.capacity() == kRoom, n <= static_cast<int>(kRoom));
  }
  v.clear();
  CHECK(v.empty());
  CHECK(v.capacity() >= 7u);  // kept, as std::vector does
  v.push_back(term(9));
  CHECK(ids(v) == std::vector<int>{9});
}

TEST_CASE(small_vector_reserve_allocates_exactly_and_never_shrinks) {
  V v = make(1);
  v.reserve(1);
  CHECK_EQ(v.capacity(), static_cast<std::size_t>(kRoom));
  v.reserve(5);
  CHECK_EQ(v.capacity(), 5u);
  CHECK(ids(v) == range(1));
  v.reserve(3);
  CHECK_EQ(v.capacity(), 5u);
  for (int i = 1; i < 5; ++i) v.push_back(term(i));
  CHECK_EQ(v.capacity(), 5u);
  CHECK(ids(v) == range(5));
}

TEST_CASE(small_vector_grows_and_shrinks_on_the_heap_keeping_its_elements) {
  V v;
  v.reserve(5);
  for (int i = 0; i < 5; ++i) v.push_back(term(i));
  // Appending its own first element when full: the block moves.
  v.emplace_back(v.front());
  CHECK_EQ(v.capacity(), 10u);
  std::vector<int> expected = range(5);
  expected.push_back(0);
  CHECK(ids(v) == expected);
  v.shrink_to_fit();
  CHECK_EQ(v.capacity(), 6u);
  CHECK(ids(v) == expected);
  V few = make(kRoom);
  few.shrink_to_fit();  // inline: nothing to give back
  CHECK_EQ(few.capacity(), static_cast<std::size_t>(kRoom));
}

TEST_CASE(small_vector_emplaces_one_and_appends_copies_across_the_inline_room) {
  for (int n : kSizes) {
    for (int copies : kSizes) {
      V v = make(n);
      const V source = make(copies, 100);
      v.emplace_back_and_append(source.begin(), source.end(), Stored(monomial_of(41)), 41.0);
      std::vector<int> expected = range(n);
      expected.push_back(41);
      for (int id : range(copies, 100)) expected.push_back(id);
      CHECK(ids(v) == expected);
      CHECK(ids(source) == range(copies, 100));
      CHECK(v.capacity() >= v.size());
    }
  }
}

TEST_CASE(small_vector_inserts_at_front_middle_and_end) {
  for (int n : kSizes) {
    for (int at : {0, n / 2, n}) {
      V v = make(n);
      std::vector<int> expected = range(n);
      const Term* placed = v.insert(v.begin() + at, term(41));
      expected.insert(expected.begin() + at, 41);
      CHECK(ids(v) == expected);
      CHECK(placed == v.begin() + at);
      // Emplacing from the vector's own last element, which moves when
      // the others shift or the elements go to the heap.
      if (n > 0) {
        v.emplace(v.begin() + at, v.data()[v.size() - 1].first, v.data()[v.size() - 1].second);
        expected.insert(expected.begin() + at, expected.back());
        CHECK(ids(v) == expected);
      }
    }
  }
}

TEST_CASE(small_vector_erases_at_front_middle_and_end) {
  for (int n : kSizes) {
    if (n == 0) continue;
    for (int at : {0, n / 2, n - 1}) {
      V v = make(n);
      std::vector<int> expected = range(n);
      const Term* next = v.erase(v.begin() + at);
      expected.erase(expected.begin() + at);
      CHECK(ids(v) == expected);
      CHECK(next == v.begin() + at);
    }
  }
  V v = make(4);
  while (!v.empty()) v.erase(v.begin());
  v.push_back(term(3));  // still usable once emptied
  CHECK(ids(v) == std::vector<int>{3});
}

TEST_CASE(small_vector_copies_are_independent_in_both_states) {
  for (int n : kSizes) {
    const V source = make(n);
    V copy(source);
    CHECK(ids(copy) == range(n));
    for (int target : {0, 1, 5}) {  // onto inline and heap contents
      V assigned = make(target, 100);
      assigned = source;
      CHECK(ids(assigned) == range(n));
    }
    copy.push_back(term(50));
    if (n > 0) copy.erase(copy.begin());
    CHECK(ids(source) == range(n));
  }
}

TEST_CASE(small_vector_moves_leave_the_source_empty_and_usable) {
  for (int n : kSizes) {
    V source = make(n);
    V moved(std::move(source));
    CHECK(ids(moved) == range(n));
    CHECK(source.empty());
    source.push_back(term(20));
    CHECK(ids(source) == std::vector<int>{20});
    for (int target : {0, 1, 5}) {
      V assigned = make(target, 100);
      assigned = std::move(moved);
      CHECK(ids(assigned) == range(n));
      CHECK(moved.empty());
      moved = std::move(assigned);
    }
    CHECK(ids(moved) == range(n));
  }
}

TEST_CASE(small_vector_survives_self_assignment) {
  for (int n : kSizes) {
    V v = make(n);
    V& same = v;
    v = same;
    CHECK(ids(v) == range(n));
    v = std::move(same);
    CHECK(ids(v) == range(n));
  }
}

TEST_CASE(small_vector_at_checks_the_index) {
  V v = make(2);
  CHECK(v.at(1).second == 1.0);
  bool thrown = false;
  try {
    (void)v.at(2);
  } catch (const std::out_of_range&) {
    thrown = true;
  }
  CHECK(thrown);
}

// Past one sorting block the sort merges through a second vector of the
// same kind, built with n default terms.
TEST_CASE(small_vector_sorts_past_one_block) {
  constexpr int kCount = (1 << 17) + 5;
  V v;
  v.reserve(kCount);
  for (int i = 0; i < kCount; ++i) {
    const int key = static_cast<int>((static_cast<std::uint64_t>(i) * 7919) % kCount);
    Monomial<NC> m{{}, 0};
    for (int digit = 0, k = key; digit < 4; ++digit, k /= 26)
      m.items.push_back(op<NC>(static_cast<char32_t>('A' + k % 26), 0).key());
    v.emplace_back(Stored(m), static_cast<double>(key));
  }
  zerandol::interrupt::Checkpoint checkpoint;
  const auto less = [](const Term& a, const Term& b) { return a.first < b.first; };
  zerandol::sort_interruptibly(v, less, [](auto first, auto last, auto by) { std::sort(first, last, by); }, checkpoint);
  CHECK_EQ(v.size(), static_cast<std::size_t>(kCount));
  CHECK(std::is_sorted(v.begin(), v.end(), less));
}

TEST_CASE(operator_monomial_built_directly_matches_the_general_packing) {
  const Operator<NC> a = op<NC>('A', 3, 2);
  const std::uint64_t item = NC::operator_item(a);
  CHECK(Stored::single(item, 2) == Stored(NC::from_operator(a)));
  // An item whose index byte is not the monomial's does not compress and
  // is kept whole on the heap.
  const Stored wide = Stored::single(item, 1);
  CHECK(wide == Stored(&item, 1, 1));
  CHECK_EQ(wide.size(), 1u);
  CHECK(wide.item(0) == item);
  const Operator<Commutative> x = op<Commutative>('x', 1);
  CHECK(zerandol::CompactMonomial<Commutative>::single(Commutative::operator_item(x), 0) ==
        zerandol::CompactMonomial<Commutative>(Commutative::from_operator(x)));
}
