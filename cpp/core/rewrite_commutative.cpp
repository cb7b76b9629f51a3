// The rewriters of one flavour, plain and scaled, compiled once here.
#include "core/rewrite.h"
#include "core/rewrite_scaled.h"

namespace zerandol {

ZERANDOL_REWRITER(, Commutative);
ZERANDOL_SCALED_REWRITER(, Commutative);

}  // namespace zerandol
