/*
 * Parses a fast-call argument vector against a table of Params into one borrowed slot per
 * parameter, raising TypeErrors worded as the interpreter words them. Positional values fill the
 * leading slots first. Each keyword name is then matched to a parameter by its exact UTF-8 bytes.
 * Last, required slots still empty are reported, positional ones before keyword-only ones.
 */
#include "python/support/args.h"

#include <cstring>
#include <string>

namespace zerandol::py {

namespace {

// Joins the names of params[which[0..n)], quoted: for n=1 'a'; for n=2 'a' and 'b'; for n=3 'a',
// 'b', and 'c'.
std::string quoted_list(const Param* params, const std::size_t* which, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += n == 2 ? " and " : (i + 1 == n ? ", and " : ", ");
    out += '\'';
    out += params[which[i]].name;
    out += '\'';
  }
  return out;
}

}  // namespace

bool parse_args(const char* function, const Param* params, std::size_t count, PyObject* const* args,
                Py_ssize_t nargs, PyObject* kwnames, PyObject** out) {
  // Only the params before the first keyword_only one can be given positionally.
  std::size_t positional = 0;
  while (positional < count && !params[positional].keyword_only) ++positional;
  for (std::size_t i = 0; i < count; ++i) out[i] = nullptr;

  // For example, positional=2 and nargs=3 give "f() takes 2 positional arguments but 3 were
  // given".
  if (static_cast<std::size_t>(nargs) > positional) {
    PyErr_Format(PyExc_TypeError, "%s() takes %zu positional argument%s but %zd %s given", function, positional,
                 positional == 1 ? "" : "s", nargs, nargs == 1 ? "was" : "were");
    return false;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];

  const Py_ssize_t nkw = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    // Compared with its length: a name with an embedded NUL must not match a
    // parameter that is its prefix. One that has no UTF-8 form matches none.
    Py_ssize_t length = 0;
    const char* name = PyUnicode_AsUTF8AndSize(key, &length);
    if (name == nullptr) {
      if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return false;
      PyErr_Clear();
    }
    std::size_t i = 0;
    while (i < count && (name == nullptr || std::strlen(params[i].name) != static_cast<std::size_t>(length) ||
                         std::memcmp(params[i].name, name, static_cast<std::size_t>(length)) != 0))
      ++i;
    if (i == count) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, key);
      return false;
    }
    // A slot already filled, positionally or by an earlier keyword, means the same parameter was
    // given twice.
    if (out[i] != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", function, params[i].name);
      return false;
    }
    // Keyword values follow the nargs positional ones in args, in the order of kwnames.
    out[i] = args[nargs + k];
  }

  // Holds at most 16 indices, so a message names and counts no more than 16 missing arguments.
  std::size_t missing[16];
  // Pass 0 checks positional parameters and pass 1 checks keyword-only ones. The first pass that
  // finds any missing raises, so keyword-only gaps are reported only when no positional one is
  // missing.
  for (int keyword_only = 0; keyword_only < 2; ++keyword_only) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < count && n < 16; ++i)
      if (params[i].required && out[i] == nullptr && params[i].keyword_only == (keyword_only == 1)) missing[n++] = i;
    if (n > 0) {
      PyErr_Format(PyExc_TypeError, "%s() missing %zu required %s argument%s: %s", function, n,
                   keyword_only ? "keyword-only" : "positional", n == 1 ? "" : "s",
                   quoted_list(params, missing, n).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace zerandol::py
