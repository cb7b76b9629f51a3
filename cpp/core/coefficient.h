// The two coefficient kinds: real (double) and complex (two doubles).
#pragma once
#include <cmath>
#include <complex>

namespace zerandol {

using Complex = std::complex<double>;

inline bool is_zero(double c) { return c == 0; }
inline bool is_zero(Complex c) { return c.real() == 0 && c.imag() == 0; }

// The textbook product, without the C99 Annex G recovery of infinities,
// so that results are the same whatever the compiler's complex mode.
inline double times(double a, double b) { return a * b; }
inline Complex times(Complex a, Complex b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

inline double conjugate(double c) { return c; }
inline Complex conjugate(Complex c) { return {c.real(), -c.imag()}; }

inline Complex promote(double c) { return {c, 0.0}; }
inline Complex promote(Complex c) { return c; }

inline double reciprocal(double s) { return 1.0 / s; }

// 1/z. The literal a/(a²+b²) - i·b/(a²+b²) loses everything once the squares
// overflow or underflow; rescale by a power of two only in that case, so that
// in-range values keep the literal formula's result bit for bit.
inline Complex reciprocal(Complex z) {
  const double a = z.real(), b = z.imag();
  const double norm = a * a + b * b;
  if (std::isfinite(norm) && norm >= 0x1p-1022) return {a / norm, -b / norm};
  // The true zero (NaN parts) and non-finite parts keep the literal formula;
  // a norm that merely underflowed to zero is rescaled below.
  if (!std::isfinite(a) || !std::isfinite(b) || (a == 0 && b == 0)) return {a / norm, -b / norm};
  const int scale = std::ilogb(std::fmax(std::fabs(a), std::fabs(b)));
  const double sa = std::scalbn(a, -scale), sb = std::scalbn(b, -scale);
  const double snorm = sa * sa + sb * sb;
  return {std::scalbn(sa / snorm, -scale), std::scalbn(-sb / snorm, -scale)};
}

}  // namespace zerandol
