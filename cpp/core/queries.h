// Read-only polynomial queries: chop, degree, adjoint, grouping by index,
// and the real value of a complex scalar.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "core/interrupt.h"
#include "core/number_text.h"
#include "core/polynomial.h"
#include "core/result.h"
#include "core/stable_order.h"

namespace zerandol {

// Keeps entries with |c| > delta; NaN coefficients go.
template <class F>
Polynomial<F, double> chop(const Polynomial<F, double>& p, double delta) {
  Polynomial<F, double> out;
  interrupt::Checkpoint checkpoint;
  for (const auto& [m, c] : p.terms) {
    checkpoint.step();
    if (std::fabs(c) > delta) out.terms.emplace_back(m, c);
  }
  return out;
}

// Parts at most delta become zero; the entry stays if its modulus is still
// above delta (hypot: no intermediate overflow or underflow).
template <class F>
Polynomial<F, Complex> chop(const Polynomial<F, Complex>& p, double delta) {
  Polynomial<F, Complex> out;
  interrupt::Checkpoint checkpoint;
  for (const auto& [m, c] : p.terms) {
    checkpoint.step();
    const double re = std::fabs(c.real()) <= delta ? 0.0 : c.real();
    const double im = std::fabs(c.imag()) <= delta ? 0.0 : c.imag();
    // hypot(inf, NaN) is inf, but a NaN part makes the modulus NaN.
    if (std::isnan(re) || std::isnan(im)) continue;
    if (std::hypot(re, im) > delta) out.terms.emplace_back(m, Complex{re, im});
  }
  return out;
}

template <class F, class C>
std::uint8_t degree(const Polynomial<F, C>& p) {
  std::uint8_t d = 0;
  for (const auto& [m, c] : p.terms) d = std::max(d, F::degree(m.decode()));
  return d;
}

// The adjoints of `monomials` and the positions that put them in order:
// all of an adjoint but the coefficients, compiled once per flavour.
template <class F>
void sorted_adjoints(const StridedKeys<CompactMonomial<F>>& monomials, std::vector<CompactMonomial<F>>& adjoints,
                     std::vector<std::uint32_t>& order) {
  adjoints.reserve(monomials.count);
  interrupt::Checkpoint checkpoint;
  Monomial<F> adjoint;
  for (std::size_t k = 0; k < monomials.count; ++k) {
    checkpoint.step();
    F::adjoint_into(adjoint, monomials[k].decode());
    adjoints.emplace_back(adjoint);
  }
  stable_order(strided_keys(adjoints.data(), adjoints.size()), order, checkpoint);
}

// Distinct monomials have distinct adjoints, so nothing merges; only the
// order changes.
template <class F, class C>
Polynomial<F, C> adjoint(const Polynomial<F, C>& p) {
  std::vector<CompactMonomial<F>> adjoints;
  std::vector<std::uint32_t> order;
  sorted_adjoints(term_monomials(p), adjoints, order);
  Polynomial<F, C> out;
  out.terms.reserve(order.size());
  for (const std::uint32_t k : order) out.terms.emplace_back(std::move(adjoints[k]), conjugate(p.terms[k].second));
  return out;
}

// Compiled once per variant (polynomial_<flavour>.cpp; KIND is `extern`
// here and empty there) rather than in every library that asks.
#define ZERANDOL_POLYNOMIAL_QUERIES(KIND, F, C)                       \
  KIND template std::uint8_t degree(const Polynomial<F, C>&);        \
  KIND template Polynomial<F, C> adjoint(const Polynomial<F, C>&)
ZERANDOL_POLYNOMIAL_QUERIES(extern, NonCommutative, double);
ZERANDOL_POLYNOMIAL_QUERIES(extern, NonCommutative, Complex);
ZERANDOL_POLYNOMIAL_QUERIES(extern, Commutative, double);
ZERANDOL_POLYNOMIAL_QUERIES(extern, Commutative, Complex);

template <class F, class C>
std::map<std::uint8_t, Polynomial<F, C>> by_moment_matrix_id(const Polynomial<F, C>& p) {
  std::map<std::uint8_t, Polynomial<F, C>> out;
  interrupt::Checkpoint checkpoint;
  for (const auto& term : p.terms) {
    checkpoint.step();
    out[term.first.moment_matrix_id()].terms.push_back(term);
  }
  return out;
}

inline Result<double> real_value(Complex z) {
  if (z.imag() == 0) return z.real();
  return Error{"Can't convert complex number " + real_text(z.real()) + "+i" + real_text(z.imag()) +
               " with non-zero imaginary part to a real number."};
}

}  // namespace zerandol
