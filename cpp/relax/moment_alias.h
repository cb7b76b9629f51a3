// Where a monomial's moment is, in a relaxation's numbered moments.
#pragma once
#include <cstdint>

#include "core/coefficient.h"

namespace zerandol {

// <monomial> = factor · <moment>, or factor · conj(<moment>) when conjugated.
struct MomentAlias {
  std::uint32_t moment = 0;
  Complex factor{1.0, 0.0};
  bool conjugated = false;
};

}  // namespace zerandol
