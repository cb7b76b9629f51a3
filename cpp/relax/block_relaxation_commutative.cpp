// The block relaxation builder for one flavour, real and complex: the two
// flavours compile side by side.
#include "relax/build_block_relaxation.h"

namespace zerandol {

template struct BlockRelaxation<Commutative, double>;
template struct BlockRelaxation<Commutative, Complex>;

}  // namespace zerandol
