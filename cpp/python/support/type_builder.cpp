#include "python/support/type_builder.h"

namespace zerandol::py {

PyTypeObject* TypeBuilder::build() {
  // A retry after a failed build must not append the terminators again: the
  // tables would move and the first terminator would hide the new entries.
  if (spec_.slots != nullptr) return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec_));
  if (!methods_.empty()) {
    methods_.push_back({nullptr, nullptr, 0, nullptr});
    slots_.push_back({Py_tp_methods, methods_.data()});
  }
  if (!getsets_.empty()) {
    getsets_.push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
    slots_.push_back({Py_tp_getset, getsets_.data()});
  }
  slots_.push_back({0, nullptr});
  spec_ = PyType_Spec{name_, basicsize_, 0, flags_, slots_.data()};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec_));
}

}  // namespace zerandol::py
