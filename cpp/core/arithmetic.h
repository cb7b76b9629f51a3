// Polynomial arithmetic, generic over flavour and coefficient kind. Only
// the product of two monomials is flavour specific; how a product of
// polynomials is folded is chosen in core/product/multiply.h.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/commutative.h"
#include "core/interrupt.h"
#include "core/number_text.h"
#include "core/operator.h"
#include "core/polynomial.h"
#include "core/polynomial_text.h"
#include "core/power.h"
#include "core/queries.h"
#include "core/product/multiply.h"
#include "core/product/term_accumulator.h"
#include "core/result.h"
#include "core/text.h"

namespace zerandol {

template <class F, class C>
Polynomial<F, C> operator+(const Polynomial<F, C>& p, const Polynomial<F, C>& q) {
  return merge_sorted_terms(p, q, +1);
}
template <class F, class C>
Polynomial<F, C> operator-(const Polynomial<F, C>& p, const Polynomial<F, C>& q) {
  return merge_sorted_terms(p, q, -1);
}

// Every entry stays, zero ones included.
template <class F, class C>
Polynomial<F, C> operator-(Polynomial<F, C> p) {
  interrupt::Checkpoint checkpoint;
  for (auto& term : p.terms) {
    checkpoint.step();
    term.second = -term.second;
  }
  return p;
}

// A zero scalar gives the zero polynomial; otherwise every entry stays,
// even one whose product underflows to zero.
template <class F, class C>
Polynomial<F, C> scale(Polynomial<F, C> p, C s) {
  if (is_zero(s)) return {};
  interrupt::Checkpoint checkpoint;
  for (auto& term : p.terms) {
    checkpoint.step();
    term.second = times(term.second, s);
  }
  return p;
}

// `room` more terms fit in the result without regrowing it.
template <class F>
Polynomial<F, Complex> promote(const Polynomial<F, double>& p, std::size_t room = 0) {
  Polynomial<F, Complex> out;
  out.terms.reserve(p.terms.size() + room);
  interrupt::Checkpoint checkpoint;
  for (const auto& [m, c] : p.terms) {
    checkpoint.step();
    out.terms.emplace_back(m, Complex{c, 0.0});
  }
  return out;
}
template <class F>
const Polynomial<F, Complex>& promote(const Polynomial<F, Complex>& p) {
  return p;
}

inline std::string scalar_text(double s) { return real_text(s); }
inline std::string scalar_text(Complex s) { return complex_text(s); }

// The index of the identity on which p + s puts a non-zero s: p's common
// index; 0, with a warning, for a zero p; nothing when p mixes indices,
// which is the error below.
template <class F, class C>
std::optional<std::uint8_t> scalar_identity_index(const Polynomial<F, C>& p, C s) {
  if (p.is_zero()) {
    log::emit(log::Level::Warn, log::kPolynomialTarget, log::kPolynomialFile, __LINE__, [&] {
      return scalar_text(s) + " was added to a zero polynomial, its moment matrix index has been set to 0.";
    });
    return 0;
  }
  return shared_moment_matrix_id(p);
}
inline Error ambiguous_scalar_error() {
  return Error{
      "Adding a scalar to a polynomial with monomials having different moment matrix indices is ambiguous. \n"
      "                Use the dedicated identity operator instead."};
}

// P + s: the scalar lands on the identity of P's common index.
template <class F, class C>
Result<Polynomial<F, C>> add_scalar(Polynomial<F, C> p, C s) {
  if (is_zero(s)) return p;
  const auto id = scalar_identity_index(p, s);
  if (!id) return ambiguous_scalar_error();
  if (p.is_zero()) return Polynomial<F, C>::single(CompactMonomial<F>::identity(*id), s);
  // The identity sorts first among monomials of one index: it is the first
  // term or goes in front (what add_term does, without the search).
  auto& [first, c] = p.terms.front();
  if (!first.is_identity()) {
    p.terms.emplace(p.terms.begin(), CompactMonomial<F>::identity(*id), s);
  } else if (const C sum = c + s; is_zero(sum)) {
    p.terms.erase(p.terms.begin());
  } else {
    c = sum;
  }
  return p;
}

// The same written in order into the empty `out`, leaving p as it is: the
// terms are copied once, straight into their places, after one look at
// their common index (on a mixed one `out` stays empty).
template <class F, class C>
Status add_scalar_into(Polynomial<F, C>& out, const Polynomial<F, C>& p, C s) {
  if (is_zero(s)) {
    out.terms.append(p.terms.begin(), p.terms.end());
    return {};
  }
  if (p.is_zero()) {
    out.terms.emplace_back(CompactMonomial<F>::identity(*scalar_identity_index(p, s)), s);
    return {};
  }
  const auto* rest = p.terms.begin();
  const auto* const end = p.terms.end();
  const std::uint8_t id = rest->first.moment_matrix_id();
  for (const auto* t = rest + 1; t != end; ++t)
    if (t->first.moment_matrix_id() != id) return ambiguous_scalar_error();
  // The constant term, p's own merged with s (or dropped), comes first.
  C constant = s;
  if (rest->first.is_identity()) constant = (rest++)->second + s;
  if (is_zero(constant)) out.terms.append(rest, end);
  else out.terms.emplace_back_and_append(rest, end, CompactMonomial<F>::identity(id), constant);
  return {};
}

// c·m + s written into the empty `out`: add_scalar on the one-term
// polynomial {m: c}, built in order (a term is never zero and has one
// index).
template <class F, class C>
void add_scalar_into(Polynomial<F, C>& out, CompactMonomial<F> m, C c, C s) {
  if (is_zero(s)) {
    out.terms.emplace_back(std::move(m), c);
  } else if (m.is_identity()) {
    if (const C sum = c + s; !is_zero(sum)) out.terms.emplace_back(std::move(m), sum);
  } else {
    out.terms.emplace_back(CompactMonomial<F>::identity(m.moment_matrix_id()), s);
    out.terms.emplace_back(std::move(m), c);
  }
}

template <class F>
unsigned moment_matrix_id_of(const Monomial<F>& m) {
  return m.moment_matrix_id;
}
template <class F>
unsigned moment_matrix_id_of(const Operator<F>& o) {
  return o.moment_matrix_id();
}

// Accumulates term_product(n) with coefficient c for every term (n, c) of
// p, in order; the first failing term product ends it with its message.
// Compiled where it is called, with the term product inlined: a function
// reference in its place costs a few percent of a product by an operator.
template <class F, class C, class TermProduct>
Result<Polynomial<F, C>> accumulate_term_products(const Polynomial<F, C>& p, TermProduct&& term_product) {
  TermAccumulator<F, C> acc(p.terms.size());
  interrupt::Checkpoint checkpoint;
  for (const auto& [n, c] : p.terms) {
    checkpoint.step();
    ZERANDOL_ASSIGN_OR_RETURN(const auto product, term_product(n.decode()));
    acc.add(CompactMonomial<F>(product), c);
  }
  return std::move(acc).finish();
}

// Operator or monomial times polynomial: no check beforehand, the term
// products report mismatched indices.
template <class F, class C, class Left>
Result<Polynomial<F, C>> multiply_left(const Left& u, const Polynomial<F, C>& p) {
  return accumulate_term_products(p, [&](const Monomial<F>& n) { return F::multiply(u, n); });
}

template <class F, class C, class Right>
Result<Polynomial<F, C>> multiply_right(const Polynomial<F, C>& p, const Right& u) {
  if (p.is_zero()) return Polynomial<F, C>{};
  const auto id = shared_moment_matrix_id(p);
  if (!id)
    return Error{"Cannot multiply a polynomial with monomials having different moment matrix indices with an operator."};
  const unsigned right_id = moment_matrix_id_of(u);
  if (*id != right_id) {
    return Error{cat("Cannot multiply polynomial ", p, " with monomials having moment matrix index ", *id,
                     " with operator ", u, " having moment matrix index ", right_id, ".")};
  }
  return accumulate_term_products(p, [&](const Monomial<F>& n) { return F::multiply(n, u); });
}

template <class F, class C>
Result<Polynomial<F, C>> multiply(const Polynomial<F, C>& p, const Polynomial<F, C>& q) {
  if (p.is_zero() || q.is_zero()) return Polynomial<F, C>{};
  const auto pid = shared_moment_matrix_id(p);
  const auto qid = shared_moment_matrix_id(q);
  if (!pid || !qid)
    return Error{
        "Can't multiply a polynomial having monomials with different moment matrix indices with another \n"
        "                polynomial."};
  if (*pid != *qid) {
    return Error{cat("Can't multiply polynomial ", p, " with monomials having moment matrix index ", *pid,
                     " with polynomial ", q, " with \n                    monomials having moment matrix index ",
                     *qid)};
  }
  return multiply_nonzero(p, q);
}

template <class F, class C>
Result<Polynomial<F, C>> power(const Polynomial<F, C>& p, std::uint8_t k) {
  if (p.is_zero()) return Polynomial<F, C>{};
  const auto id = shared_moment_matrix_id(p);
  if (!id)
    return Error{"Can't compute the power of a polynomial having monomials with different moment matrix indices."};
  return fallible_exponentiation_by_squaring(p, Polynomial<F, C>::single(Monomial<F>::identity(*id), C{1}), k,
                                             [](const auto& a, const auto& b) { return multiply(a, b); });
}

template <class F>
Result<Monomial<F>> power(const Monomial<F>& m, std::uint8_t k) {
  return fallible_exponentiation_by_squaring(m, Monomial<F>::identity(m.moment_matrix_id), k,
                                             [](const auto& a, const auto& b) { return F::multiply(a, b); });
}

// The functions of the headers above compiled once per variant, for
// polynomial_<flavour>.cpp.
#define ZERANDOL_POLYNOMIAL_FUNCTIONS(F, C) \
  ZERANDOL_POLYNOMIAL_TEXT(, F, C);         \
  ZERANDOL_POLYNOMIAL_QUERIES(, F, C)

}  // namespace zerandol
