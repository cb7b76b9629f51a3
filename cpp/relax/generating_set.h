// The level sets of one moment-matrix index: level 0 is the identity, level
// L the new normal forms among the products of L variables, each level in
// monomial order. Every L-tuple of the variables is multiplied out left to
// right and rewritten, in lexicographic order of the tuples, as the log
// records follow that order.
#pragma once
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/function_ref.h"
#include "core/interrupt.h"
#include "core/monomial.h"
#include "core/monomial_index.h"
#include "core/operator.h"
#include "core/result.h"
#include "core/rewrite.h"
#include "relax/relaxation_log.h"

namespace zerandol {

template <class F>
using LevelSets = std::vector<std::vector<Monomial<F>>>;

// `normal_forms(word, out)` puts the distinct normal-form monomials of a
// word into `out` (one for plain rules; none for a word that rewrites to 0).
// One indirect call per tuple, against a rewrite each: the loop is compiled
// once per flavour whatever the rules.
template <class F>
using NormalForms = FunctionRef<Status(const Monomial<F>&, std::vector<Monomial<F>>&)>;

template <class F>
Result<LevelSets<F>> generate_level_sets_by(std::uint8_t moment_matrix_id, const std::set<Operator<F>>& variables,
                                            unsigned level, NormalForms<F> normal_forms) {
  using Index = MonomialIndex<F>;
  using relaxation_log::note;
  note(log::Level::Debug, [&] {
    return "Generating indexing set for moment matrix identifier " + std::to_string(moment_matrix_id) + ".";
  });
  LevelSets<F> levels{{Monomial<F>::identity(moment_matrix_id)}};
  Index seen;
  seen.insert(levels[0][0]);

  std::vector<Monomial<F>> factors;
  for (Operator<F> v : variables) factors.push_back(F::from_operator(v));
  const std::size_t q = factors.size();
  interrupt::Checkpoint checkpoint;
  for (unsigned length = 1; length <= level; ++length) {
    note(log::Level::Debug, [&] { return "Generating monomials of length " + std::to_string(length) + "."; });
    std::vector<Monomial<F>> found;
    // An odometer over the tuples, the first factor turning slowest;
    // prefix[d] is the product of the first d+1 factors.
    std::vector<std::size_t> digit(length, 0);
    std::vector<Monomial<F>> prefix(length);
    std::size_t valid = 0;  // prefixes still correct after the last turn
    std::vector<Monomial<F>> forms;
    while (q > 0) {
      checkpoint.step();
      for (std::size_t d = valid; d < length; ++d) {
        if (d == 0) prefix[0] = factors[digit[0]];
        else ZERANDOL_TRY(F::multiply_into(prefix[d], prefix[d - 1], factors[digit[d]]));
      }
      const Monomial<F>& product = prefix[length - 1];
      note(log::Level::Trace, [&] {
        std::string text = "New monomial: ";
        F::append_text(text, product);
        return text + ".";
      });
      ZERANDOL_TRY(normal_forms(product, forms));
      for (const Monomial<F>& r : forms) {
        note(log::Level::Trace, [&] {
          std::string text = "Rewritten monomial: ";
          F::append_text(text, r);
          return text + ".";
        });
        if (seen.insert(r).second) {
          note(log::Level::Trace, [&] {
            return "Adding the rewritten monomial to the indexing set at level " + std::to_string(length) + ".";
          });
          found.push_back(r);
        }
      }
      std::size_t d = length;
      while (d > 0 && ++digit[d - 1] == q) digit[--d] = 0;
      if (d == 0) break;
      valid = d - 1;
    }
    std::sort(found.begin(), found.end());
    levels.push_back(std::move(found));
  }
  return levels;
}

template <class F>
Result<LevelSets<F>> generate_level_sets(std::uint8_t moment_matrix_id, const std::set<Operator<F>>& variables,
                                         unsigned level, const Rewriter<F>& rewriter) {
  return generate_level_sets_by<F>(moment_matrix_id, variables, level,
                                [&](const Monomial<F>& word, std::vector<Monomial<F>>& forms) -> Status {
                                  forms.resize(1);
                                  forms[0] = word;
                                  return rewriter.rewrite_in_place(forms[0]);
                                });
}

}  // namespace zerandol
