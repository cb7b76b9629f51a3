// Commutative flavour: scalar variables; a monomial is a sorted map from
// operator to exponent, stored as packed (operator key << 8 | exponent)
// entries so that comparing entries compares (operator, exponent) pairs.
#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "core/hash.h"
#include "core/monomial.h"
#include "core/operator.h"
#include "core/result.h"
#include "core/short_text.h"
#include "core/text.h"
#include "core/utf8.h"

namespace zerandol {

struct Commutative {
  using Op = Operator<Commutative>;
  using Mono = Monomial<Commutative>;

  // Exponents and degrees are 8-bit; larger products are refused.
  static constexpr unsigned kMaxDegree = 255;
  // An item holds its exponent below the operator key.
  static constexpr unsigned kItemLowBits = 8;

  static std::uint64_t entry(Op op, unsigned exponent) { return op.key() << 8 | exponent; }
  static Op entry_operator(std::uint64_t e) { return Op::from_key(e >> 8); }
  static unsigned entry_exponent(std::uint64_t e) { return static_cast<unsigned>(e & 0xff); }

  static std::uint64_t operator_item(Op op) { return entry(op, 1); }
  static Mono from_operator(Op op) { return Mono{{operator_item(op)}, op.moment_matrix_id()}; }

  static std::uint8_t degree(const Mono& m) {
    unsigned total = 0;
    for (std::uint64_t e : m.items) total += entry_exponent(e);
    return static_cast<std::uint8_t>(total);
  }

  // ---- products ----------------------------------------------------------

  static Result<Mono> multiply(Op a, Op b) {
    if (a.moment_matrix_id() != b.moment_matrix_id()) return operator_error(a, b);
    if (a == b) return Mono{{entry(a, a.projector() ? 1 : 2)}, a.moment_matrix_id()};
    const auto [lo, hi] = std::minmax(a, b);
    return Mono{{entry(lo, 1), entry(hi, 1)}, a.moment_matrix_id()};
  }

  // Used for both o * m and m * o; the message names the operator first.
  static Result<Mono> multiply(Op o, const Mono& m) {
    if (o.moment_matrix_id() != m.moment_matrix_id) return operator_error(o, m);
    return merge(m, Mono{{entry(o, 1)}, m.moment_matrix_id});
  }
  static Result<Mono> multiply(const Mono& m, Op o) { return multiply(o, m); }

  static Result<Mono> multiply(const Mono& a, const Mono& b) {
    Mono out;
    ZERANDOL_TRY(multiply_into(out, a, b));
    return out;
  }

  // a · b written into `out` (which must not be a or b), reusing its room.
  static Status multiply_into(Mono& out, const Mono& a, const Mono& b) {
    if (a.moment_matrix_id != b.moment_matrix_id) {
      return Error{cat("Cannot multiply monomial ", a, " with moment matrix index ", a.moment_matrix_id,
                       " with monomial ", b, " with moment matrix index ", b.moment_matrix_id, ".")};
    }
    return merge_into(out, a, b);
  }

  static Mono power(Op a, std::uint8_t n) {
    if (n == 0) return Mono::identity(a.moment_matrix_id());
    return Mono{{entry(a, a.projector() ? 1 : n)}, a.moment_matrix_id()};
  }

  // ---- adjoint -----------------------------------------------------------

  // Conjugation changes operator keys, hence the order of the entries.
  static Mono adjoint(const Mono& m) {
    Mono out;
    adjoint_into(out, m);
    return out;
  }

  // The adjoint written into `out` (which must not be m), reusing its room.
  static void adjoint_into(Mono& out, const Mono& m) {
    out.items = m.items;
    out.moment_matrix_id = m.moment_matrix_id;
    for (std::uint64_t& e : out.items) e = entry(entry_operator(e).adjoint(), entry_exponent(e));
    std::sort(out.items.begin(), out.items.end());
  }

  // ---- hashes ------------------------------------------------------------

  static std::uint64_t hash(Op a) {
    return HashState{}.add(a.label()).add(a.index()).add(a.adjointed()).add(a.moment_matrix_id()).finish();
  }

  static std::uint64_t hash(const Mono& m) {
    if (m.items.size() == 1 && entry_exponent(m.items[0]) == 1) return hash(entry_operator(m.items[0]));
    HashState h;
    for (std::uint64_t e : m.items) h.add(hash(entry_operator(e))).add(entry_exponent(e));
    return h.add(m.moment_matrix_id).finish();
  }

  // ---- text --------------------------------------------------------------

  // Texts are written into a buffer of max_text bytes, checked once.
  // The longest factor: a 4-byte label, "_(", 3 digits, ")", "^*", "^"
  // and a 3-digit exponent.
  static constexpr std::size_t kMaxFactorText = 4 + 2 + 3 + 1 + 2 + 4;
  static std::size_t max_text(Op) { return kMaxFactorText; }
  static std::size_t max_text(const Mono& m) { return m.is_identity() ? 1 : kMaxFactorText * m.items.size(); }

  static char* write_text(char* p, Op a) {
    if (a.label() < 0x80) {
      // "L_(i)" in one store.
      p = write_head_paren_decimal<2>(p, a.label() | std::uint64_t{'_'} << 8, a.index());
    } else {
      p = write_utf8(p, a.label());
      p = write_literal(p, "_(");
      p = write_decimal(p, a.index());
      *p++ = ')';
    }
    if (a.adjointed()) p = write_literal(p, "^*");
    return p;
  }

  static char* write_text(char* p, const Mono& m) {
    if (m.is_identity()) {
      *p++ = '1';
      return p;
    }
    for (std::uint64_t e : m.items) p = write_entry(p, e);
    return p;
  }

  // write_text when the whole text is ASCII (no label from U+0080 on);
  // otherwise nullptr, with part of the text written.
  static char* write_ascii_text(char* p, Op a) { return a.label() < 0x80 ? write_text(p, a) : nullptr; }
  static char* write_ascii_text(char* p, const Mono& m) {
    if (m.is_identity()) return write_text(p, m);
    for (std::uint64_t e : m.items) {
      if (entry_operator(e).label() >= 0x80) return nullptr;
      p = write_entry(p, e);
    }
    return p;
  }

  static void append_text(std::string& out, Op a) { append_text_of<Commutative>(out, a); }
  static void append_text(std::string& out, const Mono& m) { append_text_of<Commutative>(out, m); }

  // In polynomial texts a constant term is the number alone.
  static constexpr bool kIdentityIsBareNumber = true;
  static void append_term_monomial(std::string& out, const Mono& m) { append_text(out, m); }

 private:
  // One operator of a monomial and its exponent unless 1.
  static char* write_entry(char* p, std::uint64_t e) {
    p = write_text(p, entry_operator(e));
    if (const unsigned exponent = entry_exponent(e); exponent != 1) {
      *p++ = '^';
      p = write_decimal(p, static_cast<std::uint8_t>(exponent));
    }
    return p;
  }

  // Merge of two exponent maps in operator order; projectors stay at 1.
  static Result<Mono> merge(const Mono& a, const Mono& b) {
    Mono out;  // no reserve: most results fit inline
    ZERANDOL_TRY(merge_into(out, a, b));
    return out;
  }

  static Status merge_into(Mono& out, const Mono& a, const Mono& b) {
    out.items.clear();
    out.moment_matrix_id = a.moment_matrix_id;
    unsigned total = 0;
    const std::uint64_t *i = a.items.begin(), *j = b.items.begin();
    auto emit = [&](Op op, unsigned exponent) {
      if (op.projector()) exponent = 1;
      total += exponent;
      out.items.push_back(entry(op, std::min(exponent, 255u)));
    };
    while (i != a.items.end() && j != b.items.end()) {
      const Op oi = entry_operator(*i), oj = entry_operator(*j);
      if (oi < oj) emit(oi, entry_exponent(*i++));
      else if (oj < oi) emit(oj, entry_exponent(*j++));
      else emit(oi, entry_exponent(*i++) + entry_exponent(*j++));
    }
    for (; i != a.items.end(); ++i) emit(entry_operator(*i), entry_exponent(*i));
    for (; j != b.items.end(); ++j) emit(entry_operator(*j), entry_exponent(*j));
    if (total > kMaxDegree) return degree_error(total);
    return {};
  }

  static Error degree_error(unsigned degree) {
    return Error{"Cannot build a monomial of degree " + std::to_string(degree) +
                 ": exponents and degrees of commutative monomials are at most 255."};
  }

  template <class Right>
  static Error operator_error(Op o, const Right& other) {
    return Error{cat("Cannot multiply operator ", o, " with moment matrix index ", o.moment_matrix_id(),
                     " with monomial ", other, " with moment matrix index ", moment_matrix_id_of(other), ".")};
  }
  static unsigned moment_matrix_id_of(Op o) { return o.moment_matrix_id(); }
  static unsigned moment_matrix_id_of(const Mono& m) { return m.moment_matrix_id; }
};

}  // namespace zerandol
