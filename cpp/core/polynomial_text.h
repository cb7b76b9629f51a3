// Text of a polynomial: terms in ascending order with sign pieces between.
#pragma once
#include <cmath>
#include <string>

#include "core/interrupt.h"
#include "core/number_text.h"
#include "core/polynomial.h"
#include "core/text.h"

namespace zerandol {

namespace detail {

// Writes the coefficient text first; " * " and the monomial follow unless the flavour shows an
// identity monomial as a bare number, in which case the number stands alone.
template <class F>
void append_scaled(std::string& out, const std::string& number, const Monomial<F>& m) {
  out += number;
  if (F::kIdentityIsBareNumber && m.is_identity()) return;
  out += " * ";
  F::append_term_monomial(out, m);
}

// The sign is written apart from the magnitude: a bare "-" on the first term, " - " or " + "
// between terms. A magnitude of 1 drops the number unless the monomial would vanish too, so -1 on
// a first non-identity term gives "-" followed by the monomial alone.
template <class F>
void append_term(std::string& out, bool first, const Monomial<F>& m, double c) {
  const bool negative = c < 0;
  out += negative ? (first ? "-" : " - ") : (first ? "" : " + ");
  const double magnitude = std::fabs(c);
  if (magnitude == 1 && !(F::kIdentityIsBareNumber && m.is_identity())) F::append_term_monomial(out, m);
  else append_scaled(out, real_text(magnitude), m);
}

// Built by appends: GCC 12 warns (-Wrestrict, wrongly) about "(" + text.
inline std::string parenthesised_complex(Complex c, bool parentheses) {
  std::string out = parentheses ? "(" : "";
  append_complex(out, c);
  if (parentheses) out += ')';
  return out;
}

// Only a purely real or purely imaginary negative coefficient is turned into a sign piece and its
// negation. Unlike the real case, a first negative term starts with "- ". Parentheses wrap a mixed
// complex value only when a monomial follows it.
template <class F>
void append_term(std::string& out, bool first, const Monomial<F>& m, Complex c) {
  Complex shown = c;
  bool negative = false;
  if (c.imag() == 0 && c.real() < 0) {
    negative = true;
    shown = {-c.real(), 0.0};
  } else if (c.real() == 0 && c.imag() < 0) {
    negative = true;
    shown = {0.0, -c.imag()};
  }
  out += negative ? (first ? "- " : " - ") : (first ? "" : " + ");
  const double a = shown.real(), b = shown.imag();
  const bool bare = F::kIdentityIsBareNumber && m.is_identity();
  if (a == 1 && b == 0 && !bare) F::append_term_monomial(out, m);
  else if (b == 0) append_scaled(out, real_text(a), m);
  else if (a != 0 || std::isnan(a)) append_scaled(out, parenthesised_complex(shown, !bare), m);
  else append_scaled(out, real_text(b) + "i", m);
}

}  // namespace detail

// The zero polynomial prints as "0". Otherwise the terms are decoded and appended in stored order,
// and zero coefficients still present are printed too.
template <class F, class C>
void append_text(std::string& out, const Polynomial<F, C>& p) {
  if (p.terms.empty()) {
    out += '0';
    return;
  }
  bool first = true;
  interrupt::Checkpoint checkpoint;
  for (const auto& [m, c] : p.terms) {
    checkpoint.step();
    detail::append_term(out, first, m.decode(), c);
    first = false;
  }
}

// Compiled once per variant (polynomial_<flavour>.cpp; KIND is `extern`
// here and empty there) rather than in every library that writes texts.
#define ZERANDOL_POLYNOMIAL_TEXT(KIND, F, C) KIND template void append_text(std::string&, const Polynomial<F, C>&)
// Marked extern, so files that include this header link to the single instantiation instead of
// compiling their own.
ZERANDOL_POLYNOMIAL_TEXT(extern, NonCommutative, double);
ZERANDOL_POLYNOMIAL_TEXT(extern, NonCommutative, Complex);
ZERANDOL_POLYNOMIAL_TEXT(extern, Commutative, double);
ZERANDOL_POLYNOMIAL_TEXT(extern, Commutative, Complex);

template <class F, class C>
std::string text(const Polynomial<F, C>& p) {
  return cat(p);
}

}  // namespace zerandol
