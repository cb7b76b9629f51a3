// Shared pieces of the relaxation tests: expected positions as a list of
// (row, column, value), and a check that compares a triplet with it.
#pragma once
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "relax/moment_matrix.h"
#include "tests/helpers.h"

namespace test {

template <class C>
using Cells = std::vector<std::tuple<std::uint32_t, std::uint32_t, C>>;

template <class C>
Cells<C> cells_of(const zerandol::Triplets<C>& t) {
  Cells<C> out;
  for (std::size_t k = 0; k < t.rows.size(); ++k) out.emplace_back(t.rows[k], t.cols[k], t.data[k]);
  return out;
}

template <class C>
std::string describe_cells(const Cells<C>& cells) {
  std::string out = "[";
  for (const auto& [r, c, v] : cells) {
    if (out.size() > 1) out += ", ";
    out += "(" + std::to_string(r) + "," + std::to_string(c) + "):" + check::describe(v);
  }
  return out + "]";
}

template <class F>
std::string text_of(const Monomial<F>& m) {
  return zerandol::cat(m);
}

// The entry of `key` in `mm`, which must exist.
template <class F, class C>
std::uint32_t entry_of(const zerandol::MomentMatrix<F, C>& mm, const Monomial<F>& key) {
  const auto e = mm.find(key);
  if (!e) {
    check::report(__FILE__, __LINE__, "no entry " + text_of(key));
    return 0;
  }
  return *e;
}

// Every key of `mm`, in entry order.
template <class F, class C>
std::vector<std::string> keys_of(const zerandol::MomentMatrix<F, C>& mm) {
  std::vector<std::string> out;
  for (std::uint32_t e = 0; e < mm.entry_count(); ++e) out.push_back(text_of(mm.key(e)));
  return out;
}

}  // namespace test

#define CHECK_CELLS(triplets, ...)                                                                       \
  do {                                                                                                   \
    const auto check_actual_ = ::test::cells_of(triplets);                                               \
    const decltype(check_actual_) check_expected_ = __VA_ARGS__;                                         \
    if (check_actual_ != check_expected_)                                                                \
      ::check::report(__FILE__, __LINE__,                                                                \
                      "CHECK_CELLS(" #triplets "): " + ::test::describe_cells(check_actual_) + " != " + \
                          ::test::describe_cells(check_expected_));                                      \
  } while (0)

// CHECK_ERROR for an expression that must run once (it evaluates its
// argument twice).
#define CHECK_STATUS(expression, message)   \
  do {                                      \
    const auto check_status_ = (expression); \
    CHECK_ERROR(check_status_, message);     \
  } while (0)
