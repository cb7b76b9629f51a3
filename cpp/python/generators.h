#pragma once
#include "python/support/python.h"

namespace zerandol::py {

// The module function that generates variables of flavour F.
template <class F>
PyMethodDef generator_method();

}  // namespace zerandol::py
