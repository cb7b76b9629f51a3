// Interruption of long core loops: a poll that says stop at its k-th call
// makes the operation throw Interrupted wherever that call happens (term
// products, the pieces of a sort, the final copies), and everything
// built so far is freed (the sanitizer build checks for leaks and for
// moved-from terms destroyed twice). A poll that never stops changes
// nothing.
#include "core/interrupt.h"
#include "core/interruptible_sort.h"
#include "core/queries.h"
#include "tests/helpers.h"

using namespace test;

namespace {

using NC = NonCommutative;
using P = Polynomial<NC, double>;
namespace interrupt = zerandol::interrupt;

// Polls seen so far, and the one that says stop (0: never).
int polls = 0;
int stop_at = 0;

struct PollScope {
  explicit PollScope(int stop) {
    polls = 0;
    stop_at = stop;
    interrupt::install([] { return ++polls == stop_at; });
  }
  ~PollScope() { interrupt::install(nullptr); }
};

// The first n words of `length` factors over sixteen operators (n at most
// 16^length), with coefficients 1, 2, ...; words longer than eight factors
// live on the heap.
P words(int n, int length) {
  std::vector<std::pair<Monomial<NC>, double>> terms;
  for (int i = 0; i < n; ++i) {
    Monomial<NC> m;
    for (int k = 0, rest = i; k < length; ++k, rest /= 16)
      m.items.push_back(op<NC>('A', static_cast<std::uint8_t>(rest % 16)).key());
    terms.emplace_back(std::move(m), i + 1.0);
  }
  return poly<NC, double>(std::move(terms));
}

// Runs `operation` with a poll that stops at call `stop`; true when it was
// interrupted.
template <class Operation>
bool interrupted_at(int stop, Operation operation) {
  PollScope scope(stop);
  try {
    operation();
  } catch (const interrupt::Interrupted&) {
    return true;
  }
  return false;
}

// Interrupts `operation` at its first poll, in the middle and at its last,
// and checks that one more poll than it makes lets it finish with the
// result it gives without any poll.
template <class Operation>
void check_interruptible(Operation operation) {
  const auto expected = operation();
  int total = 0;
  {
    PollScope scope(0);
    CHECK_POLY(operation(), expected);
    total = polls;
  }
  CHECK(total >= 3);
  for (int stop : {1, total / 2, total}) CHECK(interrupted_at(stop, operation));
  CHECK(!interrupted_at(total + 1, operation));
}

}  // namespace

TEST_CASE(products_stop_at_any_poll) {
  const P p = words(250, 2), q = words(300, 3);
  check_interruptible([&] { return *zerandol::multiply(p, q); });
}

TEST_CASE(powers_stop_at_any_poll) {
  const P p = words(16, 1);
  check_interruptible([&] { return *zerandol::power(p, 4); });
}

TEST_CASE(operator_times_polynomial_stops_at_any_poll) {
  const P p = words(40000, 4);
  const auto a = op<NC>('A', 1);
  check_interruptible([&] { return *zerandol::multiply_left(a, p); });
}

TEST_CASE(sums_and_adjoints_of_heap_words_stop_at_any_poll) {
  const P p = words(40000, 9), q = words(20000, 10);
  check_interruptible([&] { return p + q; });
  check_interruptible([&] { return zerandol::adjoint(p); });
}

// Heap words, moved around by a sort of p's decoded words (reversed): the
// sort polls more than once, and an interruption at its first or last poll
// must leave every word destroyed exactly once.
template <class Sort>
void check_word_sort_stops(const P& p, Sort sort) {
  const auto word_sort = [&] {
    std::vector<Monomial<NC>> monomials;
    for (const auto& [m, c] : p.terms) monomials.push_back(m.decode());
    std::reverse(monomials.begin(), monomials.end());
    interrupt::Checkpoint checkpoint;
    sort(monomials, checkpoint);
    return monomials;
  };
  int word_polls = 0;
  {
    PollScope scope(0);
    const auto sorted = word_sort();
    CHECK(std::is_sorted(sorted.begin(), sorted.end()));
    word_polls = polls;
  }
  CHECK(word_polls >= 2);
  for (int stop : {1, word_polls}) CHECK(interrupted_at(stop, word_sort));
  CHECK(!interrupted_at(word_polls + 1, word_sort));
}

TEST_CASE(long_sorts_stop_between_pieces_and_sort_like_a_stable_sort) {
  // Three blocks and two levels of merges, with many equal keys.
  std::vector<std::pair<int, int>> items;
  for (int i = 0; i < 300000; ++i) items.emplace_back(static_cast<int>((i * 7919LL) % 1000), i);
  auto expected = items;
  const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::stable_sort(expected.begin(), expected.end(), by_key);
  const auto sort = [&](auto copy) {
    interrupt::Checkpoint checkpoint;
    zerandol::sort_interruptibly(
        copy, by_key, [](auto first, auto last, auto less) { std::stable_sort(first, last, less); }, checkpoint);
    return copy;
  };
  int total = 0;
  {
    PollScope scope(0);
    CHECK(sort(items) == expected);
    total = polls;
  }
  CHECK(total >= 5);
  // Heap words, moved around by the merges.
  check_word_sort_stops(words(140000, 9), [](auto& monomials, interrupt::Checkpoint& checkpoint) {
    zerandol::sort_interruptibly(
        monomials, std::less<>(), [](auto first, auto last, auto less) { std::sort(first, last, less); },
        checkpoint);
  });
}

// The in-place sort: many equal keys, distinct keys already in order and in
// reverse (median-of-three pivots must still split them evenly, so pieces
// stay short and polls frequent), and heap words moved by the partitions,
// each destroyed exactly once when a poll stops it.
TEST_CASE(in_place_sorts_stop_between_pieces) {
  const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
  const auto sorted_with_polls = [&](auto items) {
    PollScope scope(0);
    interrupt::Checkpoint checkpoint;
    auto copy = items;
    zerandol::sort_in_place_interruptibly(copy.begin(), copy.end(), by_key, checkpoint);
    CHECK(std::is_sorted(copy.begin(), copy.end(), by_key));
    std::sort(copy.begin(), copy.end());
    std::sort(items.begin(), items.end());
    CHECK(copy == items);  // nothing lost or repeated
    return polls;
  };
  const int n = 600000;
  for (int kind = 0; kind < 3; ++kind) {
    std::vector<std::pair<int, int>> items;
    for (int i = 0; i < n; ++i) {
      const int key = kind == 0 ? static_cast<int>((i * 7919LL) % 1000) : kind == 1 ? i : n - i;
      items.emplace_back(key, i);
    }
    CHECK(sorted_with_polls(items) >= 5);
  }
  check_word_sort_stops(words(140000, 9), [](auto& monomials, interrupt::Checkpoint& checkpoint) {
    zerandol::sort_in_place_interruptibly(monomials.begin(), monomials.end(), std::less<>(), checkpoint);
  });
}

// Commutative products over few variables take the packed path: the dense
// grid (4 variables, small exponents) and the hash table (12 variables).
TEST_CASE(packed_products_stop_at_any_poll) {
  using CM = Commutative;
  auto dense = [](int n, int variables, int radix) {
    std::vector<std::pair<Monomial<CM>, double>> terms;
    for (int i = 0; i < n; ++i) {
      Monomial<CM> m;
      for (int v = 0, rest = i; v < variables; ++v, rest /= radix)
        if (rest % radix != 0)
          m.items.push_back(CM::entry(op<CM>('x', static_cast<std::uint8_t>(v)), static_cast<unsigned>(rest % radix)));
      terms.emplace_back(std::move(m), i + 1.0);
    }
    return poly<CM, double>(std::move(terms));
  };
  const auto p = dense(400, 4, 5), q = dense(500, 4, 5);
  check_interruptible([&] { return *zerandol::multiply(p, q); });
  const auto r = dense(300, 12, 2), s = dense(400, 12, 2);
  check_interruptible([&] { return *zerandol::multiply(r, s); });
}
