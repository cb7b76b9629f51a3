#include "python/support/convert.h"

#include <cstring>

#include "python/support/pending_error.h"
#include "python/support/propagation.h"
#include "python/support/ref.h"

namespace zerandol::py {

namespace {

// Prefixes a pending TypeError with the argument's name.
void name_type_error(const char* name) {
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
  PendingError error = PendingError::fetch();
  Ref text = Ref::steal(error.text());
  if (!text) {
    // The user's exception has no text (its __str__ raised): let it through
    // as it is, unless what __str__ raised must not be swallowed.
    if (PyErr_Occurred() && !is_ordinary_failure()) return;
    PyErr_Clear();
    error.restore();
    return;
  }
  PyErr_Format(PyExc_TypeError, "argument '%s': %U", name, text.get());
}

bool is_numpy_bool(PyObject* o) {
  const char* type_name = Py_TYPE(o)->tp_name;
  return std::strcmp(type_name, "numpy.bool") == 0 || std::strcmp(type_name, "numpy.bool_") == 0;
}

// numpy's complex scalars of every width: complex128 derives from
// `complex`, the others do not, and their __float__ drops the imaginary part
// with a warning (an exception under `-W error`).
bool is_numpy_complex(PyObject* o) {
  PyObject* mro = Py_TYPE(o)->tp_mro;
  if (mro == nullptr) return false;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i) {
    auto* type = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i));
    if (std::strcmp(type->tp_name, "numpy.complexfloating") == 0) return true;
  }
  return false;
}

// Any other object that reads as complex with a non-zero (or NaN) imaginary
// part, whose __float__ would silently drop it.
bool has_imaginary_part(PyObject* o) {
  Ref method = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(o)), "__complex__"));
  if (!method) {
    clear_ordinary_failure();
    return false;
  }
  const Py_complex value = PyComplex_AsCComplex(o);
  if (value.real == -1.0 && PyErr_Occurred()) {
    clear_ordinary_failure();
    return false;
  }
  return value.imag != 0;
}

}  // namespace

std::optional<double> as_real(PyObject* o) {
  if (PyFloat_CheckExact(o)) return PyFloat_AS_DOUBLE(o);
  double value;
  if (PyLong_CheckExact(o) || PyBool_Check(o)) {
    // What int.__float__ computes, without its temporary float; too large
    // an int fails alike, with OverflowError.
    value = PyLong_AsDouble(o);
  } else {
    if (PyFloat_Check(o)) return PyFloat_AS_DOUBLE(o);
    if (PyComplex_Check(o)) return std::nullopt;
    if (!PyLong_Check(o) && (is_numpy_complex(o) || has_imaginary_part(o))) return std::nullopt;
    value = PyFloat_AsDouble(o);
  }
  if (value == -1.0 && PyErr_Occurred()) {
    clear_ordinary_failure();
    return std::nullopt;
  }
  return value;
}

std::optional<std::complex<double>> as_complex(PyObject* o) {
  const Py_complex value = PyComplex_AsCComplex(o);
  if (value.real == -1.0 && PyErr_Occurred()) {
    clear_ordinary_failure();
    return std::nullopt;
  }
  return std::complex<double>(value.real, value.imag);
}

std::optional<std::uint8_t> as_u8(PyObject* o) {
  if (!PyIndex_Check(o)) return std::nullopt;
  int overflow = 0;
  Ref index = Ref::steal(PyNumber_Index(o));
  const long value = index ? PyLong_AsLongAndOverflow(index.get(), &overflow) : -1;
  if (PyErr_Occurred()) {
    clear_ordinary_failure();
    return std::nullopt;
  }
  if (overflow != 0 || value < 0 || value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

bool arg_u8(PyObject* o, const char* name, std::uint8_t& out) {
  if (!PyIndex_Check(o)) {
    PyErr_Format(PyExc_TypeError, "argument '%s': '%s' object cannot be interpreted as an integer", name,
                 Py_TYPE(o)->tp_name);
    return false;
  }
  Ref index = Ref::steal(PyNumber_Index(o));
  if (!index) {
    name_type_error(name);
    return false;
  }
  int overflow = 0;
  const long value = PyLong_AsLongAndOverflow(index.get(), &overflow);
  if (value == -1 && PyErr_Occurred()) return false;
  if (overflow != 0 || value < 0 || value > 255) {
    PyErr_Format(PyExc_OverflowError, "argument '%s': %S is out of range for an unsigned 8-bit integer (0 to 255)",
                 name, index.get());
    return false;
  }
  out = static_cast<std::uint8_t>(value);
  return true;
}

bool arg_bool(PyObject* o, const char* name, bool& out) {
  if (PyBool_Check(o)) {
    out = o == Py_True;
    return true;
  }
  if (is_numpy_bool(o)) {
    const int truth = PyObject_IsTrue(o);
    if (truth < 0) return false;
    out = truth == 1;
    return true;
  }
  PyErr_Format(PyExc_TypeError, "argument '%s': '%s' object is not a bool", name, Py_TYPE(o)->tp_name);
  return false;
}

bool arg_char(PyObject* o, const char* name, char32_t& out) {
  if (!PyUnicode_Check(o)) {
    PyErr_Format(PyExc_TypeError, "argument '%s': '%s' object is not a str", name, Py_TYPE(o)->tp_name);
    return false;
  }
  if (PyUnicode_GetLength(o) != 1) {
    PyErr_SetString(PyExc_ValueError, "expected a string of length 1");
    return false;
  }
  out = PyUnicode_ReadChar(o, 0);
  return true;
}

bool arg_real(PyObject* o, const char* name, double& out) {
  out = PyFloat_AsDouble(o);
  if (out == -1.0 && PyErr_Occurred()) {
    name_type_error(name);
    return false;
  }
  return true;
}

bool arg_instance(PyObject* o, PyTypeObject* type, const char* name) {
  if (PyObject_TypeCheck(o, type)) return true;
  // Short names: a heap type's tp_name carries its dotted module path.
  auto short_name = [](PyTypeObject* t) {
    const char* dot = std::strrchr(t->tp_name, '.');
    return dot != nullptr ? dot + 1 : t->tp_name;
  };
  PyErr_Format(PyExc_TypeError, "argument '%s': '%s' object is not an instance of '%s'", name, short_name(Py_TYPE(o)),
               short_name(type));
  return false;
}

PyObject* to_python(double value) { return PyFloat_FromDouble(value); }
PyObject* to_python(std::complex<double> value) { return PyComplex_FromDoubles(value.real(), value.imag()); }
PyObject* to_python(std::string_view text) {
  const auto size = static_cast<Py_ssize_t>(text.size());
  // Texts are mostly ASCII: copied straight into a one-byte str, without
  // the decoder's set-up.
  unsigned char high = 0;
  for (char c : text) high |= static_cast<unsigned char>(c);
  if (high >= 0x80) return PyUnicode_DecodeUTF8(text.data(), size, "surrogatepass");
  return ascii_to_python(text);
}

PyObject* raise_value_error(const std::string& message) {
  Ref text = Ref::steal(to_python(message));
  if (text) PyErr_SetObject(PyExc_ValueError, text.get());
  return nullptr;
}

}  // namespace zerandol::py
