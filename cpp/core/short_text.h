// Texts of bounded length (the factors of a word) written straight into a
// string's buffer: one size check per text instead of one per character,
// and no temporary strings, which is what the text of a long word costs.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace zerandol {

namespace detail {
struct DecimalTable {
  char digits[256][3];
  std::uint8_t size[256];
};
constexpr DecimalTable make_decimal_table() {
  DecimalTable t{};
  for (unsigned v = 0; v < 256; ++v) {
    char text[3] = {};
    unsigned n = 0;
    if (v >= 100) text[n++] = static_cast<char>('0' + v / 100);
    if (v >= 10) text[n++] = static_cast<char>('0' + v / 10 % 10);
    text[n++] = static_cast<char>('0' + v % 10);
    for (unsigned i = 0; i < 3; ++i) t.digits[v][i] = text[i];
    t.size[v] = static_cast<std::uint8_t>(n);
  }
  return t;
}
inline constexpr DecimalTable kDecimal = make_decimal_table();

// "(" digits ")" of every 8-bit value as the low bytes of a little-endian
// word, and their count in its top byte: one load for both.
struct ParenDecimalTable {
  std::uint64_t word[256];
};
constexpr ParenDecimalTable make_paren_decimal_table() {
  ParenDecimalTable t{};
  for (unsigned v = 0; v < 256; ++v) {
    const unsigned n = kDecimal.size[v];
    std::uint64_t w = '(';
    for (unsigned i = 0; i < n; ++i)
      w |= std::uint64_t{static_cast<unsigned char>(kDecimal.digits[v][i])} << (8 * i + 8);
    w |= std::uint64_t{')'} << (8 * n + 8);
    t.word[v] = w | std::uint64_t{n + 2} << 56;
  }
  return t;
}
inline constexpr ParenDecimalTable kParenDecimal = make_paren_decimal_table();
}  // namespace detail

// The decimal digits of an 8-bit value (at most 3); returns the end. A
// table lookup and one copy: indices and exponents are in every factor.
inline char* write_decimal(char* p, std::uint8_t v) {
  std::memcpy(p, detail::kDecimal.digits[v], 3);
  return p + detail::kDecimal.size[v];
}

// The Head low bytes of `head` (an ASCII label and its separator), then
// "(" v ")": at most 8 bytes, written as one 8-byte store, which is most of
// the text of a factor. All 8 bytes at p must be writable, whatever the
// length of the text. Returns the end.
template <unsigned Head>
inline char* write_head_paren_decimal(char* p, std::uint64_t head, std::uint8_t v) {
  static_assert(Head <= 3, "3 digits and the parentheses take the other 5 bytes");
  static_assert(std::endian::native == std::endian::little);
  const std::uint64_t paren = detail::kParenDecimal.word[v];
  const std::uint64_t w = head | paren << (8 * Head);  // the count is shifted out
  std::memcpy(p, &w, sizeof w);
  return p + Head + (paren >> 56);
}

// A string literal without its terminating zero; returns the end.
template <std::size_t N>
char* write_literal(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + (N - 1);
}

// Appends the text of `x` through the flavour's write_text, which writes
// at most max_text(x) bytes.
template <class F, class T>
void append_text_of(std::string& out, const T& x) {
  const std::size_t old = out.size();
  out.resize(old + F::max_text(x));
  char* const start = out.data();
  out.resize(static_cast<std::size_t>(F::write_text(start + old, x) - start));
}

}  // namespace zerandol
