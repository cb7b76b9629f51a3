// The closed forms of scaled rule sets (rewrite_signed_groups.h,
// rewrite_pauli.h), tried in turn on a working rule list: the first that
// recognises it, or null. The scaled rewriter asks this once per rule set.
#pragma once
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/rewrite_closed_form.h"
#include "core/rewrite_pauli.h"
#include "core/rewrite_signed_groups.h"

namespace zerandol {

template <class F>
[[gnu::cold]] std::unique_ptr<const ScaledClosedForm<F>> recognise_scaled_forms(
    const std::vector<ScaledRule<F>>& rules, std::uint32_t max_applications) {
  if constexpr (std::is_same_v<F, NonCommutative>) {
    if (auto pauli = PauliSites::recognise(rules, max_applications)) return pauli;
    if (auto signed_groups = SignedGroups::recognise(rules, max_applications)) return signed_groups;
  }
  return nullptr;
}

}  // namespace zerandol
