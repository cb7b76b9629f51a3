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

// The same words moved up one byte for a one-byte head, less v << 32, and
// the text's length with that byte: see write_byte_paren_decimal.
struct ByteParenDecimalTable {
  std::uint64_t word[256];
  std::uint8_t size[256];
};
constexpr ByteParenDecimalTable make_byte_paren_decimal_table() {
  ByteParenDecimalTable t{};
  for (unsigned v = 0; v < 256; ++v) {
    const std::uint64_t paren = kParenDecimal.word[v];
    t.word[v] = (paren << 8) - (std::uint64_t{v} << 32);
    t.size[v] = static_cast<std::uint8_t>(1 + (paren >> 56));
  }
  return t;
}
inline constexpr ByteParenDecimalTable kByteParenDecimal = make_byte_paren_decimal_table();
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

// "H(v)" for the byte H and the 8-bit value v given together as
// head_and_v = H | v << 32 (nothing above v): one table word added and
// one 8-byte store, no bit fields to take apart, which is what the factors
// of long words cost. The addition cancels v << 32; a wider head (bits 8
// to 31) only spoils the text, never its length (at most 6), so a caller
// may write first and check its heads afterwards. All 8 bytes at p must be
// writable. Returns the end.
inline char* write_byte_paren_decimal(char* p, std::uint64_t head_and_v) {
  static_assert(std::endian::native == std::endian::little);
  const std::uint64_t v = head_and_v >> 32;
  const std::uint64_t w = head_and_v + detail::kByteParenDecimal.word[v];
  std::memcpy(p, &w, sizeof w);
  return p + detail::kByteParenDecimal.size[v];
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
