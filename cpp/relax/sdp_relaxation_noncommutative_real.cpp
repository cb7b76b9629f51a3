// The relaxation builder for one variant: each variant compiles on its own,
// so the four share the cores.
#include "relax/set_relaxation.h"

namespace zerandol {

template struct SdpRelaxation<NonCommutative, double>;

}  // namespace zerandol
