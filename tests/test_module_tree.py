"""The native module tree: names, sys.modules keys, __all__, docstrings and class flags."""

import ctypes
import importlib
import inspect
import os
import sys
import textwrap

import pytest
from helpers import run_fresh

import zerandol
import zerandol._accelerate

ACC = zerandol._accelerate
NC_MODULE = "zerandol.polynomials.noncommutative_polynomials"
C_MODULE = "zerandol.polynomials.commutative_polynomials"
REL_MODULE = "zerandol.relaxations"

CONSTRAINTS = [
    "RealCoefficientsCommutativeConstraint",
    "ComplexCoefficientsCommutativeConstraint",
    "RealCoefficientsNonCommutativeConstraint",
    "ComplexCoefficientsNonCommutativeConstraint",
]
MOMENT_MATRICES = [
    "RealValuedCommutativeMomentMatrix",
    "ComplexValuedCommutativeMomentMatrix",
    "RealValuedNonCommutativeMomentMatrix",
    "ComplexValuedNonCommutativeMomentMatrix",
]
RELAXATIONS = [
    "RealValuedCommutativeSdpRelaxation",
    "ComplexValuedCommutativeSdpRelaxation",
    "RealValuedNonCommutativeSdpRelaxation",
    "ComplexValuedNonCommutativeSdpRelaxation",
]


def resolve(path):
    obj = ACC
    for part in path.split(".") if path else []:
        obj = getattr(obj, part)
    return obj


# (attribute path below _accelerate, short __name__, sys.modules key,
#  __all__ in registration order)
MODULES = [
    ("polynomials", "polynomials", "zerandol._accelerate.polynomials",
     ["RewritingStrategy", "commutative_polynomials", "noncommutative_polynomials"]),
    ("relaxations", "relaxations", "zerandol._accelerate.relaxations",
     [*CONSTRAINTS, *MOMENT_MATRICES, *RELAXATIONS, "get_relaxation"]),
    ("polynomials.commutative_polynomials", "commutative_polynomials",
     "zerandol._accelerate.polynomials.commutative_polynomials",
     ["_commutative_operators", "_commutative_monomials", "_commutative_polynomials"]),
    ("polynomials.noncommutative_polynomials", "noncommutative_polynomials",
     "zerandol._accelerate.polynomials.noncommutative_polynomials",
     ["_noncommutative_operators", "_noncommutative_monomials", "_noncommutative_polynomials"]),
    ("polynomials.commutative_polynomials._commutative_operators", "_commutative_operators",
     "zerandol._accelerate.polynomials.commutative_polynomials._operators",
     ["CommutativeOperator", "generate_commutative_variables"]),
    ("polynomials.commutative_polynomials._commutative_monomials", "_commutative_monomials",
     "zerandol._accelerate.polynomials.commutative_polynomials._monomials",
     ["CommutativeMonomial"]),
    ("polynomials.commutative_polynomials._commutative_polynomials", "_commutative_polynomials",
     "zerandol._accelerate.polynomials.commutative_polynomials._polynomials",
     ["RealCoefficientsCommutativePolynomial", "ComplexCoefficientsCommutativePolynomial"]),
    ("polynomials.noncommutative_polynomials._noncommutative_operators", "_noncommutative_operators",
     "zerandol._accelerate.polynomials.noncommutative_polynomials._operators",
     ["NonCommutativeOperator", "generate_noncommutative_variables"]),
    ("polynomials.noncommutative_polynomials._noncommutative_monomials", "_noncommutative_monomials",
     "zerandol._accelerate.polynomials.noncommutative_polynomials._monomials",
     ["NonCommutativeMonomial"]),
    ("polynomials.noncommutative_polynomials._noncommutative_polynomials", "_noncommutative_polynomials",
     "zerandol._accelerate.polynomials.noncommutative_polynomials._polynomials",
     ["RealCoefficientsNonCommutativePolynomial", "ComplexCoefficientsNonCommutativePolynomial"]),
]
MODULE_IDS = [row[1] for row in MODULES]


@pytest.mark.parametrize("path, name, key, full_all", MODULES, ids=MODULE_IDS)
def test_submodule_short_name_and_sys_modules_key(path, name, key, full_all):
    module = resolve(path)
    assert module.__name__ == name
    assert sys.modules[key] is module
    assert module.__doc__ == ""


@pytest.mark.parametrize("path, name, key, full_all", MODULES, ids=MODULE_IDS)
def test_importing_the_key_yields_the_attribute(path, name, key, full_all):
    # No file backs these names: the import is served from sys.modules.
    assert importlib.import_module(key) is resolve(path)


@pytest.mark.parametrize("flavour", ["commutative", "noncommutative"])
@pytest.mark.parametrize("leaf", ["operators", "monomials", "polynomials"])
def test_leaf_keys_drop_the_flavour_prefix(flavour, leaf):
    parent = f"zerandol._accelerate.polynomials.{flavour}_polynomials"
    assert f"{parent}._{leaf}" in sys.modules
    assert f"{parent}._{flavour}_{leaf}" not in sys.modules
    # The parent's attribute keeps the prefix.
    assert sys.modules[f"{parent}._{leaf}"] is getattr(sys.modules[parent], f"_{flavour}_{leaf}")


def test_accelerate_all_and_docstring():
    assert ACC.__all__ == ["polynomials", "relaxations"]
    # One descriptive line; its wording is free.
    assert isinstance(ACC.__doc__, str) and ACC.__doc__.strip()
    assert "\n" not in ACC.__doc__.strip()


@pytest.mark.parametrize("path, name, key, full_all", MODULES, ids=MODULE_IDS)
def test_all_lists_names_in_registration_order(path, name, key, full_all):
    module = resolve(path)
    assert list(module.__all__) == full_all
    for n in full_all:
        assert hasattr(module, n)


def test_fatal_internal_error_escapes_except_exception():
    assert issubclass(zerandol.FatalInternalError, BaseException)
    assert not issubclass(zerandol.FatalInternalError, Exception)
    assert zerandol.FatalInternalError is ACC.FatalInternalError
    assert "FatalInternalError" not in ACC.__all__


ENTRY_POINTS = [("_accelerate", "")] + [(row[1], row[0]) for row in MODULES]


@pytest.mark.parametrize("name, path", ENTRY_POINTS, ids=[e[0] for e in ENTRY_POINTS])
def test_init_entry_point_returns_the_existing_module(name, path):
    library = ctypes.PyDLL(ACC.__file__)
    init = getattr(library, f"PyInit_{name}")
    init.restype = ctypes.py_object
    assert init() is resolve(path)


REIMPORT = """
import sys
import zerandol.polynomials.commutative_polynomials as first
(x,) = first.generate_commutative_variables("x", 1)
native = {key: module for key, module in sys.modules.items() if key.startswith("zerandol._accelerate")}
for key in [key for key in sys.modules if key.split(".")[0] == "zerandol"]:
    del sys.modules[key]

import zerandol.polynomials.commutative_polynomials as second
import zerandol.polynomials.noncommutative_polynomials
import zerandol.relaxations
import zerandol._accelerate.polynomials.noncommutative_polynomials._operators
again = {key: module for key, module in sys.modules.items() if key.startswith("zerandol._accelerate")}
print(len(native), sorted(again) == sorted(native), all(again[key] is native[key] for key in native))
(y,) = second.generate_commutative_variables("y", 1)
print(type(x) is type(y), x * y, type(x == y).__name__)
"""


def test_reimport_after_every_key_was_removed():
    # Autoreloaders delete a package's keys from sys.modules and import it
    # again; the interpreter calls the entry point again, which stores the
    # same submodules under their keys again.
    out = run_fresh(REIMPORT)
    assert out.splitlines() == ["11 True True", "True x_(0)y_(0) RealCoefficientsCommutativeConstraint"]


# ---- classes -------------------------------------------------------------

NC_OPERATOR_DOC = (
    "A single non-commutative operator (variable).\n\nNon-commutative operators do **not** commute in general: "
    "`A * B \u2260 B * A`.\nThey are the building blocks for [`NonCommutativeMonomial`] and noncommutative\n"
    "polynomial expressions with real or complex coefficients.\n\nInstances are normally created in bulk via\n"
    "[`generate_noncommutative_variables`]."
)
NC_MONOMIAL_DOC = (
    "A monomial built from non-commutative operators.\n\nA `NonCommutativeMonomial` represents an ordered product of\n"
    "[`NonCommutativeOperator`] instances, e.g. `A(0) * A(1) * A(0)`."
)
C_OPERATOR_DOC = (
    "A single commutative scalar variable (operator).\n\nCommutative operators represent ordinary scalar variables "
    "that commute\nwith each other (i.e. `x * y == y * x`).  They are the building blocks\nfor constructing "
    "[`CommutativeMonomial`] objects and commutative polynomial\nexpressions.\n\nInstances are normally created in "
    "bulk via\n[`generate_commutative_variables`]."
)
C_MONOMIAL_DOC = (
    "A monomial built from commutative scalar variables.\n\nA `CommutativeMonomial` represents a product of "
    "[`CommutativeOperator`]\ninstances raised to non-negative integer powers, e.g. `x_(0)^2 * x_(1)`."
)
REAL_C_POLY_DOC = (
    "A polynomial in commutative variables with real coefficients.\n\nInstances are typically obtained as the result "
    "of arithmetic on\n[`CommutativeOperator`] or [`CommutativeMonomial`] objects.\n\n# Arithmetic\nMixed arithmetic "
    "with a complex scalar or a\n[`ComplexCoefficientsCommutativePolynomial`] automatically promotes the\nresult to a "
    "[`ComplexCoefficientsCommutativePolynomial`]."
)
COMPLEX_C_POLY_DOC = (
    "A polynomial in commutative variables with complex  coefficients.\n\nInstances are typically obtained as the "
    "result of arithmetic on\n[`CommutativeOperator`] or [`CommutativeMonomial`] objects with\ncomplex additive or "
    "multiplicative factors."
)
REAL_NC_POLY_DOC = (
    "A polynomial in non-commutative operators with real coefficients.\n\nInstances are typically obtained as the "
    "result of arithmetic on\n[`NonCommutativeOperator`] or [`NonCommutativeMonomial`] objects.\n\n# Arithmetic\n"
    "Mixed arithmetic with a complex scalar or a\n[`ComplexCoefficientsNonCommutativePolynomial`] automatically "
    "promotes the\nresult to a [`ComplexCoefficientsNonCommutativePolynomial`]."
)
COMPLEX_NC_POLY_DOC = (
    "A polynomial in non-commutative operators with complex coefficients.\n\nInstances are typically obtained as the "
    "result of arithmetic on\n[`NonCommutativeOperator`] or [`NonCommutativeMonomial`] objects with\ncomplex "
    "additive or multiplicative factors."
)
REWRITING_STRATEGY_DOC = (
    "Strategy used when rewriting monomials via substitutions.\n\nThe strategy controls how the substitution rules "
    "are applied when\nsimplifying or normalizing monomials."
)
RELAXATION_DOCS = {
    "RealValuedCommutativeSdpRelaxation": (
        "SDP relaxation for a commutative polynomial optimisation problem with real coefficients.\n\nInstances are "
        "created by calling [`get_relaxation`] with commutative variables, a\nreal-valued objective and real-valued "
        "equalities and inequalities.\n\nUse the `change_variables` method to substitute the abstract monomials with "
        "Python objects."
    ),
    "ComplexValuedCommutativeSdpRelaxation": (
        "SDP relaxation for a commutative polynomial optimisation problem with complex coefficients.\n\nSame as "
        "[`RealValuedCommutativeSdpRelaxation`] but the objective and all\nconstraint polynomials may have complex "
        "coefficients."
    ),
    "RealValuedNonCommutativeSdpRelaxation": (
        "SDP relaxation for a non-commutative polynomial optimisation problem with real coefficients.\n\nInstances "
        "are created by calling [`get_relaxation`] with non-commutative\nvariables, a real-valued objective and "
        "real-valued equality and inequality constraints."
    ),
    "ComplexValuedNonCommutativeSdpRelaxation": (
        "SDP relaxation for a non-commutative polynomial optimisation problem with complex coefficients.\n\nSame as "
        "[`RealValuedNonCommutativeSdpRelaxation`] but the objective and all\nconstraint polynomials may have "
        "complex coefficients."
    ),
}

_NC = "polynomials.noncommutative_polynomials"
_C = "polynomials.commutative_polynomials"

# (module path below _accelerate, class name, __module__, docstring)
CLASSES = [
    ("polynomials", "RewritingStrategy", "zerandol.polynomials", REWRITING_STRATEGY_DOC),
    (f"{_NC}._noncommutative_operators", "NonCommutativeOperator", NC_MODULE, NC_OPERATOR_DOC),
    (f"{_NC}._noncommutative_monomials", "NonCommutativeMonomial", NC_MODULE, NC_MONOMIAL_DOC),
    (f"{_NC}._noncommutative_polynomials", "RealCoefficientsNonCommutativePolynomial", NC_MODULE, REAL_NC_POLY_DOC),
    (f"{_NC}._noncommutative_polynomials", "ComplexCoefficientsNonCommutativePolynomial", NC_MODULE,
     COMPLEX_NC_POLY_DOC),
    (f"{_C}._commutative_operators", "CommutativeOperator", C_MODULE, C_OPERATOR_DOC),
    (f"{_C}._commutative_monomials", "CommutativeMonomial", C_MODULE, C_MONOMIAL_DOC),
    (f"{_C}._commutative_polynomials", "RealCoefficientsCommutativePolynomial", C_MODULE, REAL_C_POLY_DOC),
    (f"{_C}._commutative_polynomials", "ComplexCoefficientsCommutativePolynomial", C_MODULE, COMPLEX_C_POLY_DOC),
    *[("relaxations", name, REL_MODULE, None) for name in CONSTRAINTS],
    *[("relaxations", name, REL_MODULE, None) for name in MOMENT_MATRICES],
    *[("relaxations", name, REL_MODULE, RELAXATION_DOCS[name]) for name in RELAXATIONS],
]
CLASS_IDS = [row[1] for row in CLASSES]


@pytest.mark.parametrize("path, name, module_name, doc", CLASSES, ids=CLASS_IDS)
def test_class_module_name_and_docstring(path, name, module_name, doc):
    cls = getattr(resolve(path), name)
    assert cls.__name__ == name
    assert cls.__qualname__ == name
    assert cls.__module__ == module_name
    assert cls.__doc__ == doc
    # The public package re-exports each class where its __module__ says.
    assert getattr(importlib.import_module(module_name), name) is cls


@pytest.mark.parametrize("path, name, module_name, doc", CLASSES, ids=CLASS_IDS)
def test_class_cannot_be_instantiated(path, name, module_name, doc):
    cls = getattr(resolve(path), name)
    with pytest.raises(TypeError, match=r"^cannot create '.*' instances$"):
        cls()


@pytest.mark.parametrize("path, name, module_name, doc", CLASSES, ids=CLASS_IDS)
def test_only_relaxations_can_be_subclassed(path, name, module_name, doc):
    cls = getattr(resolve(path), name)
    if name in RELAXATIONS:
        assert issubclass(type("Derived", (cls,), {}), cls)
    else:
        with pytest.raises(TypeError, match="is not an acceptable base type"):
            type("Derived", (cls,), {})


FLAVOUR_NAMES = [
    "CommutativeOperator", "generate_commutative_variables", "CommutativeMonomial",
    "RealCoefficientsCommutativePolynomial", "ComplexCoefficientsCommutativePolynomial",
    "NonCommutativeOperator", "generate_noncommutative_variables", "NonCommutativeMonomial",
    "RealCoefficientsNonCommutativePolynomial", "ComplexCoefficientsNonCommutativePolynomial",
]


@pytest.mark.parametrize("public, native, others", [
    ("zerandol.polynomials", ["RewritingStrategy"], FLAVOUR_NAMES),
    ("zerandol.relaxations", [*CONSTRAINTS, *MOMENT_MATRICES, *RELAXATIONS, "get_relaxation"], []),
], ids=["polynomials", "relaxations"])
def test_public_modules_reexport_their_native_names(public, native, others):
    module = importlib.import_module(public)
    # the flavours' names follow, re-exported from their own modules
    assert module.__all__ == native + others
    for name in others:
        obj = getattr(module, name)
        assert obj is getattr(importlib.import_module(obj.__module__), name)
    for name in native:
        obj = getattr(module, name)
        assert obj.__module__ == public
        assert obj is getattr(resolve(public.split(".", 1)[1]), name)


def test_everyday_names_come_from_the_top_of_the_package():
    from zerandol import RewritingStrategy, generate_commutative_variables, generate_noncommutative_variables
    from zerandol import get_relaxation, solve

    assert zerandol.__all__ == ["FatalInternalError", "RewritingStrategy", "generate_commutative_variables",
                                "generate_noncommutative_variables", "get_relaxation", "solve"]
    assert generate_noncommutative_variables.__module__ == NC_MODULE
    assert generate_commutative_variables.__module__ == C_MODULE
    assert (RewritingStrategy.__module__, get_relaxation.__module__) == ("zerandol.polynomials", REL_MODULE)
    assert solve.__module__ == "zerandol.sdp"


# ---- signatures ----------------------------------------------------------

GENERATOR_SIGNATURES = [
    (f"{_NC}._noncommutative_operators", "generate_noncommutative_variables",
     "(label, number, *, moment_matrix_id=0, starting_index=0, hermitian=False, projector=False, "
     "return_identity=False)"),
    (f"{_C}._commutative_operators", "generate_commutative_variables",
     "(label, number, *, moment_matrix_id=0, starting_index=0, real=False, projector=False, return_identity=False)"),
]


@pytest.mark.parametrize("path, name, signature", GENERATOR_SIGNATURES, ids=["noncommutative", "commutative"])
def test_generator_signature(path, name, signature):
    function = getattr(resolve(path), name)
    assert str(inspect.signature(function)) == signature
    assert function.__name__ == name
    params = inspect.signature(function).parameters
    assert [p.kind for p in params.values()][:3] == [
        inspect.Parameter.POSITIONAL_OR_KEYWORD,
        inspect.Parameter.POSITIONAL_OR_KEYWORD,
        inspect.Parameter.KEYWORD_ONLY,
    ]


@pytest.mark.parametrize("path, name", [
    (f"{_NC}._noncommutative_operators", "NonCommutativeOperator"),
    (f"{_NC}._noncommutative_monomials", "NonCommutativeMonomial"),
    (f"{_C}._commutative_operators", "CommutativeOperator"),
    (f"{_C}._commutative_monomials", "CommutativeMonomial"),
], ids=lambda v: v.rsplit(".", 1)[-1])
def test_adjoint_method_signature(path, name):
    cls = getattr(resolve(path), name)
    assert str(inspect.signature(cls.adjoint)) == "(self, /)"


# ---- interpreters --------------------------------------------------------

SECOND_INTERPRETER = """
import _xxsubinterpreters as interpreters
import zerandol._accelerate
interpreters.run_string(interpreters.create(), {code!r})
"""
SECOND_INTERPRETER_IMPORT = """
import sys
sys.path.insert(0, {root!r})
try:
    import zerandol._accelerate
except ImportError as error:
    print(type(error).__name__)
else:
    print("imported")
"""


def test_second_interpreter_is_refused():
    # Types and the log bridge are process-wide and tied to the first
    # interpreter; a second one must get an ImportError, not a copy of the
    # first interpreter's module without its submodules.
    pytest.importorskip("_xxsubinterpreters")
    root = os.path.dirname(os.path.dirname(zerandol.__file__))
    code = textwrap.dedent(SECOND_INTERPRETER_IMPORT).format(root=root)
    assert run_fresh(textwrap.dedent(SECOND_INTERPRETER).format(code=code)).splitlines() == ["ImportError"]
