// Runs every registered case; the last line sums up, and the exit status is
// non-zero when any case failed.
#include <cstdio>

#include "core/log.h"
#include "tests/check.h"
#include "tests/helpers.h"

int main() {
  // Trace admits every record, so the cases can see what the core logs.
  zerandol::log::install(&test::log_records(), zerandol::log::Level::Trace);
  int passed = 0, failed = 0;
  for (const auto& c : check::cases()) {
    check::failures() = 0;
    test::log_records().records.clear();
    c.run();
    if (check::failures() == 0) {
      ++passed;
    } else {
      ++failed;
      std::fprintf(stderr, "FAILED %s\n", c.name);
    }
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
