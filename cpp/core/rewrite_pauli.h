// A closed form for Pauli strings: operators on ranked sites, three per
// site, with the rules of the Pauli matrices: X·X, Y·Y, Z·Z -> 1,
// X·Y -> i·Z, Y·X -> -i·Z and the cyclic products, and operators of
// different sites commuting, q·p -> p·q for p on a lower-ranked site (one
// site needs no commutations). Which operator is X, Y or Z is read off the
// products, in either handedness.
//
// Every rewriting order ends in the same scaled word, so Greedy's result
// is computed directly. Why:
// - Every order terminates within n(n-1)/2 + n steps on n factors: a
//   commutation removes one inverted pair of factors of different sites,
//   a product or square shortens the word.
// - Map a word to the matrix that is the tensor product, over the sites,
//   of the product of its site's Pauli matrices in word order. Every rule
//   keeps that matrix: factors of different sites act on different tensor
//   factors, and the products are the matrices' own (checked when the rule
//   set is recognised).
// - A word no rule matches has its sites ascending and at most one factor
//   per site (every pair of one site has a rule). The tensor products of
//   Pauli matrices and identities are linearly independent, so two such
//   words with nonzero coefficients and the same matrix are the same word
//   with the same coefficient.
// So every order ends in the one scaled word with the input's matrix. It is
// computed by multiplying each site's factors in word order into one
// letter and a power of i (exact: the coefficient is one of 1, i, -1, -i),
// and writing the sites' letters in ascending order.
//
// Words with an operator outside the sites, of another moment-matrix
// index, or that could reach the bound on applications are left to the
// general engine.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/coefficient.h"
#include "core/noncommutative.h"
#include "core/operator_symbols.h"
#include "core/rewrite_closed_form.h"
#include "core/rewrite_commutations.h"

namespace zerandol {

class PauliSites final : public ScaledClosedForm<NonCommutative> {
 public:
  using Mono = Monomial<NonCommutative>;

  // The closed form for `rules` (pattern, value) when they are the rules
  // of Pauli operators on ranked sites, else null.
  static std::unique_ptr<const PauliSites> recognise(const std::vector<ScaledRule<NonCommutative>>& rules,
                                                     std::uint32_t max_applications) {
    auto form = std::unique_ptr<PauliSites>(new PauliSites);
    if (!form->prepare(rules, max_applications)) return nullptr;
    return form;
  }

  bool rewrite(const Mono& m, ScaledWord<NonCommutative>& out) const override {
    const std::uint32_t n = m.items.size();
    const std::uint64_t steps = std::uint64_t{n} * (n - (n != 0)) / 2 + n;
    if (m.moment_matrix_id != id_ || steps > max_applications_) return false;
    std::uint8_t letter[256];  // per site: 0 for the identity, else 1, 2, 3 for X, Y, Z
    std::memset(letter, 0, sites_);
    std::uint32_t phase = 0;  // the coefficient is i^phase
    for (std::uint32_t p = 0; p < n; ++p) {
      const std::uint64_t key = m.items[p];
      const std::uint32_t s = symbols_.of(key);
      if (s == 0 || Operator<NonCommutative>::from_key(key).moment_matrix_id() != id_) return false;
      std::uint8_t& now = letter[site_[s]];
      const std::uint8_t next = letter_[s];
      // σ_a σ_b = σ_c · i^(+1 or -1) for a, b, c a cyclic or anticyclic
      // order of 1, 2, 3; σ_a σ_a = 1.
      if (now == 0) {
        now = next;
      } else if (now == next) {
        now = 0;
      } else {
        phase += (next - now + 3) % 3 == 1 ? 1 : 3;
        now = static_cast<std::uint8_t>(6 - now - next);
      }
    }
    static constexpr std::array<Complex, 4> kPowers{Complex{1.0, 0.0}, Complex{0.0, 1.0}, Complex{-1.0, 0.0},
                                                    Complex{0.0, -1.0}};
    out.coefficient = kPowers[phase % 4];
    out.word = Mono{{}, id_};
    for (std::uint32_t site = 0; site < sites_; ++site)
      if (letter[site] != 0) out.word.items.push_back(keys_[site * 4 + letter[site]]);
    return true;
  }

 private:
  PauliSites() = default;

  [[gnu::cold]] bool prepare(const std::vector<ScaledRule<NonCommutative>>& rules, std::uint32_t max_applications) {
    if (rules.empty()) return false;
    max_applications_ = max_applications;
    id_ = rules[0].first.moment_matrix_id;
    std::vector<std::uint64_t> operators;
    for (const auto& rule : rules) operators.insert(operators.end(), rule.first.items.begin(), rule.first.items.end());
    symbols_ = OperatorSymbols(operators);
    const std::uint32_t count = symbols_.count();
    std::vector<std::uint64_t> key_of(count + 1, 0);
    for (std::uint64_t key : operators) key_of[symbols_.of(key)] = key;
    struct Product {
      std::uint32_t a, b, c;
      Complex coefficient;
    };
    std::vector<Product> products;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> moves;
    std::vector<std::uint8_t> squares(count + 1, 0);
    for (const auto& [pattern, value] : rules) {
      if (pattern.items.size() != 2 || pattern.moment_matrix_id != id_ || value.size() != 1 ||
          value[0].word.moment_matrix_id != id_)
        return false;
      const std::uint64_t y = pattern.items[0], x = pattern.items[1];
      const auto& w = value[0].word.items;
      const Complex c = value[0].coefficient;
      const std::uint32_t sy = symbols_.of(y), sx = symbols_.of(x);
      if (x == y) {
        if (!w.empty() || c != Complex{1.0, 0.0}) return false;
        squares[sx] = 1;
      } else if (w.size() == 2 && w[0] == x && w[1] == y && c == Complex{1.0, 0.0}) {
        moves.emplace_back(sy, sx);
      } else if (w.size() == 1 && symbols_.of(w[0]) != 0) {
        products.push_back({sy, sx, symbols_.of(w[0]), c});
      } else {
        return false;
      }
    }
    for (std::uint32_t s = 1; s <= count; ++s) {
      const auto op = Operator<NonCommutative>::from_key(key_of[s]);
      if (!squares[s] || op.projector() || op.moment_matrix_id() != id_) return false;
    }
    std::uint32_t groups = 0;
    const auto rank = rank_groups(moves, count, groups);
    if (rank.empty() || count != 3 * std::max<std::uint32_t>(groups, 1) || products.size() != 2 * count) return false;
    // Sites from 0; with no commutations, the one site.
    sites_ = std::max<std::uint32_t>(groups, 1);
    site_.assign(count + 1, 0);
    std::vector<std::vector<std::uint32_t>> members(sites_);
    for (std::uint32_t s = 1; s <= count; ++s) {
      if (groups != 0 && rank[s] == 0) return false;
      site_[s] = groups == 0 ? 0 : rank[s] - 1;
      members[site_[s]].push_back(s);
    }
    letter_.assign(count + 1, 0);
    keys_.assign(std::size_t{sites_} * 4, 0);
    for (std::uint32_t site = 0; site < sites_; ++site) {
      if (members[site].size() != 3) return false;
      bool matched = false;
      // The members as X, Y, Z, or as X, Z, Y.
      for (const auto& order : {std::array<std::uint8_t, 3>{1, 2, 3}, std::array<std::uint8_t, 3>{1, 3, 2}}) {
        for (int k = 0; k < 3; ++k) letter_[members[site][k]] = order[k];
        bool all = true;
        for (const Product& product : products) {
          if (site_[product.a] != site) continue;
          const std::uint8_t a = letter_[product.a], b = letter_[product.b];
          const Complex expected = (b - a + 3) % 3 == 1 ? Complex{0.0, 1.0} : Complex{0.0, -1.0};
          all = all && site_[product.b] == site && site_[product.c] == site && a != b &&
                letter_[product.c] == 6 - a - b && product.coefficient == expected;
        }
        if (all) {
          matched = true;
          break;
        }
      }
      if (!matched) return false;
      for (std::uint32_t s : members[site]) keys_[site * 4 + letter_[s]] = key_of[s];
    }
    return true;
  }

  OperatorSymbols symbols_;
  std::vector<std::uint32_t> site_;   // by symbol
  std::vector<std::uint8_t> letter_;  // by symbol: 1, 2, 3 for X, Y, Z
  std::vector<std::uint64_t> keys_;   // by site and letter
  std::uint32_t sites_ = 0;
  std::uint8_t id_ = 0;
  std::uint32_t max_applications_ = 0;
};

}  // namespace zerandol
