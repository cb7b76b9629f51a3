// The arguments that get_relaxation and get_block_relaxation share: their
// parsing, the inference of a real or complex problem, and the conversion
// of objective and constraints into the builder's arguments, once per
// variant (flavour x coefficient kind).
//
// The walks below mostly test exact types, which runs no Python code; where
// a conversion may call into Python (numbers, logging handlers), lists are
// re-measured on every step and dict entries held while converted, so a
// user object that mutates them cannot make us read freed memory.
//
// Code that runs once per relaxation built (or once per process) is marked
// cold throughout the binding: GCC then optimises it for size, which costs
// nothing measurable at that rate and compiles in markedly less time.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/constraint.h"
#include "core/log.h"
#include "core/number_text.h"
#include "core/polynomial_text.h"
#include "core/text.h"
#include "python/classes.h"
#include "python/coercion.h"
#include "python/constraints.h"
#include "python/names.h"
#include "python/support/args.h"
#include "python/support/guard.h"
#include "python/support/ref.h"
#include "relax/relaxation_log.h"
#include "relax/sdp_relaxation.h"

namespace zerandol::py::relaxation_arguments {

// ---- messages ------------------------------------------------------------

using relaxation_log::note;

// ---- arguments -----------------------------------------------------------

constexpr std::array<const char*, 3> kConstraintLabels = {"operator", "moment", "normalization"};
enum ConstraintList { kOperator, kMoment, kNormalization };

// The call after argument handling; absent lists and dict are nullptr.
struct Call {
  const char* function = "get_relaxation";
  PyObject* variables = nullptr;
  std::uint8_t level = 0;
  PyObject* objective = nullptr;
  PyObject* substitutions = nullptr;
  std::array<PyObject*, 3> constraints{};
  RewritingStrategy strategy = RewritingStrategy::Greedy;
  bool assume_real = false;
  PyObject* extra_monomials = nullptr;  // get_block_relaxation only
};

inline Py_ssize_t length(PyObject* list) { return list == nullptr ? 0 : PyList_GET_SIZE(list); }

inline bool wrong_type(const char* function, const char* name, const char* expected, PyObject* o) {
  PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be %s, not %s", function, name, expected,
               o == Py_None ? "None" : Py_TYPE(o)->tp_name);
  return false;
}

// `None` (left as nullptr) or an instance of the checked type.
inline bool optional_arg(const char* function, PyObject* o, const char* name, const char* expected,
                         int (*check)(PyObject*), PyObject*& out) {
  if (o == nullptr || o == Py_None) return true;
  if (!check(o)) return wrong_type(function, name, expected, o);
  out = o;
  return true;
}

inline int is_list(PyObject* o) { return PyList_Check(o); }
inline int is_dict(PyObject* o) { return PyDict_Check(o); }

// The parameters of get_relaxation, in its order; get_block_relaxation
// adds `extra_monomials`.
inline constexpr std::array<Param, 10> kParameters{{{"variables", true},
                                                   {"level", true},
                                                   {"objective", true},
                                                   {"substitutions", false, true},
                                                   {"operator_constraints", false, true},
                                                   {"moment_constraints", false, true},
                                                   {"normalization_constraints", false, true},
                                                   {"substitution_strategy", false, true},
                                                   {"assume_real", false, true},
                                                   {"extra_monomials", false, true}}};

template <std::size_t N>
constexpr std::array<Param, N> parameters() {
  std::array<Param, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = kParameters[i];
  return out;
}

// The first nine arguments, parsed by `signature`, into `call`.
template <std::size_t N>
[[gnu::cold]] bool parse(const Signature<N>& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Call& call,
           std::array<PyObject*, N>& a) {
  static_assert(N >= 9);
  call.function = signature.function;
  const char* f = call.function;
  if (!signature.parse(args, nargs, kwnames, a)) return false;
  if (!PyList_Check(a[0])) return wrong_type(f, "variables", "list", a[0]);
  call.variables = a[0];
  if (!arg_u8(a[1], "level", call.level)) return false;
  call.objective = a[2];
  if (!optional_arg(f, a[3], "substitutions", "dict", &is_dict, call.substitutions)) return false;
  for (int l = 0; l < 3; ++l) {
    static constexpr const char* kNames[] = {"operator_constraints", "moment_constraints", "normalization_constraints"};
    if (!optional_arg(f, a[4 + l], kNames[l], "list", &is_list, call.constraints[l])) return false;
  }
  if (a[7] != nullptr) {
    PyTypeObject* strategy_type = rewriting_strategy_type();
    if (strategy_type == nullptr) return false;
    if (!Py_IS_TYPE(a[7], strategy_type)) return wrong_type(f, "substitution_strategy", "RewritingStrategy", a[7]);
    call.strategy = value_of<RewritingStrategy>(a[7]);
  }
  return a[8] == nullptr || arg_bool(a[8], "assume_real", call.assume_real);
}

// ---- inference -----------------------------------------------------------

// Whether the objective makes the problem complex; nothing when it is no
// number nor algebra object. The algebra classes have no float conversion,
// so testing them before the number conversions only saves time.
[[gnu::cold]] inline std::optional<bool> objective_is_complex(PyObject* o) {
  if (is_polynomial<NonCommutative, double>(o) || is_polynomial<Commutative, double>(o) ||
      is_operator<NonCommutative>(o) || is_operator<Commutative>(o) || is_monomial<NonCommutative>(o) ||
      is_monomial<Commutative>(o))
    return false;
  if (is_polynomial<NonCommutative, Complex>(o) || is_polynomial<Commutative, Complex>(o)) return true;
  if (as_real(o)) return false;
  if (as_complex(o)) return true;
  return std::nullopt;
}

// Whether the objective or any constraint has complex coefficients, judged
// by class alone; nothing (ValueError set) for an unsupported piece.
[[gnu::cold]] inline std::optional<bool> is_complex_problem(const Call& call) {
  note(log::Level::Info, "Checking whether the problem is real-valued.");
  std::optional<bool> complex = objective_is_complex(call.objective);
  if (!complex) {
    raise_value_error("Couldn't convert objective to a supported Polynomial");
    return std::nullopt;
  }
  for (int l = 0; l < 3; ++l) {
    PyObject* list = call.constraints[l];
    for (Py_ssize_t i = 0; i < length(list); ++i) {
      if (*complex) {
        note(log::Level::Info, "The problem has been found to be complex-valued.");
        break;
      }
      PyObject* o = PyList_GET_ITEM(list, i);
      if (is_constraint<NonCommutative, double>(o) || is_constraint<Commutative, double>(o)) continue;
      if (is_constraint<NonCommutative, Complex>(o) || is_constraint<Commutative, Complex>(o)) {
        complex = true;
        continue;
      }
      raise_value_error(cat("Couldn't convert the constraint at index ", i, " of the ", kConstraintLabels[l],
                            " constraints to a supported constraint"));
      return std::nullopt;
    }
  }
  return complex;
}

// The variables, all of one flavour, handed to `relax` as a vector of
// that flavour's operators.
template <class Relax>
[[gnu::cold]] PyObject* by_flavour(const Call& call, Relax&& relax) {
  // Exact type tests only: no Python code runs while the list is read.
  std::vector<Operator<Commutative>> commutative;
  std::vector<Operator<NonCommutative>> noncommutative;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(call.variables); ++i) {
    PyObject* o = PyList_GET_ITEM(call.variables, i);
    if (is_operator<Commutative>(o)) commutative.push_back(value_of<Operator<Commutative>>(o));
    else if (is_operator<NonCommutative>(o)) noncommutative.push_back(value_of<Operator<NonCommutative>>(o));
    else return raise_value_error(cat("Couldn't convert variable at index ", i, " into a valid operator."));
  }
  if (!commutative.empty() && !noncommutative.empty()) {
    PyErr_SetString(PyExc_NotImplementedError,
                    "Hybrid polynomials are not handled yet, but both commutative and non-commutative operators "
                    "have been detected.");
    return nullptr;
  }
  if (!commutative.empty()) return relax(std::move(commutative));
  if (!noncommutative.empty()) return relax(std::move(noncommutative));
  return raise_value_error("Variables must be provided.");
}

// ---- conversions, once per variant ---------------------------------------

template <class F, class C>
class Conversion {
 public:
  Conversion(const Call& call, std::vector<Operator<F>> operators) : call_(call) {
    problem_.level = call.level;
    problem_.operators = std::move(operators);
    problem_.strategy = call.strategy;
  }

  RelaxationProblem<F, C>& problem() { return problem_; }

  // The objective and the three constraint lists.
  [[gnu::cold]] bool rest() {
    note(log::Level::Debug, kReal ? "Setting real-valued relaxation." : "Setting complex-valued relaxation.");
    auto objective = coerce_polynomial<F, C>(call_.objective);
    if (!objective) {
      raise_value_error(cat("Couldn't convert objective polynomial to ", kPolynomialName));
      return false;
    }
    problem_.objective = std::move(*objective);
    return operator_constraints() &&
           scalar_constraints(kMoment, problem_.moment_equalities, problem_.moment_inequalities) &&
           scalar_constraints(kNormalization, problem_.normalization_equalities, problem_.normalization_inequalities);
  }

 private:
  static constexpr bool kReal = std::is_same_v<C, double>;
  static constexpr const char* kPolynomialName = PolynomialNames<F, C>::kInternalName;
  static constexpr const char* kConstraintName = ConstraintNames<F, C>::kInternalName;

 public:
  // The substitutions as plain monomial rules.
  [[gnu::cold]] bool substitutions() {
    note(log::Level::Debug, "Converting substitutions.");
    if (call_.substitutions == nullptr) return true;
    PyObject *k, *v;
    Py_ssize_t position = 0;
    for (Py_ssize_t i = 0; PyDict_Next(call_.substitutions, &position, &k, &v); ++i) {
      const Ref key_ref = Ref::borrow(k), value_ref = Ref::borrow(v);
      std::optional<Monomial<F>> key = coerce_monomial<F>(k);
      std::optional<Monomial<F>> value = key ? coerce_monomial<F>(v) : std::nullopt;
      if (!value) {
        raise_value_error(cat("Couldn't convert substitution at index ", i, " to a monomial."));
        return false;
      }
      // A product replaced by the identity stays in the key's moment matrix.
      if (value->is_identity()) {
        note(log::Level::Debug, [&] {
          return cat("Set the moment matrix index of the identity operator to the same one as ", *key,
                     " in a substitution constraint.");
        });
        value->moment_matrix_id = key->moment_matrix_id;
      }
      note(log::Level::Trace, [&] {
        return cat("Adding substitution at index ", i, " to the substitutions (", *key, " -> ", *value, ").");
      });
      problem_.substitutions.insert_or_assign(std::move(*key), std::move(*value));
    }
    return true;
  }

 private:
  // The list element at `i` as a constraint of this variant; ValueError with
  // `failure` otherwise (the extraction's own TypeError is dropped).
  template <class MakeFailure>
  static std::optional<Constraint<F, C>> constraint_at(PyObject* list, Py_ssize_t i, MakeFailure&& failure) {
    std::optional<Constraint<F, C>> c = extract_constraint<F, C>(PyList_GET_ITEM(list, i));
    if (!c) {
      PyErr_Clear();
      raise_value_error(failure());
    }
    return c;
  }

  [[gnu::cold]] bool operator_constraints() {
    note(log::Level::Debug, "Converting operator constraints.");
    PyObject* list = call_.constraints[kOperator];
    for (Py_ssize_t i = 0; i < length(list); ++i) {
      auto c = constraint_at(list, i, [&] {
        return cat("Couldn't convert operator constraint at index ", i, " into a ", kConstraintName,
                   ". Operator constraints must be ", kConstraintName,
                   " instances built from `==`/`<=`/`>=` between operators/monomials/polynomials.");
      });
      if (!c) return false;
      const bool inequality = c->is_inequality;
      Result<Polynomial<F, C>> p = into_polynomial_diff(std::move(*c));
      if (!p) return fail(p.error());
      note(log::Level::Debug, [&] {
        return cat("Adding polynomial at index ", i, inequality ? " to the inequalities. (" : " to the equalities. (",
                   *p, ")");
      });
      (inequality ? problem_.operator_inequalities : problem_.operator_equalities).push_back(std::move(*p));
    }
    return true;
  }

  // Moment or normalisation constraints: (polynomial, value) pairs, the
  // inequality values real.
  [[gnu::cold]] bool scalar_constraints(ConstraintList which, std::vector<std::pair<Polynomial<F, C>, C>>& equalities,
                          std::vector<std::pair<Polynomial<F, C>, double>>& inequalities) {
    const std::string_view label = kConstraintLabels[which];
    note(log::Level::Debug, [&] { return cat("Converting ", label, " constraints."); });
    PyObject* list = call_.constraints[which];
    for (Py_ssize_t i = 0; i < length(list); ++i) {
      auto c = constraint_at(list, i, [&] {
        return cat("Couldn't convert ", label, " constraint at index ", i, " into a ", kConstraintName, ".");
      });
      if (!c) return false;
      const bool inequality = c->is_inequality;
      auto pair = into_poly_scalar_tuple(std::move(*c));
      if (!pair) return fail(pair.error());
      auto& [p, value] = *pair;
      note(log::Level::Debug, [&] {
        return cat("Adding ", label, " constraints at index ", i, " to the ", label, " constraints ",
                   inequality ? "inequalities. (" : "equalities. (", p, inequality ? " >= " : " == ", value, ")");
      });
      if (!inequality) {
        equalities.emplace_back(std::move(p), value);
        continue;
      }
      if constexpr (kReal) {
        inequalities.emplace_back(std::move(p), value);
      } else {
        if (value.imag() != 0)  // NaN included: it is no real number either
          return fail(cat("Can't convert complex number ", value.real(), "+i", value.imag(),
                          " with non-zero imaginary part to a real number."));
        inequalities.emplace_back(std::move(p), value.real());
      }
    }
    return true;
  }

  static bool fail(const std::string& message) {
    raise_value_error(message);
    return false;
  }

  const Call& call_;
  RelaxationProblem<F, C> problem_;
};

}  // namespace zerandol::py::relaxation_arguments
