// Conversions between Python values and the core's numbers and texts.
#pragma once
#include <complex>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "python/support/propagation.h"
#include "python/support/python.h"

namespace zerandol::py {

// Tried conversions: nothing when the object does not convert, with no
// exception left set; an exception that must not be swallowed (see
// propagation.h) throws ErrorAlreadySet instead.
//
// Real scalar: anything with __float__ or __index__, except a complex
// number: a `complex` instance, a numpy complex scalar of any width, or
// anything else that reads as complex with a non-zero imaginary part.
// Reading those as real would lose the imaginary part.
std::optional<double> as_real(PyObject* o);
// The part of as_real for the commonest numbers, exact floats and ints
// that fit a double, inlined where operands are classified: false, with
// no exception set, for anything else, which as_real then decides as it
// always does (an int too large for a double included).
[[gnu::always_inline]] inline bool read_plain_real(PyObject* o, double& out) {
  if (PyFloat_CheckExact(o)) {
    out = PyFloat_AS_DOUBLE(o);
    return true;
  }
  if (!PyLong_CheckExact(o)) return false;
  out = PyLong_AsDouble(o);  // what int.__float__ computes
  if (out != -1.0 || !PyErr_Occurred()) return true;
  clear_ordinary_failure();  // OverflowError
  return false;
}
// Complex scalar: anything `complex()` accepts.
std::optional<std::complex<double>> as_complex(PyObject* o);
// An exponent: an integer 0 to 255 (through __index__).
std::optional<std::uint8_t> as_u8(PyObject* o);

// Argument conversions: false with the exception set, naming the argument.
bool arg_u8(PyObject* o, const char* name, std::uint8_t& out);
bool arg_bool(PyObject* o, const char* name, bool& out);
bool arg_char(PyObject* o, const char* name, char32_t& out);
bool arg_real(PyObject* o, const char* name, double& out);
// An instance of `type` or of a subclass.
bool arg_instance(PyObject* o, PyTypeObject* type, const char* name);

PyObject* to_python(double value);
PyObject* to_python(std::complex<double> value);
// UTF-8 text; lone surrogates (labels may be any code point) pass through.
PyObject* to_python(std::string_view text);
// Text known to be ASCII, copied into a one-byte str without looking at it.
// Inline: for the text of a word, a call costs a tenth of the rest.
inline PyObject* ascii_to_python(std::string_view text) {
  PyObject* out = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127);
  if (out != nullptr && !text.empty()) std::memcpy(PyUnicode_1BYTE_DATA(out), text.data(), text.size());
  return out;
}

// Sets ValueError with `message`; returns nullptr for convenience.
PyObject* raise_value_error(const std::string& message);

}  // namespace zerandol::py
