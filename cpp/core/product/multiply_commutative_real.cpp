// The folds of commutative products with real coefficients, compiled once here.
#include "core/product/multiply.h"

namespace zerandol {

ZERANDOL_MULTIPLY_NONZERO(Commutative, double);

}  // namespace zerandol
