// The block relaxation builder, once per variant.
#include "relax/build_block_relaxation.h"

namespace zerandol {

template struct BlockRelaxation<NonCommutative, double>;
template struct BlockRelaxation<NonCommutative, Complex>;
template struct BlockRelaxation<Commutative, double>;
template struct BlockRelaxation<Commutative, Complex>;

}  // namespace zerandol
