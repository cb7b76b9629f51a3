// The folds and the general accumulator of noncommutative products, real and complex, compiled once here.
#include "core/product/multiply.h"

namespace zerandol {

ZERANDOL_MULTIPLY_NONZERO(NonCommutative, double);
template class TermAccumulator<NonCommutative, double>;
ZERANDOL_MULTIPLY_NONZERO(NonCommutative, Complex);
template class TermAccumulator<NonCommutative, Complex>;

}  // namespace zerandol
