// get_block_relaxation and the BlockRelaxation class. The arguments are
// those of get_relaxation (relaxation_arguments.h) with rule values that
// may be numbers, monomials or polynomials, and extra generating
// monomials. One class serves the four variants: it holds the record of
// whichever variant the problem has, and every method visits it.
#include "python/block_relaxations.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "python/change_variables.h"
#include "python/linear_forms.h"
#include "python/moment_matrix_export.h"
#include "python/relaxation_arguments.h"
#include "python/support/guard.h"
#include "python/support/list.h"
#include "python/support/type_builder.h"
#include "relax/block_relaxation.h"

namespace zerandol::py {

namespace {

using namespace relaxation_arguments;

using AnyBlockRelaxation =
    std::variant<BlockRelaxation<NonCommutative, double>, BlockRelaxation<NonCommutative, Complex>,
                 BlockRelaxation<Commutative, double>, BlockRelaxation<Commutative, Complex>>;

// The text before the "--" line is the text signature CPython reads for introspection; help()
// shows only what follows the blank line.
constexpr const char* kGetBlockRelaxationDoc =
    "get_block_relaxation(variables, level, objective, *, substitutions=None, operator_constraints=None, "
    "moment_constraints=None, normalization_constraints=None, substitution_strategy=RewritingStrategy.Greedy, "
    "assume_real=False, extra_monomials=None, correlative_sparsity=False, term_sparsity=None, "
    "term_sparsity_steps=1)\n--\n\n"
    "Build a relaxation as a list of blocks over one set of moments.\n\n"
    "The arguments mean what they mean for get_relaxation, except that a\n"
    "substitution's value may be a number, a monomial or a polynomial\n"
    "(X*Y: 1j*Z, P0*P1: 0, a*a.adjoint(): 1 - a.adjoint()*a), and that\n"
    "extra_monomials (operators or monomials) join the generating set of their\n"
    "moment-matrix index after the level's words: level 1 with the products\n"
    "a*b of two parties' operators is the intermediate level 1+AB.\n\n"
    "Generating sets hold normal forms: each word is rewritten and the\n"
    "distinct monomials of the result join in order of first appearance\n"
    "(coefficients dropped; a word that rewrites to 0 adds nothing).\n"
    "Localising matrices use the level's words only. Complex coefficients in\n"
    "rule values make the relaxation complex; assume_real=True with such rules\n"
    "is a ValueError, as is a rule set under which a moment and its adjoint\n"
    "get values that disagree. With rules whose values are all monomials the\n"
    "relaxation is the same SDP as get_relaxation's.\n\n"
    "correlative_sparsity=True builds one moment block per maximal clique of a\n"
    "chordal extension of the variables' interaction graph (variables that\n"
    "share a term of the objective or an operator constraint are joined), over\n"
    "the words in the clique's variables; each operator constraint's block\n"
    "lives in a clique holding all its variables. term_sparsity=\"block\" or\n"
    "\"chordal\" splits every generating set by the graph that joins g and h\n"
    "when the normal form of g^dagger h lies in the support (the objective's and\n"
    "constraints' monomials and every g^dagger g): into connected components,\n"
    "or into the maximal cliques of a chordal extension. term_sparsity_steps=k\n"
    "iterates k times, each step taking every moment of the previous blocks as\n"
    "its support. Sparse bounds are never better than the dense one.";

constexpr const char* kBlockRelaxationDoc =
    "A relaxation as a list of blocks over one numbered set of moments; made by\n"
    "get_block_relaxation.\n\n"
    "moments lists the canonical moments in ascending moment-matrix index, then\n"
    "ascending monomial order; moment k is moments[k]. Each block is a Block.\n"
    "as_arrays() gives every block entry at once.";

// $self marks the bound argument in the text signature, so the method shows as as_arrays() with no
// parameters.
constexpr const char* kAsArraysBlockDoc =
    "as_arrays($self)\n--\n\n"
    "Every block entry as flat arrays: a tuple (block, row, column, moment,\n"
    "adjoint, coefficient).\n\n"
    "Entry k adds coefficient[k] * <moments[moment[k]]> at (row[k], column[k])\n"
    "of blocks[block[k]], or coefficient[k] * conj(<moments[moment[k]]>) when\n"
    "adjoint[k] is 1. A position may have several entries, or none (it is 0).\n"
    "Entries are ordered by block, moment, adjoint, row and column. block, row,\n"
    "column and moment are unsigned 32-bit, adjoint one byte, coefficient\n"
    "64-bit floats (real and imaginary parts interleaved in complex-valued\n"
    "relaxations). The arrays are memoryviews: numpy.asarray reads them\n"
    "without copying.";

constexpr const char* kMomentExpressionDoc =
    "moment_expression($self, polynomial)\n--\n\n"
    "The rewritten polynomial as moments: a tuple (moment, coefficient,\n"
    "adjoint) of lists, with <polynomial> = sum of coefficient[k] *\n"
    "<moments[moment[k]]> (conjugated where adjoint[k]) over the terms.";

constexpr const char* kBlockLinearFormsDoc =
    "linear_forms($self, polynomials)\n--\n\n"
    "The linear forms of a list (or tuple) of polynomials, or of anything `rewrite`\n"
    "takes, over the moment variables y of the standard form, each rewritten first: a\n"
    "tuple (owner, variable, coefficient) of memoryviews with <polynomials[k]> = sum of\n"
    "coefficient[t] * y[variable[t]] over the t with owner[t] == k.\n\n"
    "Moment k of `moments` takes the variable v = k + (complex moments before it), and\n"
    "a complex moment also v + 1: <moments[k]> = y[v] + 1j * y[v + 1]. owner and\n"
    "variable are signed 64-bit integers, coefficient 64-bit floats (real and\n"
    "imaginary parts interleaved in complex-valued relaxations); a polynomial's moment\n"
    "met twice gives two terms.";

// ---- the class of blocks ----------------------------------------------------

[[gnu::cold]] PyTypeObject* block_type() {
  // The field order here is the order in which new_block fills its seven items; the null pair ends
  // the list.
  static PyStructSequence_Field fields[] = {
      {"kind", "\"moment\" or \"localising\" (both PSD), or \"equality\" (must vanish)"},
      {"moment_matrix_id", "the moment-matrix index of the block"},
      {"generating_set", "the monomials that index its rows and columns"},
      {"size", "its number of rows"},
      {"constraint", "the constraint polynomial of a localising or equality block; None for a moment matrix"},
      {"clique", "the index of its clique in BlockRelaxation.cliques; None without correlative sparsity"},
      {"step", "the term-sparsity step that made it; None without term sparsity"},
      {nullptr, nullptr}};
  // All seven fields are in the visible sequence, so a Block unpacks and indexes like a 7-tuple as
  // well as by name.
  static PyStructSequence_Desc desc = {"zerandol.relaxations.Block", "One block of a BlockRelaxation.", fields, 7};
  // Made on the first call and kept for the process; when creation fails, the Python error is left
  // set, null is returned, and the next call tries again.
  static PyTypeObject* type = nullptr;
  if (type == nullptr) type = PyStructSequence_NewType(&desc);
  return type;
}

// Builds the Python Block for one relaxation block, converting its generating set and constraint
// to Python monomials and polynomials.
template <class F, class C>
[[gnu::cold]] PyObject* new_block(const Block<F, C>& block) {
  // Indexed by the block kind's integer value, so the kinds must be numbered 0, 1, 2 in this
  // order.
  static constexpr const char* kKinds[] = {"moment", "localising", "equality"};
  PyTypeObject* type = block_type();
  if (type == nullptr) return nullptr;
  Ref out = Ref::steal(PyStructSequence_New(type));
  if (!out) return nullptr;
  // Every item is created before any is checked; a null one stands for a failed conversion whose
  // Python error is set. A moment block has no constraint, and clique kNoClique and step 0 become
  // None.
  PyObject* items[7] = {
      PyUnicode_FromString(kKinds[static_cast<int>(block.kind)]), PyLong_FromLong(block.moment_matrix_id),
      new_list(block.generating_set.size(), [&](std::size_t i) { return new_object(block.generating_set[i]); }),
      PyLong_FromSize_t(block.size()),
      block.kind == BlockKind::Moment ? Py_NewRef(Py_None) : new_object(block.constraint),
      block.clique == kNoClique ? Py_NewRef(Py_None) : PyLong_FromUnsignedLong(block.clique),
      block.step == 0 ? Py_NewRef(Py_None) : PyLong_FromUnsignedLong(block.step)};
  bool ok = true;
  // Each item that was made is handed to the sequence even after a failure, since setting an item
  // steals its reference and the sequence releases it; slots left empty stay null.
  for (int i = 0; i < 7; ++i) {
    ok = ok && items[i] != nullptr;
    if (items[i] != nullptr) PyStructSequence_SetItem(out.get(), i, items[i]);
  }
  // On failure, the destructor of out drops the partly filled sequence together with its items.
  return ok ? out.release() : nullptr;
}

// ---- the class of relaxations ------------------------------------------------

PyTypeObject* block_relaxation_type();

// Every getter and method comes through here: std::visit instantiates the lambda once for each of
// the four records, so each instantiation must return a PyObject*, null meaning a Python error is
// set, and the call runs under guard.
template <class Visitor>
PyObject* visit(PyObject* self, Visitor&& visitor) {
  return guard([&]() -> PyObject* { return std::visit(visitor, value_of<AnyBlockRelaxation>(self)); });
}

// Read from the record type so that generic lambdas can name the polynomial class of the record
// they were given.
template <class R>
using FlavourOf = typename R::Flavour;
template <class R>
using CoefficientOf = typename R::Coefficient;

// A list of (polynomial, value) tuples for the moment equalities and inequalities; PyTuple_Pack
// takes its own references, and the Refs drop theirs when each element is done.
template <class P, class V>
[[gnu::cold]] PyObject* new_pairs(const std::vector<std::pair<P, V>>& pairs) {
  return list_of(pairs, [](const std::pair<P, V>& pair) -> PyObject* {
    Ref polynomial = Ref::steal(new_object(pair.first));
    Ref value = Ref::steal(to_python(pair.second));
    if (!polynomial || !value) return nullptr;
    return PyTuple_Pack(2, polynomial.get(), value.get());
  });
}

// Decided by the record's type alone: the real records are those with double coefficients.
PyObject* is_real(PyObject* self, void*) {
  return visit(self, [](const auto& r) {
    return PyBool_FromLong(std::is_same_v<CoefficientOf<std::decay_t<decltype(r)>>, double>);
  });
}
[[gnu::cold]] PyObject* blocks(PyObject* self, void*) {
  return visit(self, [](const auto& r) { return list_of(r.blocks, [](const auto& b) { return new_block(b); }); });
}
[[gnu::cold]] PyObject* cliques(PyObject* self, void*) {
  return visit(self, [](const auto& r) {
    return list_of(r.cliques, [](const auto& clique) {
      return list_of(clique.variables, [](const auto& op) { return new_object(op); });
    });
  });
}
// Item k is r.moment(k), the numbering that as_arrays, moment_expression and linear_forms refer
// to.
[[gnu::cold]] PyObject* moments(PyObject* self, void*) {
  return visit(self, [](const auto& r) {
    return new_list(r.moment_count(), [&](std::size_t k) { return new_object(r.moment(static_cast<std::uint32_t>(k))); });
  });
}
// The stored per-moment bytes become bools.
[[gnu::cold]] PyObject* complex_moments(PyObject* self, void*) {
  return visit(self, [](const auto& r) {
    return list_of(r.complex, [](std::uint8_t complex) { return PyBool_FromLong(complex); });
  });
}
// The factor is held as Complex whatever the record's coefficient type, and is converted from
// that.
[[gnu::cold]] PyObject* conjugate_relations(PyObject* self, void*) {
  return visit(self, [](const auto& r) {
    return list_of(r.conjugate_relations, [](const std::pair<std::uint32_t, Complex>& relation) -> PyObject* {
      Ref moment = Ref::steal(PyLong_FromUnsignedLong(relation.first));
      Ref c = Ref::steal(to_python(relation.second));
      if (!moment || !c) return nullptr;
      return PyTuple_Pack(2, moment.get(), c.get());
    });
  });
}
[[gnu::cold]] PyObject* objective(PyObject* self, void*) {
  return visit(self, [](const auto& r) { return new_object(r.objective); });
}
[[gnu::cold]] PyObject* moment_equalities(PyObject* self, void*) {
  return visit(self, [](const auto& r) { return new_pairs(r.moment_equalities); });
}
[[gnu::cold]] PyObject* moment_inequalities(PyObject* self, void*) {
  return visit(self, [](const auto& r) { return new_pairs(r.moment_inequalities); });
}

PyObject* as_arrays(PyObject* self, PyObject*) {
  return visit(self, [](const auto& r) -> PyObject* {
    // with_entries hands over the six columns; each becomes a memoryview with the struct format I
    // (unsigned 32-bit), B (unsigned byte) or d (double), matching the types the docstring gives.
    return r.with_entries([](const auto& block, const auto& row, const auto& col, const auto& moment,
                             const auto& adjoint, const auto& coefficient) -> PyObject* {
      Ref parts[] = {Ref::steal(typed_view(block, "I")),   Ref::steal(typed_view(row, "I")),
                     Ref::steal(typed_view(col, "I")),     Ref::steal(typed_view(moment, "I")),
                     Ref::steal(typed_view(adjoint, "B")), Ref::steal(typed_view(coefficient, "d"))};
      // A null view leaves its Python error set; the Refs release the views already made.
      for (const Ref& part : parts)
        if (!part) return nullptr;
      return PyTuple_Pack(6, parts[0].get(), parts[1].get(), parts[2].get(), parts[3].get(), parts[4].get(),
                          parts[5].get());
    });
  });
}

// The argument as a rewritten polynomial of the relaxation's class; the
// coercion's TypeError when it is none.
template <class R>
std::optional<Polynomial<FlavourOf<R>, CoefficientOf<R>>> rewritten(const R& r, PyObject* o) {
  auto p = extract_polynomial<FlavourOf<R>, CoefficientOf<R>>(o);
  if (!p) return std::nullopt;
  auto out = r.rewriter.rewrite(*p);
  // A rewrite error becomes a ValueError; either failure leaves the error set and returns nullopt,
  // so callers only need to return null.
  if (!out) {
    raise_value_error(out.error());
    return std::nullopt;
  }
  return std::move(*out);
}

PyObject* rewrite(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // Built once per process, with one required argument, mon_or_poly.
  static const Signature<1> signature{"rewrite", {{{"mon_or_poly", true}}}};
  std::array<PyObject*, 1> a;
  if (!signature.parse(args, nargs, kwnames, a)) return nullptr;
  // The argument is extracted as a polynomial of this record's flavour and coefficient type, then
  // rewritten by the record's rules.
  return visit(self, [&](const auto& r) -> PyObject* {
    auto p = rewritten(r, a[0]);
    return p ? new_object(std::move(*p)) : nullptr;
  });
}

PyObject* moment_expression(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const Signature<1> signature{"moment_expression", {{{"polynomial", true}}}};
  std::array<PyObject*, 1> a;
  if (!signature.parse(args, nargs, kwnames, a)) return nullptr;
  return visit(self, [&](const auto& r) -> PyObject* {
    using C = CoefficientOf<std::decay_t<decltype(r)>>;
    auto p = rewritten(r, a[0]);
    if (!p) return nullptr;
    std::vector<MomentAlias> aliases;
    // Each term's stored monomial is decoded and located among the canonical moments; the first
    // term with no canonical moment ends the call with the locate error as a ValueError, before
    // any list is built.
    for (const auto& [m, c] : p->terms) {
      auto alias = r.locate(m.decode());
      if (!alias) return raise_value_error(alias.error());
      aliases.push_back(*alias);
    }
    // The three lists are parallel, one item per term, in the rewritten polynomial's term order.
    Ref moment = Ref::steal(new_list(aliases.size(), [&](std::size_t k) { return PyLong_FromUnsignedLong(aliases[k].moment); }));
    Ref coefficient = Ref::steal(new_list(aliases.size(), [&](std::size_t k) {
      // The term's coefficient times the alias factor, in the record's coefficient type: a term
      // 2*m whose moment is found with factor -1 gives -2.
      return to_python(times(p->terms[k].second, from_complex<C>(aliases[k].factor)));
    }));
    Ref adjoint = Ref::steal(new_list(aliases.size(), [&](std::size_t k) {
      // Only complex moments report an adjoint: a real moment equals its conjugate, so a
      // conjugated alias of it needs no flag.
      return PyBool_FromLong(aliases[k].conjugated && r.complex[aliases[k].moment]);
    }));
    // Any failed list leaves its error set; PyTuple_Pack takes its own references.
    if (!moment || !coefficient || !adjoint) return nullptr;
    return PyTuple_Pack(3, moment.get(), coefficient.get(), adjoint.get());
  });
}

PyObject* linear_forms_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const Signature<1> signature{"linear_forms", {{{"polynomials", true}}}};
  std::array<PyObject*, 1> a;
  if (!signature.parse(args, nargs, kwnames, a)) return nullptr;
  return visit(self, [&](const auto& r) -> PyObject* {
    using F = FlavourOf<std::decay_t<decltype(r)>>;
    using C = CoefficientOf<std::decay_t<decltype(r)>>;
    // Built from the record's complex flags, so variable numbers follow the moments: one variable
    // for a real moment, two for a complex one.
    MomentVariables variables;
    variables.append(r.complex);
    // Rewriting and locating are passed as callbacks, so linear_forms serves every record type;
    // each polynomial is rewritten before its monomials are located.
    return linear_forms<F, C>(
        a[0], variables, [&](const Polynomial<F, C>& p) { return r.rewriter.rewrite(p); },
        [&](const Monomial<F>& m) { return r.locate(m); });
  });
}

// Each term of the rewritten polynomial takes the mapped value of its
// canonical moment, conjugated where the term is the adjoint of a complex
// moment, times the term's factor against that moment.
[[gnu::cold]] PyObject* change_variables_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const Signature<2> signature{"change_variables", {{{"polynomial", true}, {"mapping", true}}}};
  std::array<PyObject*, 2> a;
  if (!signature.parse(args, nargs, kwnames, a)) return nullptr;
  return visit(self, [&](const auto& r) -> PyObject* {
    using F = FlavourOf<std::decay_t<decltype(r)>>;
    using C = CoefficientOf<std::decay_t<decltype(r)>>;
    // The polynomial must be of this record's class, both flavour and coefficient kind, and the
    // mapping must be a dict.
    if (!arg_instance(a[0], polynomial_type<F, C>(), "polynomial")) return nullptr;
    if (!arg_instance(a[1], &PyDict_Type, "mapping")) return nullptr;
    const auto& given = value_of<Polynomial<F, C>>(a[0]);
    // The zero polynomial is refused before any rewriting.
    if (given.is_zero()) return raise_value_error("Can't replace the Zero polynomial.");
    auto p = r.rewriter.rewrite(given);
    if (!p) return raise_value_error(p.error());
    // The callback returns an empty Ref, with the Python error set, for a term it cannot map.
    return change_variables(*p, AfterFailedTerm::Stop, [&](const Monomial<F>& m) -> Ref {
      auto alias = r.locate(m);
      if (!alias) {
        raise_value_error(alias.error());
        return {};
      }
      // The mapping is keyed by the canonical moment's monomial, not by the term's own, so terms
      // that alias one moment share a mapped value.
      Ref key = Ref::steal(new_object(r.moment(alias->moment)));
      if (!key) return {};
      Ref value = look_up(a[1], key.get(), m);
      // A term that is the adjoint of a complex moment takes the conjugate, through the value's
      // conj method.
      if (value && alias->conjugated && r.complex[alias->moment])
        value = Ref::steal(PyObject_CallMethod(value.get(), "conj", nullptr));
      // A factor of exactly 1 returns the mapped object itself, unmultiplied.
      if (!value || alias->factor == Complex{1.0, 0.0}) return value;
      // Otherwise the factor, in the record's coefficient type, multiplies the value through
      // Python's number protocol: a mapped value 3 with factor -1 gives -3.
      Ref factor = Ref::steal(to_python(from_complex<C>(alias->factor)));
      if (!factor) return {};
      return Ref::steal(PyNumber_Multiply(value.get(), factor.get()));
    });
  });
}

[[gnu::cold]] PyTypeObject* create_block_relaxation_type() {
  // Assembled once, the first time the type is asked for; its instances hold an
  // AnyBlockRelaxation.
  static TypeBuilder type = [] {
    auto b = TypeBuilder::of<AnyBlockRelaxation>("zerandol.relaxations.BlockRelaxation", kBlockRelaxationDoc);
    b.getter("is_real", &is_real, "True unless the problem or its rules have complex coefficients.")
        .getter("blocks", &blocks, "The blocks: moment matrices, then localising, then equality blocks.")
        .getter("cliques", &cliques,
                "The variable cliques of correlative sparsity, as lists of operators; Block.clique indexes it. "
                "Empty without correlative sparsity.")
        .getter("moments", &moments, "The canonical moments, ascending by moment-matrix index, then monomial.")
        .getter("complex_moments", &complex_moments,
                "Per moment: True when it is complex (it differs from its adjoint in a complex-valued relaxation).")
        .getter("conjugate_relations", &conjugate_relations,
                "(k, c) pairs: <moments[k]> = c * conj(<moments[k]>), for a moment whose adjoint rewrites to c "
                "times itself (c = 0 when it rewrites to 0).")
        .getter("objective", &objective, "The objective, rewritten.")
        .getter("moment_equalities", &moment_equalities,
                "Moment equalities as (polynomial, value) pairs, normalisations included.")
        .getter("moment_inequalities", &moment_inequalities, "Moment inequalities as (polynomial, value) pairs.")
        .method("as_arrays", reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(&as_arrays)), METH_NOARGS,
                kAsArraysBlockDoc)
        .method("rewrite", &rewrite, "rewrite($self, mon_or_poly)\n--\n\nThe argument rewritten, as a polynomial.")
        .method("moment_expression", &moment_expression, kMomentExpressionDoc)
        .method("linear_forms", &linear_forms_method, kBlockLinearFormsDoc)
        .method("change_variables", &change_variables_method,
                "change_variables($self, polynomial, mapping)\n--\n\nThe polynomial's value with each canonical "
                "moment replaced by mapping[moment].");
    return b;
  }();
  return type.build();
}

PyTypeObject* block_relaxation_type() {
  // Cached after a successful build; a null result leaves the cache empty, so the next call asks
  // again.
  static PyTypeObject* type = nullptr;
  if (type == nullptr) type = create_block_relaxation_type();
  return type;
}

// ---- get_block_relaxation ----------------------------------------------------

// Whether a rule value makes the problem complex, judged by class.
[[gnu::cold]] bool value_is_complex(PyObject* o) {
  // Complex polynomial classes count as complex whatever their coefficients, and real polynomials,
  // operators and monomials never do. Any other object is complex only when it converts to a
  // complex number but not to a real one, so 2.0 is real and 1j complex.
  if (is_polynomial<NonCommutative, Complex>(o) || is_polynomial<Commutative, Complex>(o)) return true;
  if (is_polynomial<NonCommutative, double>(o) || is_polynomial<Commutative, double>(o) ||
      is_operator<NonCommutative>(o) || is_operator<Commutative>(o) || is_monomial<NonCommutative>(o) ||
      is_monomial<Commutative>(o))
    return false;
  return !as_real(o) && as_complex(o);
}

// The rule at `i`, named in a message.
std::optional<std::string> rule_text(Py_ssize_t i, PyObject* key, PyObject* value) {
  // Both reprs are made before either is read; a failed repr or UTF-8 conversion returns nullopt
  // with the Python error set.
  Ref k = Ref::steal(PyObject_Repr(key)), v = Ref::steal(PyObject_Repr(value));
  if (!k || !v) return std::nullopt;
  const char* kt = PyUnicode_AsUTF8(k.get());
  const char* vt = kt ? PyUnicode_AsUTF8(v.get()) : nullptr;
  if (!vt) return std::nullopt;
  return cat("substitution at index ", i, " (", std::string_view(kt), " -> ", std::string_view(vt), ")");
}

template <class F, class C>
[[gnu::cold]] bool scaled_substitutions(const Call& call, ScaledSubstitutionMap<F>& out) {
  note(log::Level::Debug, "Converting substitutions.");
  // No substitutions leave the map empty.
  if (call.substitutions == nullptr) return true;
  PyObject *k, *v;
  Py_ssize_t position = 0;
  // PyDict_Next walks the rules in insertion order; i counts them for messages, separately from
  // the opaque position.
  for (Py_ssize_t i = 0; PyDict_Next(call.substitutions, &position, &k, &v); ++i) {
    const Ref key_ref = Ref::borrow(k), value_ref = Ref::borrow(v);
    // Raises a ValueError naming the rule and the reason; when naming the rule fails, that
    // failure's error stays set instead. It returns false either way, for the caller to return.
    auto fail = [&](const char* what) {
      if (auto rule = rule_text(i, k, v)) raise_value_error("Couldn't convert the " + *rule + ": " + what);
      return false;
    };
    // assume_real is checked on the raw value first, so a complex value is refused even when
    // everything else would convert.
    if (call.assume_real && value_is_complex(v))
      return fail("its value has complex coefficients, which assume_real=True excludes.");
    std::optional<Monomial<F>> key = coerce_monomial<F>(k);
    if (!key) return fail("its pattern must be an operator or monomial of the variables' flavour.");
    std::vector<ScaledWord<F>> value;
    // An operator or monomial value is tried first and becomes one word with factor 1; anything
    // else must convert to a polynomial of the variables' flavour.
    if (auto m = coerce_monomial<F>(v)) {
      value.push_back({Complex{1.0, 0.0}, std::move(*m)});
    } else if (auto p = coerce_polynomial<F, C>(v)) {
      // Zero coefficients are dropped and each kept one is promoted to Complex, so a value that is
      // zero leaves an empty list.
      for (const auto& [stored, c] : p->terms)
        if (!is_zero(c)) value.push_back({promote(c), stored.decode()});
    } else {
      return fail("its value must be a number, operator, monomial or polynomial of the variables' flavour.");
    }
    // A number stays in the pattern's moment matrix.
    for (ScaledWord<F>& term : value)
      if (term.word.is_identity()) term.word.moment_matrix_id = key->moment_matrix_id;
    // When two keys convert to the same monomial, the later rule stays in force.
    out.insert_or_assign(std::move(*key), std::move(value));
  }
  return true;
}

template <class F>
[[gnu::cold]] bool extra_monomials(const Call& call, std::vector<Monomial<F>>& out) {
  // The first item that does not convert ends the call with a ValueError giving its index; the
  // items before it stay in out.
  for (Py_ssize_t i = 0; i < length(call.extra_monomials); ++i) {
    PyObject* o = PyList_GET_ITEM(call.extra_monomials, i);
    const Ref held = Ref::borrow(o);
    auto m = coerce_monomial<F>(o);
    if (!m) {
      raise_value_error(cat("Couldn't convert the extra monomial at index ", i,
                            " to an operator or monomial of the variables' flavour."));
      return false;
    }
    out.push_back(std::move(*m));
  }
  return true;
}

template <class F, class C>
[[gnu::cold]] PyObject* build(const Call& call, const Sparsity& sparsity, std::vector<Operator<F>>&& operators) {
  // Conversion runs in this order: substitutions, then the remaining arguments through Conversion,
  // then the extra monomials. The first failure returns null with its error set.
  BlockProblem<F, C> problem;
  problem.sparsity = sparsity;
  if (!scaled_substitutions<F, C>(call, problem.substitutions)) return nullptr;
  Conversion<F, C> conversion(call, std::move(operators));
  if (!conversion.rest() || !extra_monomials(call, problem.extra_monomials)) return nullptr;
  // The converted base problem is moved in only after every part has converted.
  problem.base = std::move(conversion.problem());
  note(log::Level::Info, "Setting relaxation.");
  BlockRelaxation<F, C> record(call.strategy);
  // A failed build returns its message as a ValueError.
  if (Status built = record.build(std::move(problem)); !built) return raise_value_error(built.error());
  // The record is moved into a new BlockRelaxation instance as the variant alternative of its
  // flavour and coefficient type.
  return wrap_emplace<AnyBlockRelaxation>(block_relaxation_type(), std::in_place_type<BlockRelaxation<F, C>>,
                                          std::move(record));
}

template <class F>
[[gnu::cold]] PyObject* relax(const Call& call, const Sparsity& sparsity, bool complex, std::vector<Operator<F>>&& operators) {
  // complex picks the coefficient type, and with the flavour that selects one of the four records.
  if (complex) return build<F, Complex>(call, sparsity, std::move(operators));
  return build<F, double>(call, sparsity, std::move(operators));
}

// Evaluated at compile time. The first ten entries come from the shared parameter table, so index
// 9 is extra_monomials, and the last three are the sparsity options.
constexpr std::array<Param, 13> kBlockParameters = [] {
  std::array<Param, 13> out{};
  for (std::size_t i = 0; i < 10; ++i) out[i] = kParameters[i];
  out[10] = {"correlative_sparsity", false, true};
  out[11] = {"term_sparsity", false, true};
  out[12] = {"term_sparsity_steps", false, true};
  return out;
}();

// correlative_sparsity, term_sparsity and term_sparsity_steps.
[[gnu::cold]] bool parse_sparsity(PyObject* correlative, PyObject* term, PyObject* steps, Sparsity& out) {
  // A null argument was not given and leaves the default in place.
  if (correlative != nullptr) {
    // Only a real bool is accepted, not 0 or 1.
    if (!PyBool_Check(correlative)) return wrong_type("get_block_relaxation", "correlative_sparsity", "bool", correlative);
    out.correlative = correlative == Py_True;
  }
  // None, like an absent argument, leaves term sparsity at its default.
  if (term != nullptr && term != Py_None) {
    if (!PyUnicode_Check(term)) return wrong_type("get_block_relaxation", "term_sparsity", "str or None", term);
    const char* text = PyUnicode_AsUTF8(term);
    if (text == nullptr) return false;
    const std::string_view name(text);
    // "block" selects connected components, and "chordal" the cliques of a chordal extension.
    if (name == "block") out.term = TermSparsity::Components;
    else if (name == "chordal") out.term = TermSparsity::Chordal;
    else {
      PyErr_Format(PyExc_ValueError, "term_sparsity must be None, \"block\" or \"chordal\", not %R", term);
      return false;
    }
  }
  if (steps != nullptr) {
    // bool is a subclass of int, so True and False are refused explicitly.
    if (!PyLong_Check(steps) || PyBool_Check(steps))
      return wrong_type("get_block_relaxation", "term_sparsity_steps", "int", steps);
    const long k = PyLong_AsLong(steps);
    // An overflowing integer is cleared and falls through to the range error, so 10**30 gets the
    // same ValueError as 0; any other error propagates.
    if (k == -1 && PyErr_Occurred()) {
      if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return false;
      PyErr_Clear();
    } else if (k >= 1 && k <= 1000) {
      out.steps = static_cast<unsigned>(k);
      return true;
    }
    PyErr_SetString(PyExc_ValueError, "term_sparsity_steps must be an integer from 1 to 1000");
    return false;
  }
  return true;
}

[[gnu::cold]] PyObject* get_block_relaxation(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guard([&]() -> PyObject* {
    static const Signature<13> signature{"get_block_relaxation", kBlockParameters};
    Call call;
    std::array<PyObject*, 13> a;
    // parse fills call from the shared parameters and leaves every argument in a.
    if (!parse(signature, args, nargs, kwnames, call, a)) return nullptr;
    // When given, extra_monomials must be a list.
    if (!optional_arg(call.function, a[9], "extra_monomials", "list", &is_list, call.extra_monomials)) return nullptr;
    Sparsity sparsity;
    if (!parse_sparsity(a[10], a[11], a[12], sparsity)) return nullptr;

    bool complex = false;
    // With assume_real the relaxation is real without inspection; complex rule values are refused
    // later, when the substitutions convert.
    if (!call.assume_real) {
      std::optional<bool> inferred = is_complex_problem(call);
      if (!inferred) return nullptr;
      complex = *inferred;
      PyObject *k, *v;
      Py_ssize_t position = 0;
      // Otherwise the problem's own arguments are checked first, then each rule value until one of
      // them is complex.
      while (!complex && call.substitutions != nullptr && PyDict_Next(call.substitutions, &position, &k, &v))
        complex = value_is_complex(v);
    }

    // by_flavour hands over the converted operators of the variables' flavour, which together with
    // complex picks one of the four builds.
    return by_flavour(call, [&](auto&& operators) { return relax(call, sparsity, complex, std::move(operators)); });
  });
}

}  // namespace

bool add_block_relaxations(PyObject* module, const char* public_module) {
  // Static because the function object keeps a pointer to its definition for as long as it lives.
  static PyMethodDef def = {"get_block_relaxation",
                            reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(&get_block_relaxation)),
                            METH_FASTCALL | METH_KEYWORDS, kGetBlockRelaxationDoc};
  // Passed as the function's module, so the function reports the public module name.
  Ref module_name = Ref::steal(PyUnicode_FromString(public_module));
  if (!module_name) return false;
  Ref function = Ref::steal(PyCFunction_NewEx(&def, nullptr, module_name.get()));
  PyObject* relaxation = reinterpret_cast<PyObject*>(block_relaxation_type());
  PyObject* block = reinterpret_cast<PyObject*>(block_type());
  // The chain stops at the first failure with the Python error set; adding does not steal
  // references, so the module takes its own and the Refs here drop theirs.
  return function && relaxation && block && PyModule_AddObjectRef(module, "get_block_relaxation", function.get()) == 0 &&
         PyModule_AddObjectRef(module, "BlockRelaxation", relaxation) == 0 &&
         PyModule_AddObjectRef(module, "Block", block) == 0;
}

}  // namespace zerandol::py
