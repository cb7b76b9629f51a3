// The relaxation builder, once per variant.
#include "relax/set_relaxation.h"

namespace zerandol {

template struct SdpRelaxation<NonCommutative, double>;
template struct SdpRelaxation<NonCommutative, Complex>;
template struct SdpRelaxation<Commutative, double>;
template struct SdpRelaxation<Commutative, Complex>;

}  // namespace zerandol
