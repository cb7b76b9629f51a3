// The one-store factor text "H(v)": every value after ASCII heads, and the
// promise that lets a word's text be written before its labels are
// checked: a wider head spoils the text, never its length.
#include <cstdint>
#include <string>

#include "core/short_text.h"
#include "tests/check.h"

namespace {

std::string written(std::uint64_t head, unsigned v) {
  char buffer[8];
  const char* end = zerandol::write_byte_paren_decimal(buffer, head | std::uint64_t{v} << 32);
  return std::string(buffer, static_cast<std::size_t>(end - buffer));
}

}  // namespace

TEST_CASE(byte_paren_decimal_writes_every_value_after_an_ascii_head) {
  for (char head : {'A', '\0', '\x7f'}) {
    for (unsigned v = 0; v < 256; ++v)
      CHECK_EQ(written(static_cast<unsigned char>(head), v), std::string(1, head) + "(" + std::to_string(v) + ")");
  }
}

TEST_CASE(byte_paren_decimal_keeps_the_length_whatever_the_head) {
  // Heads up to 32 bits: one byte beyond ASCII, code points of every
  // width, and all bits set.
  for (std::uint64_t head : {0x80ull, 0xffull, 0x100ull, 0x20acull, 0x10ffffull, 0xffffffffull})
    for (unsigned v = 0; v < 256; ++v) CHECK_EQ(written(head, v).size(), 3 + std::to_string(v).size());
}
