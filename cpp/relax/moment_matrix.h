// The sparse moment (or localising) matrix: for each distinct moment, named
// by its canonical monomial, the positions at which it stands and their
// coefficients; for a complex moment also the positions of its adjoint.
//
// INTERFACE FIRST: the owner of cpp/relax fills in the storage and the
// builder side; the read interface below is what the Python layer uses.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "core/monomial.h"
#include "core/result.h"
#include "core/rewrite.h"

namespace zerandol {

// Positions of one moment in ascending (row, column) order, each once.
template <class C>
struct Triplets {
  std::vector<std::uint32_t> rows;
  std::vector<std::uint32_t> cols;
  std::vector<C> data;
};

template <class F, class C>
class MomentMatrix {
 public:
  // Entries are numbered 0 .. entry_count()-1 in ascending order of their
  // keys (the canonical monomials).
  using Entry = std::uint32_t;

  struct Canonical {
    Monomial<F> monomial;   // the key
    bool found_as_adjoint;  // the key is the (rewritten) adjoint of the monomial asked for
    bool real;              // the entry has no adjoint positions
  };

  std::size_t size() const;
  std::size_t entry_count() const;
  const Monomial<F>& key(Entry e) const;
  bool has_adjoint_positions(Entry e) const;
  // The entry whose key is exactly `m`; allocates nothing.
  std::optional<Entry> find(const Monomial<F>& m) const;
  Triplets<C> positions(Entry e) const;
  // Only for entries with adjoint positions.
  Triplets<C> adjoint_positions(Entry e) const;

  // `m` itself if it is a key, else its adjoint rewritten by `rewriter`;
  // the error names `m` when neither is a key.
  Result<Canonical> get_canonical(const Monomial<F>& m, const Rewriter<F>& rewriter) const;
};

}  // namespace zerandol
