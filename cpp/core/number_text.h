// Text of the numbers the system prints: shortest round-trip digits laid
// out positionally (no exponent), and a + bi forms for complex values.
#pragma once
#include <complex>
#include <string>

namespace zerandol {

void append_real(std::string& out, double value);
void append_complex(std::string& out, std::complex<double> value);

inline std::string real_text(double value) {
  std::string out;
  append_real(out, value);
  return out;
}

inline std::string complex_text(std::complex<double> value) {
  std::string out;
  append_complex(out, value);
  return out;
}

}  // namespace zerandol
