// The four relaxation classes, seen from the entry point that creates them,
// and the value their moment-matrix objects hold.
#pragma once
#include <memory>

#include "python/support/python.h"
#include "relax/sdp_relaxation.h"

namespace zerandol::py {

// A new relaxation object that takes the finished record over.
template <class F, class C>
PyObject* new_relaxation(SdpRelaxation<F, C>&& record);

// A moment-matrix object holds its record through this pointer. Records are
// never changed after the build, so every object read from a relaxation
// shares the relaxation's record instead of copying it: nothing can tell
// the difference from a copy, and a read of a big relaxation's matrices
// costs no copy of their positions.
template <class F, class C>
using SharedMomentMatrix = std::shared_ptr<const MomentMatrix<F, C>>;

}  // namespace zerandol::py
