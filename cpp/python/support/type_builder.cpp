#include "python/support/type_builder.h"

#include "python/support/ref.h"

namespace zerandol::py {

TypeBuilder& TypeBuilder::slot(int id, void* fn) {
  slots_.push_back({id, fn});
  return *this;
}

TypeBuilder& TypeBuilder::method(const char* name, PyCFunction fn, int flags, const char* doc) {
  methods_.push_back({name, fn, flags, doc});
  return *this;
}

TypeBuilder& TypeBuilder::method(const char* name, FastMethod fn, const char* doc) {
  return method(name, reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(fn)), METH_FASTCALL | METH_KEYWORDS, doc);
}

TypeBuilder& TypeBuilder::getter(const char* name, ::getter fn, const char* doc) {
  getsets_.push_back({name, fn, nullptr, doc, nullptr});
  return *this;
}

TypeBuilder& TypeBuilder::class_attribute(const char* name, PyObject* (*make)(PyTypeObject* type)) {
  class_attributes_.push_back({name, make});
  return *this;
}

PyTypeObject* TypeBuilder::build() {
  // A retry after a failed build must not append the terminators again: the
  // tables would move and the first terminator would hide the new entries.
  if (spec_.slots == nullptr) {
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
  }
  return finish(PyType_FromSpec(&spec_));
}

// Class attributes are often instances of the type itself, so they can only
// be made once the type exists, and by then it is immutable: setattr on it
// is refused. The type has not escaped yet, so its dict is filled directly
// (as the interpreter's own modules do for constants like timedelta.min);
// PyType_Modified then drops any attribute-cache entry taken meanwhile.
PyTypeObject* TypeBuilder::finish(PyObject* created) {
  Ref type = Ref::steal(created);
  if (!type || class_attributes_.empty()) return reinterpret_cast<PyTypeObject*>(type.release());
  auto* t = reinterpret_cast<PyTypeObject*>(type.get());
  for (const ClassAttribute& attribute : class_attributes_) {
    Ref value = Ref::steal(attribute.make(t));
    if (!value || PyDict_SetItemString(t->tp_dict, attribute.name, value.get()) < 0) return nullptr;
  }
  PyType_Modified(t);
  return reinterpret_cast<PyTypeObject*>(type.release());
}

}  // namespace zerandol::py
