#pragma once
#include "python/support/python.h"

namespace zerandol::py {

// The module function get_relaxation of the relaxations module.
PyMethodDef get_relaxation_method();

}  // namespace zerandol::py
