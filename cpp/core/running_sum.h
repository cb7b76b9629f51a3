// The summing rule of a polynomial's entries, in one place: the first term
// of a monomial enters even at zero, a sum that cancels to zero leaves, and
// a later term re-enters with its own coefficient. Sums, products, term
// tables and sort-based folds all add terms this way, in the order the
// terms come, so their results agree bit for bit.
#pragma once
#include "core/coefficient.h"

namespace zerandol {

template <class C>
class RunningSum {
 public:
  // Absent: no term yet.
  RunningSum() = default;
  // The first term, present even at zero.
  explicit RunningSum(C first) : sum_(first), present_(true) {}

  // Without branches: whether a sum is present is often hard to predict.
  // A sum that cancelled keeps its zero, which is never read.
  void add(C c) {
    const C next = present_ ? sum_ + c : c;
    present_ = !present_ || !is_zero(next);
    sum_ = next;
  }
  // Removes a present zero (what a merge does with a zero operand entry).
  void drop_zero() { present_ = present_ && !is_zero(sum_); }

  bool present() const { return present_; }
  C value() const { return sum_; }

 private:
  C sum_{};
  bool present_ = false;
};

}  // namespace zerandol
