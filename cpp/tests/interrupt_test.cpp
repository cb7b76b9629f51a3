// Interruption of long core loops: a poll that says stop at its k-th call
// makes the operation throw Interrupted wherever that call happens (term
// products, the sort of the result, the final copies), and everything
// built so far is freed (the sanitizer build checks for leaks and for
// moved-from terms destroyed twice). A poll that never stops changes
// nothing.
#include "core/interrupt.h"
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
