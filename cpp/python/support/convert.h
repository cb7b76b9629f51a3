// Conversions between Python values and the core's numbers and texts.
#pragma once
#include <complex>
#include <cstdint>
#include <optional>
#include <string>

#include "python/support/python.h"

namespace zerandol::py {

// Real scalar: anything with __float__ or __index__, except a `complex`
// instance or anything else that reads as complex with a non-zero imaginary
// part (numpy's complex scalars): those would lose it. Failures leave no
// exception set.
std::optional<double> as_real(PyObject* o);
// Complex scalar: anything `complex()` accepts. No exception left set.
std::optional<std::complex<double>> as_complex(PyObject* o);
// An exponent: an integer 0 to 255 (through __index__). No exception left set.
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
PyObject* to_python(const std::string& text);

// Sets ValueError with `message`; returns nullptr for convenience.
PyObject* raise_value_error(const std::string& message);

}  // namespace zerandol::py
