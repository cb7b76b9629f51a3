// get_relaxation: reads the variant of a problem (flavour x coefficient
// kind) off the Python types of its pieces, converts the pieces into the
// builder's arguments, builds the relaxation and wraps it.
#include "python/get_relaxation.h"

#include <optional>
#include <utility>
#include <vector>

#include "python/get_relaxation_doc.h"
#include "python/relaxation_arguments.h"
#include "python/relaxations.h"
#include "python/support/guard.h"

namespace zerandol::py {

namespace {

using namespace relaxation_arguments;

template <class F, class C>
[[gnu::cold]] PyObject* build(const Call& call, std::vector<Operator<F>>&& operators) {
  Conversion<F, C> conversion(call, std::move(operators));
  // Substitutions are converted before the rest; either step failing returns null straight away.
  if (!conversion.substitutions() || !conversion.rest()) return nullptr;
  note(log::Level::Info, "Setting relaxation.");
  Result<SdpRelaxation<F, C>> built = build_relaxation(std::move(conversion.problem()));
  // A failed build becomes a Python ValueError carrying the builder's message.
  if (!built) return raise_value_error(built.error());
  return new_relaxation(std::move(*built));
}

template <class F>
[[gnu::cold]] PyObject* relax(const Call& call, bool complex, std::vector<Operator<F>>&& operators) {
  // Picks the coefficient type at runtime from the inferred flag, so both the double and the
  // Complex build exist for every flavour.
  if (complex) return build<F, Complex>(call, std::move(operators));
  return build<F, double>(call, std::move(operators));
}

[[gnu::cold]] PyObject* get_relaxation(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guard([&]() -> PyObject* {
    static const Signature<9> signature{"get_relaxation", parameters<9>()};
    Call call;
    std::array<PyObject*, 9> a;
    if (!parse(signature, args, nargs, kwnames, call, a)) return nullptr;

    bool complex = false;
    // With assume_real the inference pass is skipped and real coefficients are used. Otherwise an
    // empty answer means inference raised.
    if (!call.assume_real) {
      std::optional<bool> inferred = is_complex_problem(call);
      if (!inferred) return nullptr;
      complex = *inferred;
    }

    // by_flavour settles the operator flavour and hands the typed operator list on to relax.
    return by_flavour(call, [&](auto&& operators) { return relax(call, complex, std::move(operators)); });
  });
}

}  // namespace

PyMethodDef get_relaxation_method() {
  return {"get_relaxation", reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(&get_relaxation)),
          METH_FASTCALL | METH_KEYWORDS, kGetRelaxationDoc};
}

}  // namespace zerandol::py
