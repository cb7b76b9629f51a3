// The four relaxation classes, seen from the entry point that creates them.
#pragma once
#include "python/support/python.h"
#include "relax/sdp_relaxation.h"

namespace zerandol::py {

// A new relaxation object that takes the finished record over.
template <class F, class C>
PyObject* new_relaxation(SdpRelaxation<F, C>&& record);

}  // namespace zerandol::py
