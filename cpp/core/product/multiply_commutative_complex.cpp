// The folds and the general accumulator of commutative products with complex coefficients, compiled once here.
#include "core/product/multiply.h"

namespace zerandol {

ZERANDOL_MULTIPLY_NONZERO(Commutative, Complex);
template class TermAccumulator<Commutative, Complex>;

}  // namespace zerandol
