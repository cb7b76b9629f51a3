// The moment-matrix record, once per variant.
#include "relax/moment_matrix.h"

namespace zerandol {

template class MomentMatrix<NonCommutative, double>;
template class MomentMatrix<NonCommutative, Complex>;
template class MomentMatrix<Commutative, double>;
template class MomentMatrix<Commutative, Complex>;

}  // namespace zerandol
