// The polynomial functions of one flavour that several libraries call
// (adjoints, degrees, texts), compiled once here.
#include "core/arithmetic.h"

namespace zerandol {

ZERANDOL_POLYNOMIAL_FUNCTIONS(NonCommutative, double);
ZERANDOL_POLYNOMIAL_FUNCTIONS(NonCommutative, Complex);

}  // namespace zerandol
