// The sparse moment (or localising) matrix: for each distinct moment, named
// by its canonical monomial, the positions at which it stands and their
// coefficients; for a complex moment also the positions of its adjoint.
//
// Stored flat: the keys in a monomial index (ids = entry numbers, in
// ascending key order), and the positions of every entry as one slice of
// shared row, column and coefficient arrays, already sorted by (row,
// column). A moment matrix has every coefficient 1 and stores none.
//
// A matrix never changes once built, so copies share its storage: the
// relaxation record, the objects read from it and a block record that
// reuses it hold one set of arrays, and a copy costs no position.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/commutative.h"
#include "core/monomial.h"
#include "core/monomial_index.h"
#include "core/noncommutative.h"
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

// A matrix without its coefficients, which is all its builders need to
// know while they scan: compiled once per flavour. `bounds` has
// 2·entries + 1 offsets: entry e's positions are [bounds[2e], bounds[2e+1])
// and its adjoint positions [bounds[2e+1], bounds[2e+2]). Keys must be in
// ascending order (ids = entries).
template <class F>
struct MomentMatrixLayout {
  std::size_t size = 0;
  MonomialIndex<F> keys;
  std::vector<std::uint8_t> complex;
  std::vector<std::uint64_t> bounds{0};
  std::vector<std::uint32_t> rows;
  std::vector<std::uint32_t> cols;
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

  // Where the moment of a looked-up monomial is recorded.
  struct Located {
    Entry entry;
    bool found_as_adjoint;
    bool complex;  // the entry has adjoint positions
    // The monomial's own moment sits in the adjoint positions when it was
    // found as the adjoint of a complex entry; its adjoint's moment then
    // sits in the positions (otherwise in the adjoint positions when there
    // are any, else in the positions too).
    bool own_moment_in_adjoint_positions() const { return found_as_adjoint && complex; }
  };

  // The pieces a builder hands over: the layout, and a coefficient per
  // position, or none when every coefficient is 1.
  struct Parts : MomentMatrixLayout<F> {
    std::vector<C> data;
  };

  MomentMatrix() : MomentMatrix(Parts{}) {}
  explicit MomentMatrix(Parts parts) : parts_(std::make_shared<const Parts>(std::move(parts))) {}

  std::size_t size() const { return parts_->size; }
  std::size_t entry_count() const { return parts_->keys.size(); }
  const Monomial<F>& key(Entry e) const { return parts_->keys.key(e); }
  bool has_adjoint_positions(Entry e) const { return parts_->complex[e] != 0; }

  // The entry whose key is exactly `m`; allocates nothing.
  std::optional<Entry> find(const Monomial<F>& m) const {
    const auto id = parts_->keys.find(m);
    if (id == MonomialIndex<F>::kAbsent) return std::nullopt;
    return id;
  }

  Triplets<C> positions(Entry e) const { return slice(parts_->bounds[2 * e], parts_->bounds[2 * e + 1]); }
  // Only for entries with adjoint positions.
  Triplets<C> adjoint_positions(Entry e) const { return slice(parts_->bounds[2 * e + 1], parts_->bounds[2 * e + 2]); }

  // Total number of stored positions, adjoint positions included.
  std::size_t position_count() const { return parts_->rows.size(); }

  // The flat storage itself, for exports that copy it whole.
  const Parts& parts() const { return *parts_; }

  // `m` itself if it is a key (never rewritten), else its adjoint
  // rewritten by `rewriter`; nothing when neither is a key. A failing
  // rewrite is passed on.
  Result<std::optional<Located>> locate(const Monomial<F>& m, const Rewriter<F>& rewriter) const {
    if (auto e = find(m)) return std::optional<Located>(Located{*e, false, has_adjoint_positions(*e)});
    Monomial<F> adjoint;
    F::adjoint_into(adjoint, m);
    ZERANDOL_TRY(rewriter.rewrite_in_place(adjoint));
    if (auto e = find(adjoint)) return std::optional<Located>(Located{*e, true, has_adjoint_positions(*e)});
    return std::optional<Located>();
  }

  // `m` itself if it is a key, else its adjoint rewritten by `rewriter`;
  // the error names `m` when neither is a key.
  Result<Canonical> get_canonical(const Monomial<F>& m, const Rewriter<F>& rewriter) const {
    auto located = locate(m, rewriter);
    if (!located) return located.take_error();
    if (!*located) {
      std::string message = "Couldn't find monomial ";
      F::append_text(message, m);
      message += " or its adjoint in the moment matrix.";
      return Error{std::move(message)};
    }
    const Located& at = **located;
    return Canonical{at.found_as_adjoint ? key(at.entry) : m, at.found_as_adjoint, !at.complex};
  }

 private:
  Triplets<C> slice(std::uint64_t begin, std::uint64_t end) const {
    const Parts& p = *parts_;
    Triplets<C> out;
    out.rows.assign(p.rows.begin() + begin, p.rows.begin() + end);
    out.cols.assign(p.cols.begin() + begin, p.cols.begin() + end);
    if (p.data.empty()) out.data.assign(end - begin, C{1});
    else out.data.assign(p.data.begin() + begin, p.data.begin() + end);
    return out;
  }

  std::shared_ptr<const Parts> parts_;
};

extern template class MomentMatrix<NonCommutative, double>;
extern template class MomentMatrix<NonCommutative, Complex>;
extern template class MomentMatrix<Commutative, double>;
extern template class MomentMatrix<Commutative, Complex>;

}  // namespace zerandol
