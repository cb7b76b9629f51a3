// Linear forms of polynomials over the moment variables y of a standard
// form, for both kinds of relaxation object: each class says where a
// monomial's moment is (its one lookup rule), and this file turns that into
// coefficients of y, real and imaginary parts and adjoints included.
//
// Moments are numbered across the relaxation. Moment g takes the variable
// g + (complex moments before it), and a complex moment also the next one:
// <mu> = y[v] for a real moment, y[v] + i y[v + 1] for a complex one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/coefficient.h"
#include "core/interrupt.h"
#include "core/result.h"
#include "relax/moment_alias.h"
#include "python/coercion.h"
#include "python/support/convert.h"
#include "python/support/python.h"
#include "python/support/ref.h"

namespace zerandol::py {

// The variables of the numbered moments.
class MomentVariables {
 public:
  // The next moments, one flag each: the moment is complex.
  void append(const std::vector<std::uint8_t>& complex);

  std::int64_t real_part(std::size_t moment) const;
  // -1 for a real moment.
  std::int64_t imaginary_part(std::size_t moment) const;

 private:
  std::size_t moments_ = 0;
  std::int64_t variables_ = 0;
  // Per moment, filled from the first complex one on: while every moment
  // is real, moment g is variable g and nothing is stored.
  std::vector<std::int64_t> first_;
  std::vector<std::uint8_t> complex_;
};

// The terms of linear forms, one element per term and part.
template <class C>
class LinearTerms {
 public:
  explicit LinearTerms(const MomentVariables& variables) : variables_(variables) {}

  // coefficient · <m> in the form of polynomial `owner`, m's moment being `at`.
  void add(std::int64_t owner, const MomentAlias& at, C coefficient);

  // (owner, variable, coefficient) as memoryviews: signed 64-bit, signed
  // 64-bit and 64-bit floats (real and imaginary parts interleaved when C
  // is complex).
  PyObject* release() const;

 private:
  const MomentVariables& variables_;
  std::vector<std::int64_t> owner_, variable_;
  std::vector<C> coefficient_;
};

extern template class LinearTerms<double>;
extern template class LinearTerms<Complex>;

// The method `linear_forms(polynomials)` of a relaxation class: each item of
// the list or tuple converted to the class's polynomial type, rewritten by
// `rewrite` (returns a Result), and its terms' moments found by `locate`
// (a Monomial<F> to a Result<MomentAlias>). The first failure ends the call.
template <class F, class C, class Rewrite, class Locate>
PyObject* linear_forms(PyObject* polynomials, const MomentVariables& variables, Rewrite&& rewrite, Locate&& locate) {
  if (!PyList_Check(polynomials) && !PyTuple_Check(polynomials)) {
    PyErr_Format(PyExc_TypeError, "linear_forms() argument 'polynomials' must be a list or tuple, not %s",
                 Py_TYPE(polynomials)->tp_name);
    return nullptr;
  }
  LinearTerms<C> terms(variables);
  interrupt::Checkpoint checkpoint;
  // The size is read again at every item: a conversion may run Python code
  // that changes the list.
  for (Py_ssize_t k = 0; k < PySequence_Fast_GET_SIZE(polynomials); ++k) {
    const Ref item = Ref::borrow(PySequence_Fast_GET_ITEM(polynomials, k));
    auto p = extract_polynomial<F, C>(item.get());
    if (!p) return nullptr;
    auto rewritten = rewrite(*p);
    if (!rewritten) return raise_value_error(rewritten.error());
    checkpoint.steps(rewritten->terms.size() + 1);
    for (const auto& [packed, coefficient] : rewritten->terms) {
      Result<MomentAlias> at = locate(packed.decode());
      if (!at) return raise_value_error(at.error());
      terms.add(k, *at, coefficient);
    }
  }
  return terms.release();
}

}  // namespace zerandol::py
