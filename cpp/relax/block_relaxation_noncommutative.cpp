// The block relaxation builder for one flavour, real and complex: the two
// flavours compile side by side.
#include "relax/build_block_relaxation.h"

namespace zerandol {

template struct BlockRelaxation<NonCommutative, double>;
template struct BlockRelaxation<NonCommutative, Complex>;

}  // namespace zerandol
