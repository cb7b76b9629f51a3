// generate_noncommutative_variables and generate_commutative_variables.
#include "python/generators.h"

#include <array>

#include "core/commutative.h"
#include "core/noncommutative.h"
#include "python/classes.h"
#include "python/names.h"
#include "python/support/args.h"
#include "python/support/guard.h"
#include "python/support/ref.h"

namespace zerandol::py {

namespace {

template <class F>
[[gnu::cold]] PyObject* generate(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guard([&]() -> PyObject* {
    using N = FlavourNames<F>;
    // Built once on first call. Unless parse says otherwise, slots for optional arguments that
    // were not given stay null, which is why a[2] to a[6] are tested before being read.
    static const Signature<7> signature{N::kGenerator,
                                        {{{"label", true},
                                          {"number", true},
                                          {"moment_matrix_id", false, true},
                                          {"starting_index", false, true},
                                          {N::kSelfAdjointFlag, false, true},
                                          {"projector", false, true},
                                          {"return_identity", false, true}}}};
    std::array<PyObject*, 7> a;
    if (!signature.parse(args, nargs, kwnames, a)) return nullptr;

    // Defaults for omitted arguments: indices 0 and every flag false.
    char32_t label = 0;
    std::uint8_t number = 0, moment_matrix_id = 0, starting_index = 0;
    bool self_adjoint = false, projector = false, return_identity = false;
    if (!arg_char(a[0], "label", label) || !arg_u8(a[1], "number", number)) return nullptr;
    if (a[2] && !arg_u8(a[2], "moment_matrix_id", moment_matrix_id)) return nullptr;
    if (a[3] && !arg_u8(a[3], "starting_index", starting_index)) return nullptr;
    if (a[4] && !arg_bool(a[4], N::kSelfAdjointFlag, self_adjoint)) return nullptr;
    if (a[5] && !arg_bool(a[5], "projector", projector)) return nullptr;
    if (a[6] && !arg_bool(a[6], "return_identity", return_identity)) return nullptr;
    // Indices are 8-bit: refuse a range that would run past 255 rather
    // than hand back fewer variables than asked for.
    if (number > 0 && unsigned{starting_index} + number - 1 > 255) {
      // For example, starting_index 250 with number 10 gives 259 and is refused, while 250 with 6
      // gives exactly 255 and passes. The number > 0 test keeps number 0 away from this check,
      // because 0 - 1 in unsigned arithmetic would wrap.
      PyErr_Format(PyExc_OverflowError,
                   "starting_index + number - 1 = %u exceeds 255, the largest operator index",
                   unsigned{starting_index} + number - 1);
      return nullptr;
    }

    // The list is presized and filled slot by slot. On an early return the Ref drops it, and slots
    // not yet filled are still null.
    Ref list = Ref::steal(PyList_New(number));
    if (!list) return nullptr;
    for (unsigned i = 0; i < number; ++i) {
      // A projector is always passed as self-adjoint too, whatever the self-adjoint flag says.
      const auto op = Operator<F>::make(static_cast<std::uint8_t>(starting_index + i), label, false,
                                        self_adjoint || projector, projector, moment_matrix_id);
      PyObject* item = new_object(op);
      if (item == nullptr) return nullptr;
      // PyList_SET_ITEM steals item's reference, so it needs no release here.
      PyList_SET_ITEM(list.get(), i, item);
    }
    // The result is the list alone, or a (list, identity) pair whose identity monomial carries the
    // same moment_matrix_id.
    if (!return_identity) return list.release();
    Ref identity = Ref::steal(new_object(Monomial<F>::identity(moment_matrix_id)));
    if (!identity) return nullptr;
    // PyTuple_Pack takes its own references, so both Refs still drop theirs on return.
    return PyTuple_Pack(2, list.get(), identity.get());
  });
}

}  // namespace

template <class F>
PyMethodDef generator_method() {
  // The cast goes through void* because the fastcall-with-keywords signature differs from
  // PyCFunction; the flags tell the interpreter how to call it.
  return {FlavourNames<F>::kGenerator, reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(&generate<F>)),
          METH_FASTCALL | METH_KEYWORDS, FlavourNames<F>::kGeneratorDoc};
}

template PyMethodDef generator_method<NonCommutative>();
template PyMethodDef generator_method<Commutative>();

}  // namespace zerandol::py
