// Evaluation of a polynomial under a Python mapping, shared by the
// polynomial classes and the relaxation classes: each term's Python value
// times its coefficient, then the term values summed left to right.
//
// The two callers differ in how a term finds its value (a relaxation first
// maps the monomial to its canonical moment and may conjugate) and in what
// a failed term does: a polynomial still evaluates every later term and
// raises the first failure in term order, a relaxation stops at once.
// Errors that must reach the user whatever happens (Ctrl-C, SystemExit,
// MemoryError, RecursionError) are never held back or swallowed.
#pragma once
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/polynomial.h"
#include "core/text.h"
#include "python/classes.h"
#include "python/support/pending_error.h"
#include "python/support/propagation.h"
#include "python/support/ref.h"

namespace zerandol::py {

enum class AfterFailedTerm { EvaluateTheRest, Stop };

// `mapping[key]` with dict semantics; a missing key, or a lookup that
// raises, becomes ValueError naming `named` (the polynomial's monomial).
template <class F>
Ref look_up(PyObject* mapping, PyObject* key, const Monomial<F>& named) {
  // A new reference: the user's __eq__ may change the dict during the lookup.
  Ref value = Ref::borrow(PyDict_GetItemWithError(mapping, key));
  if (value) return value;
  if (PyErr_Occurred() && !is_ordinary_failure()) return {};
  PyErr_Clear();
  raise_value_error(cat("Couldn't find monomial ", named, " in the provided mapping."));
  return {};
}

// `value_of(m)` gives the Python value of monomial m (a new reference), or
// an empty Ref with an exception set.
template <class F, class C, class ValueOf>
PyObject* change_variables(const Polynomial<F, C>& p, AfterFailedTerm after_failure, ValueOf&& value_of) {
  if (p.is_zero()) return raise_value_error("Can't replace the Zero polynomial.");
  struct Term {
    Ref value;
    PendingError error;
  };
  std::vector<Term> terms;
  terms.reserve(p.terms.size());
  interrupt::Checkpoint checkpoint;
  for (const auto& [m, c] : p.terms) {
    checkpoint.step();
    Term& term = terms.emplace_back();
    if (Ref value = value_of(m.decode())) {
      Ref coefficient = Ref::steal(to_python(c));
      if (!coefficient) return nullptr;
      term.value = Ref::steal(PyNumber_Multiply(value.get(), coefficient.get()));
    }
    if (!term.value) {
      if (after_failure == AfterFailedTerm::Stop || !is_ordinary_failure()) return nullptr;
      term.error = PendingError::fetch();
    }
  }
  if (terms[0].error) return terms[0].error.restore();
  Ref sum = terms[0].value;
  for (std::size_t i = 1; i < terms.size(); ++i) {
    checkpoint.step();
    if (terms[i].error) return terms[i].error.restore();
    sum = Ref::steal(PyNumber_Add(sum.get(), terms[i].value.get()));
    if (!sum) return nullptr;
  }
  return sum.release();
}

}  // namespace zerandol::py
