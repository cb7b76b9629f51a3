// Counts heap allocations (calls of the global operator new) made by the
// core algebra for short words, where the design promises none: a word of
// up to eight factors lives inline in the monomial. No Python involved.
//
// Build and run (from the repository root):
//   g++ -std=c++20 -O2 -Icpp bench/alloc_count.cpp cpp/core/*.cpp -o /tmp/alloc_count && /tmp/alloc_count
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>

#include "core/arithmetic.h"
#include "core/commutative.h"
#include "core/noncommutative.h"

namespace {
std::size_t allocations = 0;
}

// Replaces the global operator new for the whole program, so every allocation made through new is
// counted, including those of std::string and containers. A request of size zero asks malloc for
// one byte so that a usable pointer comes back. A malloc failure throws std::bad_alloc.
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both delete forms hand the memory back to free, matching the malloc above. Frees are not
// counted, because only allocations matter here.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace zerandol;
using NC = NonCommutative;
using C = Commutative;

// Builds a monomial of `factors` distinct operators A(0), A(1), ..., all of index 0, by
// multiplying on the right starting from the identity. For factors = 3 this gives 1·A(0), then
// ·A(1), then ·A(2). The result is dereferenced without a check because all the indices agree.
template <class F>
Monomial<F> word(unsigned factors) {
  Monomial<F> m = Monomial<F>::identity(0);
  for (unsigned i = 0; i < factors; ++i) {
    auto next = F::multiply(m, Operator<F>::make(static_cast<std::uint8_t>(i), U'A', false, false, false, 0));
    m = std::move(*next);
  }
  return m;
}

// Allocations of one call of `fn`, which must keep its result alive until
// it returns so that frees do not hide anything.
template <class Fn>
std::size_t count(Fn&& fn) {
  const std::size_t before = allocations;
  fn();
  return allocations - before;
}

int failures = 0;

// `expected_at_most` is an upper bound, so fewer allocations than expected still pass. Every row
// over its bound adds to `failures` and is flagged in the printout.
void row(const char* what, std::size_t got, std::size_t expected_at_most) {
  const bool ok = got <= expected_at_most;
  if (!ok) ++failures;
  std::printf("%-56s %4zu  %s\n", what, got, ok ? "" : "(more than expected)");
}

}  // namespace

int main() {
  const auto a = Operator<NC>::make(0, U'A', false, false, false, 0);
  const auto b = Operator<NC>::make(1, U'A', false, false, false, 0);
  std::printf("%-56s %4s\n", "operation (noncommutative unless noted)", "new");

  row("operator * operator (2 factors)", count([&] { auto r = NC::multiply(a, b); }), 0);

  // Per word length n = 1..8: copy, operator * word and word * operator
  // (n + 1 factors, up to 8), word * (8 - n)-factor word (8 factors),
  // adjoint, hash.
  std::printf("\n%-30s", "n-factor word, n =");
  for (unsigned n = 1; n <= 8; ++n) std::printf("%4u", n);
  std::printf("\n");
  const char* names[] = {"copy", "operator * word (n+1 <= 8)", "word * operator (n+1 <= 8)",
                         "word * (8-n)-factor word", "adjoint", "hash"};
  for (int op = 0; op < 6; ++op) {
    std::printf("%-30s", names[op]);
    for (unsigned n = 1; n <= 8; ++n) {
      // The word is built outside `count`, so its own allocations are not attributed to the
      // operation being measured.
      const auto m = word<NC>(n);
      std::size_t got = 0;
      switch (op) {
        case 0: got = count([&] { auto c = m; }); break;
        // At n = 8 the product would have nine factors and leave inline storage. A dash is printed
        // instead, and `continue` skips both the check and the number.
        case 1: if (n + 1 > 8) { std::printf("   -"); continue; } got = count([&] { auto r = NC::multiply(a, m); }); break;
        case 2: if (n + 1 > 8) { std::printf("   -"); continue; } got = count([&] { auto r = NC::multiply(m, a); }); break;
        case 3: {
          // At n = 8 the other word would have no factors, so the case is skipped.
          if (n == 8) { std::printf("   -"); continue; }
          const auto rest = word<NC>(8 - n);
          got = count([&] { auto r = NC::multiply(m, rest); });
          break;
        }
        case 4: got = count([&] { auto r = NC::adjoint(m); }); break;
        // The volatile store keeps the optimiser from dropping the hash call.
        default: got = count([&] { volatile auto h = NC::hash(m); (void)h; }); break;
      }
      // Unlike row(), the table has no allowance: any allocation at all counts as a failure.
      if (got != 0) ++failures;
      std::printf("%4zu", got);
    }
    std::printf("\n");
  }
  std::printf("\n");
  {
    const auto w1 = word<NC>(1), w2 = word<NC>(2), w4 = word<NC>(4), w5 = word<NC>(5);
    row("1-factor word ** 8 (8 factors)", count([&] { auto r = power(w1, 8); }), 0);
    row("2-factor word ** 4 (8 factors)", count([&] { auto r = power(w2, 4); }), 0);
    // Four plus five gives nine factors, one more than fits inline, so one allocation is allowed.
    row("4-factor word * 5-factor word (9 factors, spills)", count([&] { auto r = NC::multiply(w4, w5); }), 1);
    // The result has 32 factors. The bound of three leaves room for the products that spill during
    // exponentiation by squaring.
    row("4-factor word ** 8 (32 factors, spills)", count([&] { auto r = power(w4, 8); }), 3);
    row("text of a 2-factor word (8 chars, fits the SSO buffer)", count([&] {
          std::string s;
          NC::append_text(s, w2);
        }), 0);
    row("text of a 4-factor word (16 chars)", count([&] {
          std::string s;
          NC::append_text(s, w4);
        }), 2);
    row("single-term polynomial from a 4-factor word", count([&] {
          auto p = Polynomial<NC, double>::single(w4, 1.0);
        }), 1);
  }
  {
    const auto x = Operator<C>::make(0, U'x', false, false, false, 0);
    const auto y = Operator<C>::make(1, U'x', false, false, false, 0);
    const auto c4 = word<C>(4), c8 = word<C>(8);
    // c4b holds the variables x(4)..x(7), none of which appear in c4. It is built by merging two
    // products of two operators each.
    const auto c4b = C::multiply(C::multiply(Operator<C>::make(4, U'x', false, false, false, 0),
                                             Operator<C>::make(5, U'x', false, false, false, 0)).value(),
                                 C::multiply(Operator<C>::make(6, U'x', false, false, false, 0),
                                             Operator<C>::make(7, U'x', false, false, false, 0)).value());
    row("commutative operator * operator", count([&] { auto r = C::multiply(x, y); }), 0);
    row("commutative 4-variable monomial * itself", count([&] { auto r = C::multiply(c4, c4); }), 0);
    // The two monomials share no variables, so the merge has eight entries, which still fit
    // inline.
    row("commutative 4-variable * other 4-variable monomial", count([&] { auto r = C::multiply(c4, c4b.value()); }), 0);
    // Words are built from A(0), A(1), ...; x(0) is a different variable.
    const auto a0 = Operator<C>::make(0, U'A', false, false, false, 0);
    row("commutative 8-variable monomial * one of its variables", count([&] { auto r = C::multiply(c8, a0); }), 0);
    // c8 contains every variable of c4, so the merge only raises exponents and keeps eight
    // entries.
    row("commutative 8-variable * own 4-variable monomial", count([&] { auto r = C::multiply(c8, c4); }), 0);
    // x is a ninth distinct variable, so the merge needs nine entries and spills.
    row("commutative 8-variable monomial * new variable (spills)", count([&] { auto r = C::multiply(c8, x); }), 1);
    row("commutative 4-variable monomial ** 8", count([&] { auto r = power(c4, 8); }), 0);
    // adjoint_into copies the eight entries and sorts them in place, so the result stays inline.
    row("commutative adjoint of an 8-variable monomial", count([&] { auto r = C::adjoint(c8); }), 0);
  }
  std::printf("\n%s\n", failures ? "Some rows allocate more than expected." : "All rows within expectations.");
  // The process exits with a non-zero status whenever a table cell or a row exceeded its bound.
  return failures ? 1 : 0;
}
