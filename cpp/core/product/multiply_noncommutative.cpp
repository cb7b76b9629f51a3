// The folds of noncommutative products, real and complex, compiled once here.
#include "core/product/multiply.h"

namespace zerandol {

ZERANDOL_MULTIPLY_NONZERO(NonCommutative, double);
ZERANDOL_MULTIPLY_NONZERO(NonCommutative, Complex);

}  // namespace zerandol
