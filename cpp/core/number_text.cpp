/*
 * Writes doubles as shortest round-trip digits placed around a decimal point, never with an
 * exponent, and complex values as real part, sign, imaginary part and i.
 */
#include "core/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zerandol {

void append_real(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  // Tested before the infinity and zero cases, so -0.0 prints "-0" and negative infinity "-inf";
  // NaN's sign is never shown.
  if (std::signbit(value)) {
    out += '-';
    value = -value;
  }
  if (std::isinf(value)) {
    out += "inf";
    return;
  }
  if (value == 0) {
    out += '0';
    return;
  }
  // Shortest round-trip digits in scientific form: d[.ddd]e[+-]XX.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const auto e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits += c;
  const int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  // Position of the decimal point after the first `point` digits.
  const int point = exponent + 1;
  const int count = static_cast<int>(digits.size());
  // 0.00125 gives "1.25e-03", digits 125, point -2, so "0.00125"; 1500 gives point 4 past two
  // digits, so "1500"; 12.5 gives "12.5".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point), std::string::npos);
  }
}

void append_complex(std::string& out, std::complex<double> value) {
  // Signs come from comparisons, so a negative-zero part prints unsigned or with '+', e.g. "0+0i".
  if (value.real() < 0) out += '-';
  append_real(out, std::fabs(value.real()));
  out += value.imag() < 0 ? '-' : '+';
  append_real(out, std::fabs(value.imag()));
  out += 'i';
}

}  // namespace zerandol
