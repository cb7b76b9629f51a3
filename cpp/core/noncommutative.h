// Noncommutative flavour: operators on some space, monomials are words.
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
#include "core/utf8.h"

namespace zerandol {

struct NonCommutative {
  using Op = Operator<NonCommutative>;
  using Mono = Monomial<NonCommutative>;

  // Longer words would not fit the 8-bit degree.
  static constexpr std::uint32_t kMaxFactors = 255;
  // An item is the operator key alone.
  static constexpr unsigned kItemLowBits = 0;

  static Op factor(const Mono& m, std::uint32_t i) { return Op::from_key(m.items[i]); }
  static std::uint64_t operator_item(Op op) { return op.key(); }
  static Mono from_operator(Op op) { return Mono{{operator_item(op)}, op.moment_matrix_id()}; }
  static std::uint8_t degree(const Mono& m) { return static_cast<std::uint8_t>(m.items.size()); }

  // ---- products ----------------------------------------------------------

  static Result<Mono> multiply(Op a, Op b) {
    if (a.moment_matrix_id() != b.moment_matrix_id()) return parties_error(a.moment_matrix_id(), b.moment_matrix_id());
    if (projector_pair(a, b)) return from_operator(a);
    return Mono{{a.key(), b.key()}, a.moment_matrix_id()};
  }

  static Result<Mono> multiply(Op a, const Mono& m) {
    if (m.is_identity()) {
      if (a.moment_matrix_id() != m.moment_matrix_id) return parties_error(a.moment_matrix_id(), m.moment_matrix_id);
      return from_operator(a);
    }
    const Op first = factor(m, 0);
    if (a.moment_matrix_id() != first.moment_matrix_id())
      return parties_error(a.moment_matrix_id(), first.moment_matrix_id());
    if (projector_pair(a, first)) return m;
    if (auto e = check_length(m.items.size() + 1)) return *e;
    Mono out{{}, a.moment_matrix_id()};
    out.items.reserve(m.items.size() + 1);
    out.items.push_back(a.key());
    out.items.append(m.items.begin(), m.items.end());
    return out;
  }

  static Result<Mono> multiply(const Mono& m, Op a) {
    if (m.is_identity()) {
      if (m.moment_matrix_id != a.moment_matrix_id()) return parties_error(m.moment_matrix_id, a.moment_matrix_id());
      return from_operator(a);
    }
    const Op last = factor(m, m.items.size() - 1);
    if (last.moment_matrix_id() != a.moment_matrix_id())
      return parties_error(last.moment_matrix_id(), a.moment_matrix_id());
    if (projector_pair(last, a)) return m;
    if (auto e = check_length(m.items.size() + 1)) return *e;
    Mono out = m;
    out.items.push_back(a.key());
    return out;
  }

  static Result<Mono> multiply(const Mono& m, const Mono& n) {
    Mono out;
    ZERANDOL_TRY(multiply_into(out, m, n));
    return out;
  }

  // m · n written into `out` (which must not be m or n), reusing its room.
  static Status multiply_into(Mono& out, const Mono& m, const Mono& n) {
    out.items.clear();
    out.moment_matrix_id = m.moment_matrix_id;
    if (m.is_identity() || n.is_identity()) {
      if (m.moment_matrix_id != n.moment_matrix_id)
        return Error{"Cannot multiply monomials from different moment matrix indices: " +
                     std::to_string(m.moment_matrix_id) + " and " + std::to_string(n.moment_matrix_id)};
      out.items = m.is_identity() ? n.items : m.items;
      return {};
    }
    const Op last = factor(m, m.items.size() - 1);
    const Op first = factor(n, 0);
    if (last.moment_matrix_id() != first.moment_matrix_id())
      return Error{"Cannot multiply monomials from different parties: " + std::to_string(last.moment_matrix_id()) +
                   " and " + std::to_string(first.moment_matrix_id())};
    const std::uint32_t skip = projector_pair(last, first) ? 1 : 0;
    if (auto e = check_length(m.items.size() + n.items.size() - skip)) return *e;
    out.items.reserve(m.items.size() + n.items.size() - skip);
    out.items.append(m.items.begin(), m.items.end());
    out.items.append(n.items.begin() + skip, n.items.end());
    return {};
  }

  static Mono power(Op a, std::uint8_t n) {
    Mono out{{}, a.moment_matrix_id()};
    if (n == 0) return out;
    const std::uint32_t copies = a.projector() ? 1 : n;
    out.items.reserve(copies);
    for (std::uint32_t i = 0; i < copies; ++i) out.items.push_back(a.key());
    return out;
  }

  // ---- adjoint -----------------------------------------------------------

  static Mono adjoint(const Mono& m) {
    Mono out;
    adjoint_into(out, m);
    return out;
  }

  // The adjoint written into `out` (which must not be m), reusing its room.
  static void adjoint_into(Mono& out, const Mono& m) {
    out.items.clear();
    out.moment_matrix_id = m.moment_matrix_id;
    out.items.reserve(m.items.size());
    for (auto it = m.items.end(); it != m.items.begin();) out.items.push_back(Op::from_key(*--it).adjoint().key());
  }

  // ---- hashes ------------------------------------------------------------

  static std::uint64_t hash(Op a) {
    return HashState{}.add(a.index()).add(a.label() & 0xff).add(a.adjointed()).add(a.moment_matrix_id()).finish();
  }

  static std::uint64_t hash(const Mono& m) {
    if (m.items.size() == 1) return hash(factor(m, 0));
    HashState h;
    for (std::uint64_t key : m.items) {
      const Op a = Op::from_key(key);
      h.add(a.index()).add(a.label() & 0xff).add(a.adjointed()).add(a.self_adjoint()).add(a.projector());
    }
    return h.add(m.moment_matrix_id).finish();
  }

  // ---- text --------------------------------------------------------------

  // Texts are written into a buffer of max_text bytes, checked once.
  // The longest factor: a 4-byte label, "(", 3 digits, ")", "^†".
  static constexpr std::size_t kMaxFactorText = 4 + 1 + 3 + 1 + 4;
  static std::size_t max_text(Op) { return kMaxFactorText; }
  static std::size_t max_text(const Mono& m) { return m.is_identity() ? 2 + 3 : kMaxFactorText * m.items.size(); }

  static char* write_text(char* p, Op a) {
    if (a.label() < 0x80) {
      p = write_ascii_factor(p, a);
    } else {
      p = write_utf8(p, a.label());
      *p++ = '(';
      p = write_decimal(p, a.index());
      *p++ = ')';
    }
    if (a.adjointed()) p = write_literal(p, "^\u2020");
    return p;
  }

  static char* write_text(char* p, const Mono& m) {
    if (m.is_identity()) return write_decimal(write_literal(p, "I_"), m.moment_matrix_id);
    for (std::uint64_t key : m.items) p = write_text(p, Op::from_key(key));
    return p;
  }

  // write_text when the whole text is ASCII: no label from U+0080 on and no
  // adjoint mark. Otherwise nullptr, with the buffer (max_text bytes)
  // written over.
  static char* write_ascii_text(char* p, Op a) { return ascii_factor(a) ? write_ascii_factor(p, a) : nullptr; }
  static char* write_ascii_text(char* p, const Mono& m) {
    if (m.is_identity()) return write_text(p, m);
    // Every factor is written as an ASCII one and the keys tell afterwards
    // whether they all were: a long word's text costs a few instructions a
    // factor, with no test between them.
    std::uint64_t seen = 0;
#pragma GCC unroll 4
    for (std::uint64_t key : m.items) {
      seen |= key;
      p = write_ascii_factor(p, Op::from_key(key));
    }
    return ascii_factor(Op::from_key(seen)) ? p : nullptr;
  }

  static void append_text(std::string& out, Op a) { append_text_of<NonCommutative>(out, a); }
  static void append_text(std::string& out, const Mono& m) { append_text_of<NonCommutative>(out, m); }

  // Inside polynomial texts the identity is written "I" like any monomial.
  static constexpr bool kIdentityIsBareNumber = false;
  static void append_term_monomial(std::string& out, const Mono& m) {
    if (m.is_identity()) out += 'I';
    else append_text(out, m);
  }

  // Whether factors a · b join into one: a projector next to itself. Equal
  // keys already mean equal moment-matrix indices.
  static bool projector_pair(Op a, Op b) { return a == b && a.projector(); }
  static bool projector_pair(std::uint64_t a, std::uint64_t b) {
    return projector_pair(Op::from_key(a), Op::from_key(b));
  }

 private:
  // A label below U+0080 and no adjoint mark: the key has none of these
  // bits, one test per factor.
  static constexpr std::uint64_t kNonAsciiBits = Op::make(0, 0xffffff80, true, false, false, 0).key();
  static bool ascii_factor(Op a) { return (a.key() & kNonAsciiBits) == 0; }
  // "L(i)" of an ASCII label L, without the adjoint mark. Any other label
  // spoils the text but not its length (the factor's at most 6 bytes).
  static char* write_ascii_factor(char* p, Op a) { return write_byte_paren_decimal(p, a.label_and_index()); }

  static Error parties_error(unsigned left, unsigned right) {
    return Error{"Cannot multiply operators from different parties: " + std::to_string(left) + " and " +
                 std::to_string(right)};
  }

  static std::optional<Error> check_length(std::uint32_t factors) {
    if (factors <= kMaxFactors) return std::nullopt;
    return Error{"Cannot build a monomial of " + std::to_string(factors) +
                 " factors: a noncommutative monomial holds at most 255 factors."};
  }
};

}  // namespace zerandol
