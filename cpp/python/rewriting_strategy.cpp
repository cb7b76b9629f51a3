// RewritingStrategy: the two strategies of substitution rewriting as a class
// with exactly two instances, made with the class and compared by identity.
#include "core/rewrite.h"
#include "python/classes.h"
#include "python/support/type_builder.h"

namespace zerandol::py {

namespace {

constexpr const char* kName = "zerandol.polynomials.RewritingStrategy";
constexpr const char* kDoc =
    "Strategy used when rewriting monomials via substitutions.\n\nThe strategy controls how the substitution rules "
    "are applied when\nsimplifying or normalizing monomials.";

// The enum value stored inside the Python object.
RewritingStrategy strategy(PyObject* self) { return value_of<RewritingStrategy>(self); }

PyObject* repr(PyObject* self) {
  // Any value other than None prints as Greedy.
  return PyUnicode_FromString(strategy(self) == RewritingStrategy::None ? "RewritingStrategy.None"
                                                                         : "RewritingStrategy.Greedy");
}

// Backs int(): the enum's underlying value, converted through long.
PyObject* to_int(PyObject* self) { return PyLong_FromLong(static_cast<long>(strategy(self))); }

// Wraps S in a new instance of the given type. Each use serves as a class-attribute factory, so
// None and Greedy are the type's fixed members.
template <RewritingStrategy S>
PyObject* member(PyTypeObject* type) {
  return wrap(type, S);
}

}  // namespace

PyTypeObject* create_rewriting_strategy_type() {
  // The type is configured once, on the first call. The later calls only build from it.
  static TypeBuilder type = [] {
    auto b = TypeBuilder::of<RewritingStrategy>(kName, kDoc);
    b.slot_fn(Py_tp_repr, &repr)
        .slot_fn(Py_nb_int, &to_int)
        .class_attribute("None", &member<RewritingStrategy::None>)
        .class_attribute("Greedy", &member<RewritingStrategy::Greedy>);
    return b;
  }();
  return type.build();
}

}  // namespace zerandol::py
