// The module tree: eleven modules, each registered in sys.modules under its
// dotted key, and their initialisation entry points.
#include <array>
#include <cstring>

#include "core/commutative.h"
#include "core/noncommutative.h"
#include "python/block_relaxations.h"
#include "python/classes.h"
#include "python/generators.h"
#include "python/get_relaxation.h"
#include "python/log_bridge.h"
#include "python/support/guard.h"
#include "python/support/pending_error.h"
#include "python/support/ref.h"

namespace zerandol::py {

namespace {

// Adds `value` under `name` and appends the name to __all__.
bool add(PyObject* module, const char* name, PyObject* value) {
  if (value == nullptr) return false;
  if (PyModule_AddObjectRef(module, name, value) < 0) return false;
  PyObject* all = PyObject_GetAttrString(module, "__all__");
  if (all == nullptr) {
    PyErr_Clear();
    all = PyList_New(0);
    if (all == nullptr || PyModule_AddObjectRef(module, "__all__", all) < 0) {
      Py_XDECREF(all);
      return false;
    }
  }
  Ref all_ref = Ref::steal(all);
  Ref text = Ref::steal(PyUnicode_FromString(name));
  return text && PyList_Append(all, text.get()) == 0;
}

bool add_type(PyObject* module, PyTypeObject* type) {
  if (type == nullptr) return false;
  const char* dot = std::strrchr(type->tp_name, '.');
  return add(module, dot != nullptr ? dot + 1 : type->tp_name, reinterpret_cast<PyObject*>(type));
}

bool add_function(PyObject* module, PyMethodDef* def, const char* public_module) {
  Ref module_name = Ref::steal(PyUnicode_FromString(public_module));
  if (!module_name) return false;
  Ref function = Ref::steal(PyCFunction_NewEx(def, nullptr, module_name.get()));
  return function && add(module, def->ml_name, function.get());
}

Ref sys_modules() {
  Ref sys = Ref::steal(PyImport_ImportModule("sys"));
  if (!sys) return {};
  Ref modules = Ref::steal(PyObject_GetAttrString(sys.get(), "modules"));
  if (modules && !PyDict_Check(modules.get())) {
    PyErr_SetString(PyExc_TypeError, "sys.modules is not a dict");
    return {};
  }
  return modules;
}

bool store(const char* key, PyObject* module) {
  Ref modules = sys_modules();
  return modules && PyDict_SetItemString(modules.get(), key, module) == 0;
}

// A submodule: how to build it (or get it again) and its sys.modules key.
struct Submodule {
  PyObject* (*build)();
  const char* key;
};

// Builds a submodule or gets it again; a failure to build one is fatal.
Ref build_submodule(const Submodule& sub) {
  Ref child = Ref::steal(sub.build());
  if (child) return child;
  PendingError cause = PendingError::fetch();
  raise_fatal("failed to wrap pymodule");
  if (cause) {
    PendingError fatal = PendingError::fetch();
    PyException_SetCause(fatal.value(), Py_NewRef(cause.value()));  // steals the new reference
    fatal.restore();
  }
  return {};
}

// Adds each submodule under its __name__ and stores it under its key.
template <std::size_t N>
bool add_submodules(PyObject* parent, const std::array<Submodule, N>& subs) {
  for (const Submodule& sub : subs) {
    Ref child = build_submodule(sub);
    if (!child) return false;
    // A module built on its own earlier may have had its __name__ changed since.
    const char* name = PyModule_GetName(child.get());
    if (name == nullptr || !add(parent, name, child.get()) || !store(sub.key, child.get())) return false;
  }
  return true;
}

// Stores the keys of a module built earlier again (getting each submodule
// again stores the keys below it): tools such as autoreloaders delete every
// key of a package from sys.modules and import it anew, and the interpreter
// then calls the entry point again.
template <std::size_t N>
bool store_submodules_again(const std::array<Submodule, N>& subs) {
  for (const Submodule& sub : subs) {
    Ref child = build_submodule(sub);
    if (!child || !store(sub.key, child.get())) return false;
  }
  return true;
}

// m_size 0 rather than -1: the interpreter then calls the entry point again
// in a new interpreter (instead of copying the module's dict), so that a
// second interpreter is refused, and on a re-import in the same one.
#define ZERANDOL_MODULE_DEF(var, name, doc) \
  PyModuleDef var = {PyModuleDef_HEAD_INIT, name, doc, 0, nullptr, nullptr, nullptr, nullptr, nullptr}

ZERANDOL_MODULE_DEF(accelerate_def, "_accelerate", "A Python module implemented natively (zerandol's core).");
ZERANDOL_MODULE_DEF(polynomials_def, "polynomials", "");
ZERANDOL_MODULE_DEF(relaxations_def, "relaxations", "");
ZERANDOL_MODULE_DEF(commutative_def, "commutative_polynomials", "");
ZERANDOL_MODULE_DEF(noncommutative_def, "noncommutative_polynomials", "");
ZERANDOL_MODULE_DEF(c_operators_def, "_commutative_operators", "");
ZERANDOL_MODULE_DEF(c_monomials_def, "_commutative_monomials", "");
ZERANDOL_MODULE_DEF(c_polynomials_def, "_commutative_polynomials", "");
ZERANDOL_MODULE_DEF(nc_operators_def, "_noncommutative_operators", "");
ZERANDOL_MODULE_DEF(nc_monomials_def, "_noncommutative_monomials", "");
ZERANDOL_MODULE_DEF(nc_polynomials_def, "_noncommutative_polynomials", "");

// Each module is built once per process: `Fill` adds its own members, then
// its submodules follow. Later calls return the same module.
template <PyModuleDef* Def, bool (*Fill)(PyObject*), const auto& Submodules>
[[gnu::cold]] PyObject* build() {
  static PyObject* instance = nullptr;
  if (instance != nullptr) return store_submodules_again(Submodules) ? Py_NewRef(instance) : nullptr;
  Ref module = Ref::steal(PyModule_Create(Def));
  if (!module || !Fill(module.get()) || !add_submodules(module.get(), Submodules)) return nullptr;
  instance = Py_NewRef(module.get());
  return module.release();
}

constexpr std::array<Submodule, 0> kLeaf{};

constexpr const char* kNonCommutativeModule = "zerandol.polynomials.noncommutative_polynomials";
constexpr const char* kCommutativeModule = "zerandol.polynomials.commutative_polynomials";

bool fill_nc_operators(PyObject* m) {
  static PyMethodDef generator = generator_method<NonCommutative>();
  return add_type(m, operator_type<NonCommutative>()) && add_function(m, &generator, kNonCommutativeModule);
}
bool fill_nc_monomials(PyObject* m) { return add_type(m, monomial_type<NonCommutative>()); }
bool fill_nc_polynomials(PyObject* m) {
  return add_type(m, polynomial_type<NonCommutative, double>()) &&
         add_type(m, polynomial_type<NonCommutative, Complex>());
}
bool fill_c_operators(PyObject* m) {
  static PyMethodDef generator = generator_method<Commutative>();
  return add_type(m, operator_type<Commutative>()) && add_function(m, &generator, kCommutativeModule);
}
bool fill_c_monomials(PyObject* m) { return add_type(m, monomial_type<Commutative>()); }
bool fill_c_polynomials(PyObject* m) {
  return add_type(m, polynomial_type<Commutative, double>()) && add_type(m, polynomial_type<Commutative, Complex>());
}

// Checks sys.modules before the leaves are stored in it.
bool check_sys_modules(PyObject*) { return static_cast<bool>(sys_modules()); }
bool fill_polynomials(PyObject* m) { return add_type(m, rewriting_strategy_type()); }

constexpr std::array kCommutativeSubmodules{
    Submodule{&build<&c_operators_def, fill_c_operators, kLeaf>,
              "zerandol._accelerate.polynomials.commutative_polynomials._operators"},
    Submodule{&build<&c_monomials_def, fill_c_monomials, kLeaf>,
              "zerandol._accelerate.polynomials.commutative_polynomials._monomials"},
    Submodule{&build<&c_polynomials_def, fill_c_polynomials, kLeaf>,
              "zerandol._accelerate.polynomials.commutative_polynomials._polynomials"},
};
constexpr std::array kNonCommutativeSubmodules{
    Submodule{&build<&nc_operators_def, fill_nc_operators, kLeaf>,
              "zerandol._accelerate.polynomials.noncommutative_polynomials._operators"},
    Submodule{&build<&nc_monomials_def, fill_nc_monomials, kLeaf>,
              "zerandol._accelerate.polynomials.noncommutative_polynomials._monomials"},
    Submodule{&build<&nc_polynomials_def, fill_nc_polynomials, kLeaf>,
              "zerandol._accelerate.polynomials.noncommutative_polynomials._polynomials"},
};
constexpr std::array kPolynomialsSubmodules{
    Submodule{&build<&commutative_def, check_sys_modules, kCommutativeSubmodules>,
              "zerandol._accelerate.polynomials.commutative_polynomials"},
    Submodule{&build<&noncommutative_def, check_sys_modules, kNonCommutativeSubmodules>,
              "zerandol._accelerate.polynomials.noncommutative_polynomials"},
};

// Each family in the order (commutative, real), (commutative, complex),
// (noncommutative, real), (noncommutative, complex).
template <template <class, class> class Family>
bool add_family(PyObject* m) {
  return add_type(m, Family<Commutative, double>::get()) && add_type(m, Family<Commutative, Complex>::get()) &&
         add_type(m, Family<NonCommutative, double>::get()) && add_type(m, Family<NonCommutative, Complex>::get());
}
template <class F, class C>
struct Constraints {
  static PyTypeObject* get() { return constraint_type<F, C>(); }
};
template <class F, class C>
struct MomentMatrices {
  static PyTypeObject* get() { return moment_matrix_type<F, C>(); }
};
template <class F, class C>
struct Relaxations {
  static PyTypeObject* get() { return relaxation_type<F, C>(); }
};

constexpr const char* kRelaxationsModule = "zerandol.relaxations";

bool fill_relaxations(PyObject* m) {
  static PyMethodDef get_relaxation = get_relaxation_method();
  return add_family<Constraints>(m) && add_family<MomentMatrices>(m) && add_family<Relaxations>(m) &&
         add_function(m, &get_relaxation, kRelaxationsModule) && add_block_relaxations(m, kRelaxationsModule);
}

constexpr std::array kAccelerateSubmodules{
    Submodule{&build<&polynomials_def, fill_polynomials, kPolynomialsSubmodules>, "zerandol._accelerate.polynomials"},
    Submodule{&build<&relaxations_def, fill_relaxations, kLeaf>, "zerandol._accelerate.relaxations"},
};

bool fill_accelerate(PyObject* m) {
  if (!install_log_bridge()) return false;
  install_interrupt_poll();
  return PyModule_AddObjectRef(m, "FatalInternalError", fatal_error_type()) == 0;
}

// The module keeps process-wide state (types, log bridge): one interpreter only.
bool first_interpreter() {
  static PyInterpreterState* owner = nullptr;
  PyInterpreterState* current = PyInterpreterState_Get();
  if (owner == nullptr) owner = current;
  if (owner == current) return true;
  PyErr_SetString(PyExc_ImportError,
                  "zerandol._accelerate can be initialised in only one interpreter per process");
  return false;
}

template <PyModuleDef* Def, bool (*Fill)(PyObject*), const auto& Submodules>
[[gnu::cold]] PyObject* entry() {
  return guard([]() -> PyObject* { return first_interpreter() ? build<Def, Fill, Submodules>() : nullptr; });
}

}  // namespace

}  // namespace zerandol::py

using namespace zerandol::py;

#define ZERANDOL_ENTRY(name, def, fill, submodules) \
  PyMODINIT_FUNC PyInit_##name() { return entry<&def, fill, submodules>(); }

ZERANDOL_ENTRY(_accelerate, accelerate_def, fill_accelerate, kAccelerateSubmodules)
ZERANDOL_ENTRY(polynomials, polynomials_def, fill_polynomials, kPolynomialsSubmodules)
ZERANDOL_ENTRY(relaxations, relaxations_def, fill_relaxations, kLeaf)
ZERANDOL_ENTRY(commutative_polynomials, commutative_def, check_sys_modules, kCommutativeSubmodules)
ZERANDOL_ENTRY(noncommutative_polynomials, noncommutative_def, check_sys_modules, kNonCommutativeSubmodules)
ZERANDOL_ENTRY(_commutative_operators, c_operators_def, fill_c_operators, kLeaf)
ZERANDOL_ENTRY(_commutative_monomials, c_monomials_def, fill_c_monomials, kLeaf)
ZERANDOL_ENTRY(_commutative_polynomials, c_polynomials_def, fill_c_polynomials, kLeaf)
ZERANDOL_ENTRY(_noncommutative_operators, nc_operators_def, fill_nc_operators, kLeaf)
ZERANDOL_ENTRY(_noncommutative_monomials, nc_monomials_def, fill_nc_monomials, kLeaf)
ZERANDOL_ENTRY(_noncommutative_polynomials, nc_polynomials_def, fill_nc_polynomials, kLeaf)
