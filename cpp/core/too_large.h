// An allocation refused for its size, with a message that says what was
// asked for ("the moment matrix would have N × N positions (about X GB)").
// It is a std::bad_alloc, so code that handles running out of memory
// handles it too; the binding layer raises it as MemoryError with its text.
#pragma once
#include <cstdio>
#include <new>
#include <string>
#include <utility>

namespace zerandol {

class TooLarge : public std::bad_alloc {
 public:
  explicit TooLarge(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// "about X GB" for a byte count, three significant digits.
inline std::string about_gigabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", bytes / 1e9);
  return "about " + std::string(text) + " GB";
}

}  // namespace zerandol
