// The stored form of monomials must be invisible: decoding gives the working
// monomial back, and stored monomials compare exactly as working ones do,
// across the inline form, both heap widths and mixed indices.
#include <compare>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/compact_monomial.h"
#include "tests/helpers.h"

using namespace test;
using zerandol::CompactMonomial;

namespace {

using NC = NonCommutative;
using CM = Commutative;

static_assert(sizeof(CompactMonomial<NC>) == 24 && sizeof(CompactMonomial<CM>) == 24);
static_assert(sizeof(Polynomial<CM, double>::Term) == 32);

// A small alphabet, so that random monomials often share prefixes and tie.
// It holds the extremes of every field: index 0 and 255, the NUL and the
// largest code point, a lone surrogate, every flag, and a label beyond 21
// bits (which no Python text makes, but the core accepts).
template <class F>
std::vector<Operator<F>> alphabet(std::uint8_t moment_matrix_id) {
  std::vector<Operator<F>> ops;
  for (char32_t label : {U'\0', U'A', U'x', char32_t{0xD800}, char32_t{0x10FFFF}})
    for (std::uint8_t index : {0, 1, 255}) ops.push_back(op<F>(label, index, moment_matrix_id));
  ops.push_back(op<F>(U'B', 7, moment_matrix_id, {.adjointed = true}));
  ops.push_back(op<F>(U'B', 7, moment_matrix_id, {.self_adjoint = true}));
  ops.push_back(op<F>(U'B', 7, moment_matrix_id, {.projector = true}));
  ops.push_back(op<F>(char32_t{0x200000}, 3, moment_matrix_id));
  return ops;
}

// Lengths up to 12 cover the inline form and the heap; indices 0, 1 and 255.
template <class F>
Monomial<F> random_monomial(std::mt19937_64& rng, bool narrow_labels) {
  const std::uint8_t id = std::vector<std::uint8_t>{0, 1, 255}[rng() % 3];
  auto ops = alphabet<F>(id);
  if (narrow_labels) ops.pop_back();
  const unsigned length = static_cast<unsigned>(rng() % 13);
  Monomial<F> m = Monomial<F>::identity(id);
  if constexpr (std::is_same_v<F, NC>) {
    for (unsigned i = 0; i < length; ++i) m.items.push_back(ops[rng() % ops.size()].key());
  } else {
    std::vector<std::pair<Operator<F>, unsigned>> entries;
    for (unsigned i = 0; i < length; ++i) {
      const auto o = ops[rng() % ops.size()];
      bool seen = false;
      for (const auto& [p, e] : entries) seen = seen || p == o;
      if (!seen) entries.emplace_back(o, std::vector<unsigned>{1, 2, 255}[rng() % 3]);
    }
    if (!entries.empty()) m = powers(entries);
    m.moment_matrix_id = id;
  }
  return m;
}

template <class F>
std::vector<Monomial<F>> sample(std::uint64_t seed, bool narrow_labels) {
  std::mt19937_64 rng(seed);
  std::vector<Monomial<F>> out;
  for (int i = 0; i < 400; ++i) out.push_back(random_monomial<F>(rng, narrow_labels));
  // Prefixes of one another, the case the zero padding must get right.
  const Operator<F> a = alphabet<F>(0)[0], b = alphabet<F>(0)[1];
  if constexpr (std::is_same_v<F, NC>) {
    for (unsigned n = 0; n <= 7; ++n) {
      Monomial<F> m = Monomial<F>::identity(0);
      for (unsigned i = 0; i < n; ++i) m.items.push_back((i % 2 ? b : a).key());
      out.push_back(m);
    }
  } else {
    out.push_back(powers({{a, 1}}));
    out.push_back(powers({{a, 1}, {b, 1}}));
    out.push_back(powers({{b, 1}}));
  }
  return out;
}

template <class F>
void check_agrees(const std::vector<Monomial<F>>& monomials) {
  std::vector<CompactMonomial<F>> stored;
  for (const auto& m : monomials) stored.emplace_back(m);
  int faults = 0;
  for (std::size_t i = 0; i < monomials.size() && faults < 5; ++i) {
    if (stored[i].decode() != monomials[i] || stored[i].size() != monomials[i].items.size() ||
        stored[i].moment_matrix_id() != monomials[i].moment_matrix_id ||
        stored[i].is_identity() != monomials[i].is_identity()) {
      check::report(__FILE__, __LINE__, "monomial " + std::to_string(i) + " does not decode to itself");
      ++faults;
    }
    std::uint32_t k = 0;
    for (std::uint64_t item : stored[i].items()) CHECK_EQ(item, monomials[i].items[k++]);
    for (std::size_t j = 0; j < monomials.size() && faults < 5; ++j) {
      const auto want = monomials[i] <=> monomials[j];
      const auto got = stored[i] <=> stored[j];
      if (want != got || (stored[i] == stored[j]) != (want == 0)) {
        check::report(__FILE__, __LINE__,
                      "monomials " + std::to_string(i) + " and " + std::to_string(j) + " compare differently");
        ++faults;
      }
    }
  }
}

template <class F>
void check_ownership(const std::vector<Monomial<F>>& monomials) {
  for (const auto& m : monomials) {
    const CompactMonomial<F> original(m);
    CompactMonomial<F> copy(original);
    CHECK(copy == original);
    CompactMonomial<F> assigned = CompactMonomial<F>::identity(3);
    assigned = copy;
    assigned = static_cast<const CompactMonomial<F>&>(assigned);
    CHECK(assigned == original);
    CompactMonomial<F> moved(std::move(copy));
    CHECK(moved == original);
    CHECK(copy.is_identity() && copy.moment_matrix_id() == 0);
    assigned = std::move(moved);
    assigned = std::move(assigned);
    CHECK(assigned.decode() == m);
  }
}

}  // namespace

TEST_CASE(stored_monomials_decode_and_compare_like_working_ones) {
  check_agrees(sample<NC>(11, true));
  check_agrees(sample<NC>(12, false));
  check_agrees(sample<CM>(13, true));
  check_agrees(sample<CM>(14, false));
}

TEST_CASE(stored_monomials_copy_move_and_free_their_items) {
  check_ownership(sample<NC>(21, false));
  check_ownership(sample<CM>(22, false));
}

// An item whose key names another index than the monomial's (the core
// never builds one) must survive too: it cannot drop that byte.
TEST_CASE(items_of_another_index_are_kept_whole) {
  Monomial<NC> m = word({op<NC>(U'A', 1, 0), op<NC>(U'B', 2, 0)});
  m.moment_matrix_id = 4;
  const CompactMonomial<NC> stored(m);
  CHECK(stored.decode() == m);
  CHECK((stored <=> CompactMonomial<NC>(word({op<NC>(U'A', 1, 0)}))) == (m <=> word({op<NC>(U'A', 1, 0)})));
}
