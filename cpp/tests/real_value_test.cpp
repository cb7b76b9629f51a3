// The real value of a complex scalar, used when a real-valued relaxation
// reads the scalars of its constraints.
#include <cmath>
#include <limits>
#include <string>

#include "core/queries.h"
#include "tests/helpers.h"

using zerandol::Complex;
using zerandol::real_value;

namespace {

// NaN and infinity are used both as real parts, which still convert, and as imaginary parts, which
// fail.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The number is spelled as the real part, then "+i", then the imaginary part, so 1 - 2i reads
// "1+i-2".
std::string message(const std::string& number) {
  return "Can't convert complex number " + number + " with non-zero imaginary part to a real number.";
}

}  // namespace

TEST_CASE(real_value_of_a_zero_imaginary_part) {
  struct Row {
    Complex z;
    double expected;
  };
  // An imaginary part of -0.0 still converts, since -0.0 compares equal to zero.
  for (const Row& row : {Row{{1, 0}, 1.0}, Row{{1, -0.0}, 1.0}, Row{{-2.5, 0}, -2.5}, Row{{kInf, 0}, kInf},
                         Row{{-0.0, 0}, -0.0}}) {
    auto r = real_value(row.z);
    CHECK_OK(r);
    if (r) {
      CHECK_EQ(*r, row.expected);
      // CHECK_EQ treats 0.0 and -0.0 as equal, so the sign bit is compared on its own to show the
      // real part keeps its sign.
      CHECK_EQ(std::signbit(*r), std::signbit(row.expected));
    }
  }
  // NaN never equals itself, so it is checked with isnan rather than in the table.
  auto nan = real_value(Complex{kNaN, 0});
  CHECK_OK(nan);
  if (nan) CHECK(std::isnan(*nan));
}

TEST_CASE(real_value_fails_on_a_non_zero_imaginary_part) {
  struct Row {
    Complex z;
    const char* number;
  };
  for (const Row& row : {
           Row{{1, 2}, "1+i2"},
           Row{{1, -2}, "1+i-2"},
           Row{{0, -0.5}, "0+i-0.5"},
           Row{{-0.0, 1}, "-0+i1"},
           Row{{-1.5, kInf}, "-1.5+iinf"},
           Row{{1e21, 1e-10}, "1000000000000000000000+i0.0000000001"},
           Row{{0.5, kNaN}, "0.5+iNaN"},
           Row{{kNaN, kNaN}, "NaN+iNaN"},
       }) {
    auto r = real_value(row.z);
    CHECK_ERROR(r, message(row.number));
  }
}
