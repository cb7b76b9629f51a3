/*
 * collect gathers a factor's variables and rejects what cannot pack; finish_layout, which must
 * come after it, sorts them and records maxima, projectors and stored items.
 */
#include "core/product/packed_layout.h"

#include <algorithm>

namespace zerandol::packed {

bool collect(Layout& layout, const Monomials& factor, unsigned& max_degree) {
  max_degree = 0;
  for (std::size_t k = 0; k < factor.count; ++k) {
    unsigned degree = 0;
    for (std::uint64_t item : factor[k].items()) {
      const std::uint64_t key = item >> 8;
      unsigned i = 0;
      while (i < layout.count && layout.keys[i] != key) ++i;
      if (i == layout.count) {
        if (layout.count == kMaxVariables) return false;
        layout.keys[layout.count++] = key;
      }
      const unsigned e = Commutative::entry_exponent(item);
      // A projector may only appear with exponent 1.
      if (e == 0 || (Operator<Commutative>::from_key(key).projector() && e != 1)) return false;
      degree += e;
    }
    max_degree = std::max(max_degree, degree);
  }
  return true;
}

void finish_layout(Layout& layout, const Monomials& p, const Monomials& q) {
  // variable() binary searches the keys, so they must be sorted before scan runs.
  std::sort(layout.keys.begin(), layout.keys.begin() + layout.count);
  auto scan = [&](const Monomials& factor, auto& max, std::uint32_t& projectors) {
    for (std::size_t k = 0; k < factor.count; ++k)
      for (std::uint64_t item : factor[k].items()) {
        const unsigned i = layout.variable(item);
        max[i] = std::max(max[i], Commutative::entry_exponent(item));
        if (Commutative::entry_operator(item).projector()) projectors |= 1u << i;
      }
  };
  scan(p, layout.max_left, layout.projector_left);
  scan(q, layout.max_right, layout.projector_right);
  // all_stored stays true only when every variable has a stored item.
  layout.all_stored = true;
  for (unsigned i = 0; i < layout.count; ++i) {
    const auto item = CompactMonomial<Commutative>::stored_item(layout.keys[i] << 8, layout.moment_matrix_id);
    layout.all_stored = layout.all_stored && item;
    // Absent items leave 0, which is unused unless all_stored holds.
    layout.stored[i] = item.value_or(0);
  }
}

}  // namespace zerandol::packed
