// Messages built from pieces in one call: cat("index ", i, " of ", m, ".").
// A piece is text, a character, an integer, a real or complex number (as
// number_text writes it), an operator or monomial (as its flavour writes
// it), or any value with an append_text(out, value) beside its type (a
// polynomial).
#pragma once
#include <complex>
#include <concepts>
#include <string>
#include <string_view>

#include "core/monomial.h"
#include "core/number_text.h"
#include "core/operator.h"

namespace zerandol {

namespace text_pieces {

inline void put(std::string& out, std::string_view s) { out += s; }
inline void put(std::string& out, char c) { out += c; }
template <std::integral I>
  requires(!std::same_as<I, char> && !std::same_as<I, bool>)
void put(std::string& out, I i) {
  out += std::to_string(i);
}
inline void put(std::string& out, double v) { append_real(out, v); }
inline void put(std::string& out, std::complex<double> v) { append_complex(out, v); }
template <class F>
void put(std::string& out, const Monomial<F>& m) {
  F::append_text(out, m);
}
template <class F>
void put(std::string& out, const Operator<F>& o) {
  F::append_text(out, o);
}
template <class T>
  requires requires(std::string& out, const T& value) { append_text(out, value); }
void put(std::string& out, const T& value) {
  append_text(out, value);
}

}  // namespace text_pieces

template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string out;
  (text_pieces::put(out, parts), ...);
  return out;
}

}  // namespace zerandol
