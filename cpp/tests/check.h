// A minimal test harness: TEST_CASE registers a function, CHECK macros
// record failures without stopping the case, main() runs every case.
#pragma once
#include <complex>
#include <concepts>
#include <cstdio>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace check {

struct Case {
  const char* name;
  void (*run)();
};

// A function-local static, so a Registrar constructed during static initialisation of any
// translation unit finds the vector already built, whatever order the files initialise in.
inline std::vector<Case>& cases() {
  static std::vector<Case> all;
  return all;
}

// TEST_CASE makes one of these a file-scope static, so its constructor appends the case before
// main() starts.
struct Registrar {
  Registrar(const char* name, void (*run)()) { cases().push_back({name, run}); }
};

// Failures recorded since the current case started.
inline int& failures() {
  // One counter shared by every case; only report() increments it here.
  static int count = 0;
  return count;
}

inline void report(const char* file, int line, const std::string& what) {
  ++failures();
  std::fprintf(stderr, "  %s:%d: %s\n", file, line, what.c_str());
}

// Text of a checked value for failure messages; more overloads may be
// declared before use (the helpers add polynomials).
inline std::string describe(const std::string& s) { return '"' + s + '"'; }
inline std::string describe(const char* s) { return describe(std::string(s)); }
inline std::string describe(bool b) { return b ? "true" : "false"; }
// Seventeen significant digits print any double distinctly, so two values differing in the last
// bit never show as equal in a failure.
inline std::string describe(double d) {
  std::ostringstream out;
  out.precision(17);
  out << d;
  return out.str();
}
inline std::string describe(std::complex<double> z) { return "(" + describe(z.real()) + ", " + describe(z.imag()) + ")"; }
// Fallback for types without an exact overload: integers go through long long, so a char prints as
// its number; streamable types use operator<<; anything else gets a placeholder.
template <class T>
std::string describe(const T& value) {
  if constexpr (std::is_integral_v<T>) {
    return std::to_string(static_cast<long long>(value));
  } else if constexpr (requires(std::ostream& out) { out << value; }) {
    std::ostringstream out;
    out << value;
    return out.str();
  } else {
    return "<value>";
  }
}

}  // namespace check

// The extra level lets `name` expand before ## pastes it.
#define CHECK_CONCAT_(a, b) a##b
#define CHECK_CONCAT(a, b) CHECK_CONCAT_(a, b)

// Declares the function, registers it, then opens its definition, so the braces after the macro
// become its body.
#define TEST_CASE(name)                                                   \
  static void name();                                                     \
  static const ::check::Registrar CHECK_CONCAT(name, _registrar){#name, &name}; \
  static void name()

// do/while (0) makes the macro one statement, so it works under an unbraced if/else.
#define CHECK(condition)                                                  \
  do {                                                                    \
    if (!(condition)) ::check::report(__FILE__, __LINE__, "CHECK(" #condition ")"); \
  } while (0)

// Variadic so an expected value with commas (template arguments, braces) passes whole; both sides
// are bound once, so each is evaluated exactly once.
#define CHECK_EQ(actual, ...)                                                                      \
  do {                                                                                                  \
    const auto& check_actual_ = (actual);                                                               \
    const auto& check_expected_ = (__VA_ARGS__);                                                           \
    if (!(check_actual_ == check_expected_))                                                            \
      ::check::report(__FILE__, __LINE__,                                                               \
                      "CHECK_EQ(" #actual ", " #__VA_ARGS__ "): " + ::check::describe(check_actual_) + \
                          " != " + ::check::describe(check_expected_));                                 \
  } while (0)
