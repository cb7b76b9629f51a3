// The bound on Greedy rule applications. Rule sets that never reach a
// normal form (a·b -> b·a beside b·a -> a·b, an identity pattern) would
// otherwise loop forever; the bound stops them with a clear message.
#pragma once
#include <cstdint>
#include <string>

#include "core/monomial.h"
#include "core/result.h"

namespace zerandol {

// Sorting a 255-factor word by commutation rules takes about 32,000
// applications; a looping rule set reaches the bound within a second.
inline constexpr std::uint32_t kMaxRuleApplications = 1'000'000;

template <class F>
Error not_terminating_error(const Monomial<F>& m, std::uint32_t applications) {
  std::string message = "Couldn't rewrite monomial ";
  F::append_text(message, m);
  message += " into a normal form: the substitution rules did not terminate after " +
             std::to_string(applications) + " applications.";
  return Error{std::move(message)};
}

}  // namespace zerandol
