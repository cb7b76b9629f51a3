// Constraints built by ==, <=, >= on the algebra classes.
#pragma once
#include <optional>

#include "core/constraint.h"
#include "python/support/python.h"

namespace zerandol::py {

// left == right (or left >= right): a real constraint when both sides are
// real, else a complex one, else TypeError.
template <class F>
PyObject* make_constraint(PyObject* left, PyObject* right, bool inequality);

// A constraint of the target class (a real one is promoted for a complex
// target); TypeError with the target's message otherwise.
template <class F, class C>
std::optional<Constraint<F, C>> extract_constraint(PyObject* o);

}  // namespace zerandol::py
