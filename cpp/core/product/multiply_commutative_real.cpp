// The folds and the general accumulator of commutative products with real coefficients, compiled once here.
#include "core/product/multiply.h"

namespace zerandol {

ZERANDOL_MULTIPLY_NONZERO(Commutative, double);
template class TermAccumulator<Commutative, double>;

}  // namespace zerandol
