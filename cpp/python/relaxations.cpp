// The four relaxation classes: the Python face of a finished relaxation
// record. Every attribute read builds new Python objects; the methods
// rewrite with the relaxation's rules, evaluate polynomials of moments under
// a mapping, and split them into real and imaginary parts.
//
// Unlike every other class these may be subclassed by Python code.
#include "python/relaxations.h"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/commutative.h"
#include "core/noncommutative.h"
#include "core/text.h"
#include "python/change_variables.h"
#include "python/classes.h"
#include "python/coercion.h"
#include "python/linear_forms.h"
#include "python/support/args.h"
#include "python/support/distinct_keys.h"
#include "python/support/guard.h"
#include "python/support/list.h"
#include "python/support/ref.h"
#include "python/support/type_builder.h"

namespace zerandol::py {

namespace {

template <class F, class C>
struct RelaxationNames;

template <>
struct RelaxationNames<Commutative, double> {
  static constexpr const char* kName = "zerandol.relaxations.RealValuedCommutativeSdpRelaxation";
  static constexpr const char* kDoc =
      "SDP relaxation for a commutative polynomial optimisation problem with real coefficients.\n\nInstances are "
      "created by calling [`get_relaxation`] with commutative variables, a\nreal-valued objective and real-valued "
      "equalities and inequalities.\n\nUse the `change_variables` method to substitute the abstract monomials with "
      "Python objects.";
};
template <>
struct RelaxationNames<Commutative, Complex> {
  static constexpr const char* kName = "zerandol.relaxations.ComplexValuedCommutativeSdpRelaxation";
  static constexpr const char* kDoc =
      "SDP relaxation for a commutative polynomial optimisation problem with complex coefficients.\n\nSame as "
      "[`RealValuedCommutativeSdpRelaxation`] but the objective and all\nconstraint polynomials may have complex "
      "coefficients.";
};
template <>
struct RelaxationNames<NonCommutative, double> {
  static constexpr const char* kName = "zerandol.relaxations.RealValuedNonCommutativeSdpRelaxation";
  static constexpr const char* kDoc =
      "SDP relaxation for a non-commutative polynomial optimisation problem with real coefficients.\n\nInstances "
      "are created by calling [`get_relaxation`] with non-commutative\nvariables, a real-valued objective and "
      "real-valued equality and inequality constraints.";
};
template <>
struct RelaxationNames<NonCommutative, Complex> {
  static constexpr const char* kName = "zerandol.relaxations.ComplexValuedNonCommutativeSdpRelaxation";
  static constexpr const char* kDoc =
      "SDP relaxation for a non-commutative polynomial optimisation problem with complex coefficients.\n\nSame as "
      "[`RealValuedNonCommutativeSdpRelaxation`] but the objective and all\nconstraint polynomials may have complex "
      "coefficients.";
};

constexpr const char* kGeneratingSetsDoc =
    "Dictionary of all generating sets\n\nEach element corresponds to a unique moment matrix index.";
constexpr const char* kMomentMatricesDoc =
    "Dictionary of all moment matrices.\n\nEach element corresponds to a unique moment matrix index.";
constexpr const char* kLocalisingEqualitiesDoc =
    "Localising moment matrices for the equality constraints.\n\nSame structure as "
    "`localising_moment_matrices_inequalities` but\nfor each equality constraint polynomial.";
constexpr const char* kLocalisingInequalitiesDoc =
    "Localising moment matrices for the inequality constraints.\n\nThese matrices are ordered in a dictionary, with "
    "the key being the moment matrix identifier\nthey are associated with. The values of this dictionary are lists "
    "of moment matrices associated\nwith operator inequalities.";
constexpr const char* kMomentEqualitiesDoc =
    "Moment equality constraints as a list of `(polynomial, value)` pairs, each\nencoding `<polynomial> = value`.";
constexpr const char* kMomentInequalitiesDoc =
    "Moment inequality constraints as a list of `(polynomial, value)` pairs, each\nencoding `<polynomial> >= value`.";
constexpr const char* kSplitDoc =
    "split_into_real_and_imaginary_parts($self, polynomial)\n--\n\nSplits a polynomial of moments into its real and "
    "imaginary parts.\n\nGiven `P = \u03a3_m c_m [m]` where each `[m]` is a (possibly complex) moment, this\ngroups "
    "contributions by canonical monomial and returns two maps:\n\n- `real_part`: for each canonical monomial `\u03bc` "
    "with value `p + qi`, gives `(a, b)`\n  such that `\u03a3_\u03bc (a\u00b7p + b\u00b7q) = Re(P)`.\n- `imag_part`: "
    "same structure, giving `(c, d)` such that `\u03a3_\u03bc (c\u00b7p + d\u00b7q) = Im(P)`.\n\nFor Hermitian "
    "monomials (real-valued moments) the second number of the pair is `None`\nand `imag_part` gets no entry. Returns "
    "`(real_part, None)` when `imag_part` is empty,\ni.e. when the polynomial evaluates to a real number for all "
    "moment values.\n\nUsed to extract dual SDP coefficients from moment (in)equality constraints.";

constexpr const char* kMomentEntriesDoc =
    "moment_entries($self, polynomial)\n--\n\n"
    "The moments of a polynomial (or of anything `rewrite` takes), rewritten with the\n"
    "relaxation's rules, by native ids rather than monomial objects: a tuple\n"
    "(moment_matrix_ids, entries, conjugated, coefficients) of lists with one element per\n"
    "term. entries[t] indexes the keys of `as_arrays()` of the moment matrix\n"
    "moment_matrix_ids[t]; conjugated[t] is True when the term's moment is the conjugate\n"
    "of that entry's (a complex entry found through the adjoint).";

constexpr const char* kRelaxationLinearFormsDoc =
    "linear_forms($self, polynomials)\n--\n\n"
    "The linear forms of a list (or tuple) of polynomials, or of anything `rewrite`\n"
    "takes, over the moment variables y of the standard form, each rewritten with the\n"
    "relaxation's rules first: a tuple (owner, variable, coefficient) of memoryviews with\n"
    "<polynomials[k]> = sum of coefficient[t] * y[variable[t]] over the t with owner[t] == k.\n\n"
    "Moments are numbered through the moment matrices in ascending index, each matrix's\n"
    "entries (the keys of its as_arrays()) in order. Moment g takes the variable\n"
    "v = g + (complex moments before it), and a complex moment also v + 1:\n"
    "<mu> = y[v] + 1j * y[v + 1]. owner and variable are signed 64-bit integers,\n"
    "coefficient 64-bit floats (real and imaginary parts interleaved in complex-valued\n"
    "relaxations); a polynomial's moment met twice gives two terms.";

constexpr const char* kInconsistentMarking =
    "Canonical monomial inconsistently marked as real and non-real. This is likely an error on our part, so feel "
    "free to open an issue!";

// The canonical moment of `m` in the moment matrix of its index.
template <class F, class C>
Result<typename MomentMatrix<F, C>::Canonical> canonical_of(const SdpRelaxation<F, C>& relaxation,
                                                            const Monomial<F>& m) {
  // The moment_matrix_id carried by the monomial picks the matrix. A missing index is an Error
  // naming both the index and the monomial. Otherwise the matrix's get_canonical, given the
  // relaxation's rewriter, supplies the canonical moment.
  auto it = relaxation.moment_matrices.find(m.moment_matrix_id);
  if (it == relaxation.moment_matrices.end()) {
    return Error{cat("Couldn't find the moment matrix identifier ", m.moment_matrix_id, " associated to the monomial ",
                     m, " in the moment matrices.")};
  }
  return it->second.get_canonical(m, relaxation.rewriter);
}

// Where the moment of `m` is recorded: its moment matrix's index, the entry,
// and whether the moment is the conjugate of that entry's (a complex entry
// found through the adjoint); the error names `m` when it is none.
template <class F, class C>
struct EntryOf {
  // Stored as a byte, so linear_forms_method can use it directly as an index into its 256-element
  // first_moment table.
  std::uint8_t moment_matrix_id;
  typename MomentMatrix<F, C>::Entry entry;
  bool conjugated;
};

template <class F, class C>
Result<EntryOf<F, C>> entry_of(const SdpRelaxation<F, C>& relaxation, const Monomial<F>& m) {
  // When the matrix is absent, canonical_of is called only for its error, since its own lookup
  // fails the same way.
  auto matrix = relaxation.moment_matrices.find(m.moment_matrix_id);
  if (matrix == relaxation.moment_matrices.end()) return canonical_of(relaxation, m).take_error();
  // locate yields an error, an empty optional when the monomial has no entry, or the entry. In the
  // empty case get_canonical is asked again, only so that its error, which names `m`, is the one
  // returned.
  auto located = matrix->second.locate(m, relaxation.rewriter);
  if (!located) return located.take_error();
  if (!*located) return matrix->second.get_canonical(m, relaxation.rewriter).take_error();
  return EntryOf<F, C>{m.moment_matrix_id, (*located)->entry, (*located)->own_moment_in_adjoint_positions()};
}

// A dict from moment-matrix index to `make(value)`, in ascending index order.
template <class Map, class Make>
PyObject* dict_by_index(const Map& map, Make&& make) {
  // Every Ref is stolen, so an early nullptr return drops the partly built dict and its pending
  // key or item. The Python exception set by the failed call is left in place for the caller.
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return nullptr;
  for (const auto& [id, value] : map) {
    Ref key = Ref::steal(PyLong_FromLong(id));
    Ref item = Ref::steal(make(value));
    if (!key || !item || PyDict_SetItem(dict.get(), key.get(), item.get()) < 0) return nullptr;
  }
  return dict.release();
}

// Coefficient c as cr + ci·i; a real coefficient has ci = +0.0.
inline std::pair<double, double> parts(double c) { return {c, 0.0}; }
inline std::pair<double, double> parts(Complex c) { return {c.real(), c.imag()}; }

// A relaxation object holds the finished record; every moment-matrix object
// read from it shares that matrix's storage.
template <class F, class C>
struct RelaxationClass {
  using Value = SdpRelaxation<F, C>;
  // True only for double coefficients; the is_real getter returns it without reading the record.
  static constexpr bool kReal = std::is_same_v<C, double>;

  // A reference into the storage of the Python object `self`, valid only while that object is
  // alive.
  static const Value& record(PyObject* self) { return value_of<Value>(self); }

  // ---- attributes ----------------------------------------------------------

  static PyObject* new_matrix(const MomentMatrix<F, C>& mm) { return wrap(moment_matrix_type<F, C>(), mm); }
  static PyObject* new_polynomials(const std::vector<Polynomial<F, C>>& ps) {
    return list_of(ps, [](const Polynomial<F, C>& p) { return new_object(p); });
  }
  template <class V>
  static PyObject* new_pairs(const std::vector<std::pair<Polynomial<F, C>, V>>& pairs) {
    return list_of(pairs, [](const std::pair<Polynomial<F, C>, V>& pair) -> PyObject* {
      Ref polynomial = Ref::steal(new_object(pair.first));
      Ref value = Ref::steal(to_python(pair.second));
      if (!polynomial || !value) return nullptr;
      return PyTuple_Pack(2, polynomial.get(), value.get());
    });
  }

  static PyObject* is_real(PyObject*, void*) { return PyBool_FromLong(kReal); }
  [[gnu::cold]] static PyObject* objective(PyObject* self, void*) {
    return guard([&] { return new_object(record(self).objective); });
  }
  [[gnu::cold]] static PyObject* equalities(PyObject* self, void*) {
    return guard([&] { return dict_by_index(record(self).equalities, &new_polynomials); });
  }
  [[gnu::cold]] static PyObject* inequalities(PyObject* self, void*) {
    return guard([&] { return dict_by_index(record(self).inequalities, &new_polynomials); });
  }
  [[gnu::cold]] static PyObject* generating_sets(PyObject* self, void*) {
    return guard([&] {
      // Each generating set becomes a list of new monomial objects, in the set's stored order,
      // under its moment-matrix index.
      return dict_by_index(record(self).generating_sets, [](const std::vector<Monomial<F>>& set) {
        return list_of(set, [](const Monomial<F>& m) { return new_object(m); });
      });
    });
  }
  [[gnu::cold]] static PyObject* moment_matrices(PyObject* self, void*) {
    return guard([&] { return dict_by_index(record(self).moment_matrices, &new_matrix); });
  }
  // Localising matrices are grouped per moment-matrix index, so each dict value is a list in the
  // record's order.
  static PyObject* new_matrices(const std::vector<MomentMatrix<F, C>>& matrices) {
    return list_of(matrices, &new_matrix);
  }
  [[gnu::cold]] static PyObject* localising_equalities(PyObject* self, void*) {
    return guard([&] { return dict_by_index(record(self).localising_moment_matrices_equalities, &new_matrices); });
  }
  [[gnu::cold]] static PyObject* localising_inequalities(PyObject* self, void*) {
    return guard([&] { return dict_by_index(record(self).localising_moment_matrices_inequalities, &new_matrices); });
  }
  [[gnu::cold]] static PyObject* moment_equalities(PyObject* self, void*) {
    return guard([&] { return new_pairs(record(self).moment_equalities); });
  }
  [[gnu::cold]] static PyObject* moment_inequalities(PyObject* self, void*) {
    return guard([&] { return new_pairs(record(self).moment_inequalities); });
  }

  // ---- methods -------------------------------------------------------------

  // Operators and monomials come back as monomials, anything else that
  // converts to the class's polynomial type as a polynomial.
  static PyObject* rewrite(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
      static const Signature<1> signature{"rewrite", {{{"mon_or_poly", true}}}};
      std::array<PyObject*, 1> a;
      if (!signature.parse(args, nargs, kwnames, a)) return nullptr;
      const Rewriter<F>& rewriter = record(self).rewriter;
      // A monomial-like argument is tried first, so an operator is rewritten as a monomial, never
      // widened to a polynomial. Only when coerce_monomial yields nothing is the polynomial
      // conversion attempted; its failure returns nullptr with its exception.
      if (auto m = coerce_monomial<F>(a[0])) return new_object(rewriter.rewrite(*m));
      auto p = extract_polynomial<F, C>(a[0]);
      if (!p) return nullptr;
      return new_object(rewriter.rewrite(*p));
    });
  }

  // Each term's moment is looked up under its canonical monomial; a moment
  // met through the adjoint of a complex entry takes the conjugate of the
  // mapped value. The first failing term ends the call.
  [[gnu::cold]] static PyObject* change_variables_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                           PyObject* kwnames) {
    return guard([&]() -> PyObject* {
      static const Signature<2> signature{"change_variables", {{{"polynomial", true}, {"mapping", true}}}};
      std::array<PyObject*, 2> a;
      if (!signature.parse(args, nargs, kwnames, a)) return nullptr;
      // The polynomial must be an instance of this relaxation's own polynomial type, not anything
      // convertible, because its stored value is read in place below.
      if (!arg_instance(a[0], polynomial_type<F, C>(), "polynomial")) return nullptr;
      if (!arg_instance(a[1], &PyDict_Type, "mapping")) return nullptr;
      PyObject* mapping = a[1];
      const Value& relaxation = record(self);
      const auto& p = value_of<Polynomial<F, C>>(a[0]);
      return change_variables(p, AfterFailedTerm::Stop, [&](const Monomial<F>& m) -> Ref {
        auto canonical = canonical_of(relaxation, m);
        if (!canonical) {
          raise_value_error(canonical.error());
          return {};
        }
        Ref key = Ref::steal(new_object(std::move(canonical->monomial)));
        if (!key) return {};
        // The key is a new object for the canonical monomial, not for `m`, so every monomial
        // sharing a moment finds the same mapping entry. `m` is passed along for look_up's own
        // use.
        Ref value = look_up(mapping, key.get(), m);
        // A conjugate is taken only for a complex entry met through its adjoint. For example, a
        // mapped value 1+2j for μ serves μ's adjoint as 1-2j, while real moments keep the value as
        // mapped. The mapped object must provide a Python `conj` method for that case.
        if (!value || !canonical->found_as_adjoint || canonical->real) return value;
        return Ref::steal(PyObject_CallMethod(value.get(), "conj", nullptr));
      });
    });
  }

  // The moments of a polynomial by native ids, so that callers never key
  // them by monomial objects (see distinct_keys.h).
  static PyObject* moment_entries(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
      static const Signature<1> signature{"moment_entries", {{{"polynomial", true}}}};
      std::array<PyObject*, 1> a;
      if (!signature.parse(args, nargs, kwnames, a)) return nullptr;
      auto p = extract_polynomial<F, C>(a[0]);
      if (!p) return nullptr;
      const Value& relaxation = record(self);
      // The polynomial is rewritten with the relaxation's rules before any lookup, so terms are
      // matched in the same reduced form the moment matrices were built from. A rewriting error
      // becomes a ValueError.
      auto rewritten_result = relaxation.rewriter.rewrite(*p);
      if (!rewritten_result) return raise_value_error(rewritten_result.error());
      const Polynomial<F, C>& rewritten = *rewritten_result;
      const std::size_t n = rewritten.terms.size();
      std::vector<long> ids(n), entries(n);
      std::vector<bool> conjugated(n);
      std::vector<C> coefficients(n);
      // All terms are resolved into native vectors before any Python list is made. A failing term
      // therefore raises before any result objects exist, and the four lists always share one
      // length, n.
      for (std::size_t t = 0; t < n; ++t) {
        const auto& [packed, coefficient] = rewritten.terms[t];
        auto at = entry_of(relaxation, packed.decode());
        if (!at) return raise_value_error(at.error());
        ids[t] = at->moment_matrix_id;
        entries[t] = static_cast<long>(at->entry);
        conjugated[t] = at->conjugated;
        coefficients[t] = coefficient;
      }
      Ref id_list = Ref::steal(new_list(n, [&](std::size_t t) { return PyLong_FromLong(ids[t]); }));
      Ref entry_list = Ref::steal(new_list(n, [&](std::size_t t) { return PyLong_FromLong(entries[t]); }));
      Ref conjugated_list = Ref::steal(new_list(n, [&](std::size_t t) { return PyBool_FromLong(conjugated[t]); }));
      Ref coefficient_list = Ref::steal(new_list(n, [&](std::size_t t) { return to_python(coefficients[t]); }));
      // Any list that failed leaves its exception set. The others are dropped by their Refs.
      if (!id_list || !entry_list || !conjugated_list || !coefficient_list) return nullptr;
      return PyTuple_Pack(4, id_list.get(), entry_list.get(), conjugated_list.get(), coefficient_list.get());
    });
  }

  // Moments numbered through the moment matrices in ascending index, each
  // matrix's entries in order.
  static PyObject* linear_forms_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
      static const Signature<1> signature{"linear_forms", {{{"polynomials", true}}}};
      std::array<PyObject*, 1> a;
      if (!signature.parse(args, nargs, kwnames, a)) return nullptr;
      const Value& relaxation = record(self);
      MomentVariables variables;
      // first_moment[id] counts the entries of all matrices with a smaller index, because the map
      // is walked in ascending index. For example, matrix 0 with 3 entries and matrix 2 with 5
      // give first_moment[0] = 0, first_moment[2] = 3 and moments = 8. Slots for absent indices
      // stay 0 and are never read, since entry_of fails first for those monomials.
      std::array<std::size_t, 256> first_moment{};
      std::size_t moments = 0;
      for (const auto& [id, matrix] : relaxation.moment_matrices) {
        first_moment[id] = moments;
        moments += matrix.entry_count();
        // Each matrix's complex-entry pattern is appended in the same order as the numbering
        // above. That is how complex moments are given their extra variable, shifting later
        // variables as kRelaxationLinearFormsDoc describes.
        variables.append(matrix.parts().complex);
      }
      // Global moment numbers are stored as uint32 in MomentAlias. With at most 2**32 - 1 moments,
      // every number from 0 to moments - 1 fits.
      if (moments > std::numeric_limits<std::uint32_t>::max()) {
        PyErr_SetString(PyExc_OverflowError, "linear_forms() numbers at most 2**32 moments");
        return nullptr;
      }
      return linear_forms<F, C>(
          a[0], variables, [&](const Polynomial<F, C>& p) { return relaxation.rewriter.rewrite(p); },
          [&](const Monomial<F>& m) -> Result<MomentAlias> {
            auto at = entry_of(relaxation, m);
            if (!at) return at.take_error();
            // Every moment is its numbered variable times 1 (real 1.0, imaginary 0.0). The
            // conjugated flag tells linear_forms whether the term reads the conjugate of that
            // entry's value.
            return MomentAlias{static_cast<std::uint32_t>(first_moment[at->moment_matrix_id] + at->entry), {1.0, 0.0},
                               at->conjugated};
          });
    });
  }

  [[gnu::cold]] static PyObject* split(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
      static const Signature<1> signature{"split_into_real_and_imaginary_parts", {{{"polynomial", true}}}};
      std::array<PyObject*, 1> a;
      if (!signature.parse(args, nargs, kwnames, a)) return nullptr;
      if (!arg_instance(a[0], polynomial_type<F, C>(), "polynomial")) return nullptr;
      const Value& relaxation = record(self);

      // Re(P) = Σ a·p + b·q and Im(P) = Σ c·p + d·q over canonical moments
      // p + qi; b is absent for a real moment, which has no imaginary entry.
      struct RealPart {
        double a;
        std::optional<double> b;
      };
      struct ImaginaryPart {
        double c, d;
      };
      // Ordered maps keyed by the canonical monomial let terms whose moments share one canonical
      // form accumulate into a single entry. They also fix the order in which keys reach the
      // result dicts.
      std::map<Monomial<F>, RealPart> real;
      std::map<Monomial<F>, ImaginaryPart> imaginary;
      for (const auto& [m, coefficient] : value_of<Polynomial<F, C>>(a[0]).terms) {
        auto canonical = canonical_of(relaxation, m.decode());
        if (!canonical) return raise_value_error(canonical.error());
        const auto [cr, ci] = parts(coefficient);
        // For a real moment p, only cr is added to a, and b stays absent. Such a moment gets no
        // imaginary entry, as kSplitDoc describes.
        if (canonical->real) {
          auto [it, added] = real.try_emplace(canonical->monomial, RealPart{cr, std::nullopt});
          if (!added) it->second.a += cr;
          continue;
        }
        // With s = -1 through the adjoint, else +1: b gets -s·ci, d gets s·cr
        // (exact negations, so signed zeros come out as the sums say).
        const bool adjoint = canonical->found_as_adjoint;
        // For a term c·[m] with c = cr + ci·i and the canonical moment p + qi, the product expands
        // as cr·p - ci·q + i(ci·p + cr·q). Through the adjoint the moment is p - qi, which flips
        // the q terms. For example, c = 2 + 3i found directly gives real (2, -3) and imaginary (3,
        // 2); through the adjoint it gives real (2, 3) and imaginary (3, -2).
        const double b = adjoint ? ci : -ci;
        const double d = adjoint ? -cr : cr;
        auto [r, real_added] = real.try_emplace(canonical->monomial, RealPart{cr, b});
        if (!real_added) {
          // An existing real entry with no b was created as a real moment. Meeting the same
          // canonical monomial here as non-real stops the call with kInconsistentMarking.
          if (!r->second.b) {
            raise_fatal(kInconsistentMarking);
            return nullptr;
          }
          r->second.a += cr;
          *r->second.b += b;
        }
        auto [i, imaginary_added] = imaginary.try_emplace(std::move(canonical->monomial), ImaginaryPart{ci, d});
        if (!imaginary_added) {
          i->second.c += ci;
          i->second.d += d;
        }
      }

      Ref real_dict = Ref::steal(PyDict_New());
      if (!real_dict) return nullptr;
      for (const auto& [mu, part] : real) {
        // Entries whose sums cancel are dropped. For example, [m] - [m] on a real moment leaves a
        // = 0 with b absent, so no key is written. A b equal to -0.0 counts as zero too.
        if (part.a == 0 && !(part.b && *part.b != 0)) continue;
        // A real moment's second number is None. The borrowed reference is released into
        // insert_pair, which takes ownership of both values.
        Ref b = part.b ? Ref::steal(PyFloat_FromDouble(*part.b)) : Ref::borrow(Py_None);
        if (!b || !insert_pair(real_dict.get(), mu, PyFloat_FromDouble(part.a), b.release())) return nullptr;
      }
      Ref imaginary_dict = Ref::steal(PyDict_New());
      if (!imaginary_dict) return nullptr;
      for (const auto& [mu, part] : imaginary) {
        if (part.c == 0 && part.d == 0) continue;
        if (!insert_pair(imaginary_dict.get(), mu, PyFloat_FromDouble(part.c), PyFloat_FromDouble(part.d)))
          return nullptr;
      }
      // With no surviving imaginary entries, the second element becomes None. This happens
      // whenever every imaginary contribution cancelled to zero, or none existed.
      if (PyDict_GET_SIZE(imaginary_dict.get()) == 0) imaginary_dict = Ref::borrow(Py_None);
      return PyTuple_Pack(2, real_dict.get(), imaginary_dict.get());
    });
  }

  // dict[new monomial object for mu] = (first, second); takes both values.
  static bool insert_pair(PyObject* dict, const Monomial<F>& mu, PyObject* first, PyObject* second) {
    // Both values are stolen before any check, so a null `first` still releases `second`, and
    // callers never release either themselves.
    Ref x = Ref::steal(first), y = Ref::steal(second);
    if (!x || !y) return false;
    Ref key = Ref::steal(new_object(mu));
    Ref value = Ref::steal(PyTuple_Pack(2, x.get(), y.get()));
    // Each key is a new monomial object. set_distinct_key inserts it, and a failure at any step
    // returns false with Python's exception set.
    return key && value && set_distinct_key(dict, key.get(), value.get());
  }

  [[gnu::cold]] static PyTypeObject* create() {
    // The builder is configured once, on the first call, and reused for every later build().
    static TypeBuilder type = [] {
      auto b = TypeBuilder::of<Value>(RelaxationNames<F, C>::kName, RelaxationNames<F, C>::kDoc);
      // Unlike the other classes built with TypeBuilder, these can be subclassed from Python. The
      // getters with a null doc get no docstring, and the rewrite and change_variables docstrings
      // hold only the text signature header.
      b.subclassable()
          .getter("is_real", &is_real, nullptr)
          .getter("objective", &objective, nullptr)
          .getter("equalities", &equalities, nullptr)
          .getter("inequalities", &inequalities, nullptr)
          .getter("generating_sets", &generating_sets, kGeneratingSetsDoc)
          .getter("moment_matrices", &moment_matrices, kMomentMatricesDoc)
          .getter("localising_moment_matrices_equalities", &localising_equalities, kLocalisingEqualitiesDoc)
          .getter("localising_moment_matrices_inequalities", &localising_inequalities, kLocalisingInequalitiesDoc)
          .getter("moment_equalities", &moment_equalities, kMomentEqualitiesDoc)
          .getter("moment_inequalities", &moment_inequalities, kMomentInequalitiesDoc)
          .method("rewrite", &rewrite, "rewrite($self, mon_or_poly)\n--\n\n")
          .method("change_variables", &change_variables_method, "change_variables($self, polynomial, mapping)\n--\n\n")
          .method("split_into_real_and_imaginary_parts", &split, kSplitDoc)
          .method("moment_entries", &moment_entries, kMomentEntriesDoc)
          .method("linear_forms", &linear_forms_method, kRelaxationLinearFormsDoc);
      return b;
    }();
    return type.build();
  }
};

}  // namespace

template <class F, class C>
PyTypeObject* create_relaxation_type() {
  // RelaxationClass is in an anonymous namespace, so this is the only way other files get its
  // type.
  return RelaxationClass<F, C>::create();
}

template <class F, class C>
[[gnu::cold]] PyObject* new_relaxation(SdpRelaxation<F, C>&& record) {
  // The record is moved into a new instance of the type that relaxation_type returns for this (F,
  // C).
  return wrap(relaxation_type<F, C>(), std::move(record));
}

// Explicit instantiations of both functions for the four (F, C) pairs. They let the header declare
// the templates without their definitions, and each pair matches a RelaxationNames specialization.
template PyTypeObject* create_relaxation_type<NonCommutative, double>();
template PyTypeObject* create_relaxation_type<NonCommutative, Complex>();
template PyTypeObject* create_relaxation_type<Commutative, double>();
template PyTypeObject* create_relaxation_type<Commutative, Complex>();
template PyObject* new_relaxation(SdpRelaxation<NonCommutative, double>&&);
template PyObject* new_relaxation(SdpRelaxation<NonCommutative, Complex>&&);
template PyObject* new_relaxation(SdpRelaxation<Commutative, double>&&);
template PyObject* new_relaxation(SdpRelaxation<Commutative, Complex>&&);

}  // namespace zerandol::py
