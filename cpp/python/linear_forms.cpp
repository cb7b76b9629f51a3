// The variables of numbered moments and the terms of linear forms over them
// (see the header).
#include "python/linear_forms.h"

#include <algorithm>
#include <numeric>
#include <type_traits>

#include "core/rewrite_scaled.h"
#include "python/moment_matrix_export.h"

namespace zerandol::py {

void MomentVariables::append(const std::vector<std::uint8_t>& complex) {
  const bool any = std::any_of(complex.begin(), complex.end(), [](std::uint8_t c) { return c != 0; });
  if (!any && first_.empty()) {
    moments_ += complex.size();
    variables_ += static_cast<std::int64_t>(complex.size());
    return;
  }
  if (first_.empty()) {
    first_.resize(moments_);
    std::iota(first_.begin(), first_.end(), std::int64_t{0});
    complex_.assign(moments_, 0);
  }
  first_.reserve(moments_ + complex.size());
  complex_.reserve(moments_ + complex.size());
  for (const std::uint8_t c : complex) {
    first_.push_back(variables_);
    complex_.push_back(c);
    variables_ += c != 0 ? 2 : 1;
  }
  moments_ += complex.size();
}

std::int64_t MomentVariables::real_part(std::size_t moment) const {
  return first_.empty() ? static_cast<std::int64_t>(moment) : first_[moment];
}

std::int64_t MomentVariables::imaginary_part(std::size_t moment) const {
  return !complex_.empty() && complex_[moment] != 0 ? first_[moment] + 1 : -1;
}

template <class C>
void LinearTerms<C>::add(std::int64_t owner, const MomentAlias& at, C coefficient) {
  // A factor of 1 leaves the coefficient as it is, infinities included.
  const C c = at.factor == Complex{1.0, 0.0} ? coefficient : times(coefficient, from_complex<C>(at.factor));
  owner_.push_back(owner);
  variable_.push_back(variables_.real_part(at.moment));
  coefficient_.push_back(c);
  if constexpr (std::is_same_v<C, Complex>) {
    const std::int64_t imaginary = variables_.imaginary_part(at.moment);
    if (imaginary < 0) return;
    // c <mu> = c (p + i q), and c (p - i q) for a conjugated moment: q
    // takes ±i c, written out so that no product with 0 makes a NaN.
    const double sign = at.conjugated ? -1.0 : 1.0;
    owner_.push_back(owner);
    variable_.push_back(imaginary);
    coefficient_.push_back(Complex{-sign * c.imag(), sign * c.real()});
  }
}

template <class C>
PyObject* LinearTerms<C>::release() const {
  static_assert(sizeof(long long) == sizeof(std::int64_t));
  Ref owner = Ref::steal(typed_view(owner_, "q"));
  Ref variable = Ref::steal(typed_view(variable_, "q"));
  Ref coefficient = Ref::steal(typed_view(coefficient_, "d"));
  if (!owner || !variable || !coefficient) return nullptr;
  return PyTuple_Pack(3, owner.get(), variable.get(), coefficient.get());
}

template class LinearTerms<double>;
template class LinearTerms<Complex>;

}  // namespace zerandol::py
