// Builders for operators, monomials and polynomials, polynomial and result
// checks, and a log sink that keeps what the core emits.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/arithmetic.h"
#include "core/commutative.h"
#include "core/log.h"
#include "core/noncommutative.h"
#include "core/polynomial.h"
#include "core/polynomial_text.h"
#include "core/result.h"
#include "core/text.h"
#include "tests/check.h"

namespace test {

using zerandol::Commutative;
using zerandol::Complex;
using zerandol::Monomial;
using zerandol::NonCommutative;
using zerandol::Operator;
using zerandol::Polynomial;
using zerandol::Result;

// Whether two coefficients are the same bits: zeros of the same sign, NaNs
// of the same payload. With NaNs::Any, any NaN matches any NaN (part by
// part): which operand's NaN a sum keeps is the compiler's choice (it may
// swap the operands of +), so two paths that differ in how they add match
// only up to that.
enum class NaNs { Exact, Any };
inline bool same_bits(double a, double b, NaNs nans = NaNs::Exact) {
  return (nans == NaNs::Any && std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}
inline bool same_bits(Complex a, Complex b, NaNs nans = NaNs::Exact) {
  return same_bits(a.real(), b.real(), nans) && same_bits(a.imag(), b.imag(), nans);
}

// The same monomials in the same order, coefficients of the same bits.
template <class F, class C>
bool identical(const Polynomial<F, C>& a, const Polynomial<F, C>& b, NaNs nans = NaNs::Exact) {
  if (a.terms.size() != b.terms.size()) return false;
  for (std::size_t i = 0; i < a.terms.size(); ++i)
    if (a.terms[i].first != b.terms[i].first || !same_bits(a.terms[i].second, b.terms[i].second, nans)) return false;
  return true;
}

struct OperatorSpec {
  bool adjointed = false;     // is_adjoint / conjugated
  bool self_adjoint = false;  // hermitian / real
  bool projector = false;
};

template <class F>
Operator<F> op(char32_t label, std::uint8_t index, std::uint8_t moment_matrix_id = 0, OperatorSpec spec = {}) {
  return Operator<F>::make(index, label, spec.adjointed, spec.self_adjoint || spec.projector, spec.projector,
                           moment_matrix_id);
}

template <class F>
Monomial<F> mono(Operator<F> o) {
  return F::from_operator(o);
}

template <class F>
Monomial<F> identity(std::uint8_t moment_matrix_id = 0) {
  return Monomial<F>::identity(moment_matrix_id);
}

// A noncommutative word, factors as given; the index is the first factor's.
inline Monomial<NonCommutative> word(std::initializer_list<Operator<NonCommutative>> factors) {
  Monomial<NonCommutative> m{{}, factors.begin()->moment_matrix_id()};
  for (auto f : factors) m.items.push_back(f.key());
  return m;
}

// A commutative monomial from (operator, exponent) pairs in any order.
inline Monomial<Commutative> powers(std::vector<std::pair<Operator<Commutative>, unsigned>> entries) {
  std::sort(entries.begin(), entries.end());
  Monomial<Commutative> m{{}, entries.front().first.moment_matrix_id()};
  for (auto [o, e] : entries) m.items.push_back(Commutative::entry(o, e));
  return m;
}

// Terms given in any order, stored sorted as the core keeps them.
template <class F, class C>
Polynomial<F, C> poly(std::vector<std::pair<Monomial<F>, C>> terms) {
  std::stable_sort(terms.begin(), terms.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Polynomial<F, C> p;
  for (const auto& [m, c] : terms) p.terms.emplace_back(zerandol::CompactMonomial<F>(m), c);
  return p;
}

template <class F, class C>
bool same_terms(const Polynomial<F, C>& a, const Polynomial<F, C>& b) {
  if (a.terms.size() != b.terms.size()) return false;
  for (std::size_t i = 0; i < a.terms.size(); ++i)
    if (a.terms[i].first != b.terms[i].first || !(a.terms[i].second == b.terms[i].second)) return false;
  return true;
}

template <class F, class C>
std::string describe_polynomial(const Polynomial<F, C>& p) {
  std::string out = "{";
  for (const auto& [m, c] : p.terms) {
    if (out.size() > 1) out += ", ";
    out += m.is_identity() ? zerandol::cat("I_", m.moment_matrix_id()) : zerandol::cat(m.decode());
    out += ": " + check::describe(c);
  }
  return out + "}";
}

// A log sink that keeps every record (the ceiling is set to trace).
struct KeptRecord {
  zerandol::log::Level level;
  std::string target;
  std::string message;
};

class KeepingSink : public zerandol::log::Sink {
 public:
  void write(const zerandol::log::Record& r) override {
    records.push_back({r.level, std::string(r.target), std::string(r.message)});
  }
  std::size_t count(std::string_view target) const {
    return static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(), [&](const KeptRecord& r) { return r.target == target; }));
  }
  std::vector<KeptRecord> records;
};

inline KeepingSink& log_records() {
  static KeepingSink sink;
  return sink;
}

}  // namespace test

#define CHECK_POLY(actual, ...)                                                                          \
  do {                                                                                                        \
    const auto& check_actual_ = (actual);                                                                     \
    const auto& check_expected_ = (__VA_ARGS__);                                                              \
    if (!::test::same_terms(check_actual_, check_expected_))                                                  \
      ::check::report(__FILE__, __LINE__,                                                                     \
                      "CHECK_POLY(" #actual ", " #__VA_ARGS__ "): " + ::test::describe_polynomial(check_actual_) + \
                          " != " + ::test::describe_polynomial(check_expected_));                             \
  } while (0)

// A result that must hold a value, or fail with exactly `message`.
#define CHECK_OK(result)                                                                      \
  do {                                                                                        \
    if (!(result).ok())                                                                       \
      ::check::report(__FILE__, __LINE__, "CHECK_OK(" #result "): error " + ::check::describe((result).error())); \
  } while (0)

#define CHECK_ERROR(result, message)                                                          \
  do {                                                                                        \
    if ((result).ok())                                                                        \
      ::check::report(__FILE__, __LINE__, "CHECK_ERROR(" #result "): succeeded");             \
    else                                                                                      \
      CHECK_EQ((result).error(), std::string(message));                                       \
  } while (0)
