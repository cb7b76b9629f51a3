// get_block_relaxation, the class of its results and the class of their
// blocks.
#pragma once
#include "python/support/python.h"

namespace zerandol::py {

// Adds the three names to the relaxations module, outside its __all__.
bool add_block_relaxations(PyObject* module, const char* public_module);

}  // namespace zerandol::py
