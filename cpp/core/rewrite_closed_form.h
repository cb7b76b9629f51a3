// The seam through which closed forms join scaled rewriting
// (rewrite_scaled.h): a closed form knows one class of rule sets and
// computes Greedy's normal form of a whole word under such a set directly,
// as one scaled word, or says that it does not apply to that word (the
// general engine then rewrites it). Greedy keeps no state besides the word,
// so a closed form may take over at any step, not only the first.
//
// `recognise_scaled_forms` (rewrite_scaled_forms.h) is asked once per rule
// set; it hands back the first closed form that accepts the working rule
// list, or none.
#pragma once
#include <utility>
#include <vector>

#include "core/coefficient.h"
#include "core/monomial.h"

namespace zerandol {

// coefficient · word; a coefficient of 0 means the word vanishes.
template <class F>
struct ScaledWord {
  Complex coefficient{1.0, 0.0};
  Monomial<F> word;
};

// One term of a rule's value.
template <class F>
using ScaledRule = std::pair<Monomial<F>, std::vector<ScaledWord<F>>>;

template <class F>
class ScaledClosedForm {
 public:
  virtual ~ScaledClosedForm() = default;
  // Greedy's normal form of m into `out` (true), or false with `out`
  // unspecified when the closed form does not cover m.
  virtual bool rewrite(const Monomial<F>& m, ScaledWord<F>& out) const = 0;
};

}  // namespace zerandol
