// Python-visible names and docstrings of the algebra classes, per flavour
// and coefficient kind. Dotted names set __module__.
#pragma once
#include "core/coefficient.h"
#include "core/commutative.h"
#include "core/noncommutative.h"

namespace zerandol::py {

// Declared but never defined, so only the two specializations below exist. Naming any other
// flavour fails at compile time as an incomplete type.
template <class F>
struct FlavourNames;

// Strings for the non-commutative flavour. FlavourNames<Commutative> below has the same members,
// so code templated on the flavour can read either one.
template <>
struct FlavourNames<NonCommutative> {
  // Full dotted paths: the part after the last dot is the class name shown in Python.
  static constexpr const char* kOperator = "zerandol.polynomials.noncommutative_polynomials.NonCommutativeOperator";
  static constexpr const char* kMonomial = "zerandol.polynomials.noncommutative_polynomials.NonCommutativeMonomial";
  // Class docstrings carry no text signature, unlike the method texts below.
  static constexpr const char* kOperatorDoc =
      "A single non-commutative operator (variable).\n\nNon-commutative operators do **not** commute in general: "
      "`A * B \u2260 B * A`.\nThey are the building blocks for [`NonCommutativeMonomial`] and noncommutative\n"
      "polynomial expressions with real or complex coefficients.\n\nInstances are normally created in bulk via\n"
      "[`generate_noncommutative_variables`].";
  static constexpr const char* kMonomialDoc =
      "A monomial built from non-commutative operators.\n\nA `NonCommutativeMonomial` represents an ordered product "
      "of\n[`NonCommutativeOperator`] instances, e.g. `A(0) * A(1) * A(0)`.";
  // Method docstrings begin with a "name($self)" line followed by a "--" line. CPython takes the
  // part before the "--" line as the text signature shown by inspect and keeps only the rest as
  // __doc__, so that first line must keep exactly this form.
  static constexpr const char* kOperatorAdjointDoc =
      "adjoint($self)\n--\n\nReturn the adjoint (Hermitian conjugate) of this operator.";
  static constexpr const char* kMonomialAdjointDoc =
      "adjoint($self)\n--\n\nReturn the adjoint (Hermitian conjugate) of this monomial.";
  static constexpr const char* kPolynomialAdjointDoc =
      "adjoint($self)\n--\n\nReturn the adjoint (Hermitian conjugate) of this polynomial.";
  // Name of the variable generator and of its self-adjoint keyword. The generator's docstring
  // signature spells the same keyword, so changing one means changing both.
  static constexpr const char* kGenerator = "generate_noncommutative_variables";
  static constexpr const char* kSelfAdjointFlag = "hermitian";
  // inspect parses the signature line, so its defaults must stay valid Python literals. They are
  // text only and do not set the generator's real defaults.
  static constexpr const char* kGeneratorDoc =
      "generate_noncommutative_variables(label, number, *, moment_matrix_id=0, starting_index=0, hermitian=False, "
      "projector=False, return_identity=False)\n--\n\nGenerate a list of non-commutative operator variables.\n\n"
      "Returns `number` [`NonCommutativeOperator`] instances.\n\n# Arguments\n"
      "* `label` \u2013 Single character used as the variable name prefix.\n"
      "* `number` \u2013 How many variables to generate.\n"
      "* `moment_matrix_id` \u2013 The index of the moment matrix the variables are associated to.\n"
      "* `starting_index` \u2013 Index assigned to the first variable (default: `0`).\n"
      "* `hermitian` \u2013 If `True`, the operators are marked as Hermitian (self-adjoint).\n"
      "* `projector` \u2013 If `True`, the operators are marked as projectors. Setting this also implies "
      "`hermitian=True`.\n"
      "* `return_identity` \u2013 If `True`, returns a `(operators, identity)` tuple instead of just the list. The "
      "identity\n  operator for that moment matrix index is notably useful to specify normalization constraints "
      "when using multiple\n  moment matrices.";
  // Messages for failed coercions, worded per flavour.
  static constexpr const char* kConstraintBuildError =
      "Couldn't build a non-commutative Constraint from the provided operands. Both sides must be coercible to a "
      "non-commutative polynomial or scalar.";
  // Used when a value can't be turned into a NonCommutativeMonomial; the commutative flavour has
  // its own message.
  static constexpr const char* kMonomialCoercionError = "Couldn't convert to NonCommutativeMonomial";
};

// The commutative counterpart has the same members, with texts speaking of scalar variables and
// complex conjugation instead of Hermitian conjugation.
template <>
struct FlavourNames<Commutative> {
  static constexpr const char* kOperator = "zerandol.polynomials.commutative_polynomials.CommutativeOperator";
  static constexpr const char* kMonomial = "zerandol.polynomials.commutative_polynomials.CommutativeMonomial";
  static constexpr const char* kOperatorDoc =
      "A single commutative scalar variable (operator).\n\nCommutative operators represent ordinary scalar "
      "variables that commute\nwith each other (i.e. `x * y == y * x`).  They are the building blocks\nfor "
      "constructing [`CommutativeMonomial`] objects and commutative polynomial\nexpressions.\n\nInstances are "
      "normally created in bulk via\n[`generate_commutative_variables`].";
  // The commutative monomial is described as variables raised to non-negative integer powers, the
  // non-commutative one as an ordered product.
  static constexpr const char* kMonomialDoc =
      "A monomial built from commutative scalar variables.\n\nA `CommutativeMonomial` represents a product of "
      "[`CommutativeOperator`]\ninstances raised to non-negative integer powers, e.g. `x_(0)^2 * x_(1)`.";
  static constexpr const char* kOperatorAdjointDoc =
      "adjoint($self)\n--\n\nReturn the complex conjugate of this operator.";
  static constexpr const char* kMonomialAdjointDoc =
      "adjoint($self)\n--\n\nReturn the complex conjugate of this monomial.";
  static constexpr const char* kPolynomialAdjointDoc =
      "adjoint($self)\n--\n\nReturn the complex conjugate of this polynomial.";
  static constexpr const char* kGenerator = "generate_commutative_variables";
  // Here the self-adjoint keyword is "real", where the non-commutative flavour uses "hermitian".
  static constexpr const char* kSelfAdjointFlag = "real";
  // Unlike the non-commutative text, projector is described here by x ** 2 == x and implies
  // real=True.
  static constexpr const char* kGeneratorDoc =
      "generate_commutative_variables(label, number, *, moment_matrix_id=0, starting_index=0, real=False, "
      "projector=False, return_identity=False)\n--\n\nGenerate a list of commutative scalar variables.\n\n"
      "Returns `number` [`CommutativeOperator`] instances.\n\n# Arguments\n"
      "* `label` \u2013 Single character used as the variable name prefix.\n"
      "* `number` \u2013 How many variables to generate.\n"
      "* `moment_matrix_id` \u2013 The index of the moment matrix the variables are associated to.\n"
      "* `starting_index` \u2013 Index assigned to the first variable (default: `0`).\n"
      "* `real` \u2013 If `True`, the variables are marked as real-valued.\n"
      "* `projector` \u2013 If `True`, the variables are projectors (`x ** 2 == x`). Setting this also implies "
      "`real=True`.\n"
      "* `return_identity` \u2013 If `True`, returns a `(operators, identity)` tuple instead of just the list. The "
      "identity\n  operator for that moment matrix index is notably useful to specify normalization constraints "
      "when using multiple\n  moment matrices.";
  static constexpr const char* kConstraintBuildError =
      "Couldn't build a commutative Constraint from the provided operands. Both sides must be coercible to a "
      "commutative polynomial or scalar.";
  static constexpr const char* kMonomialCoercionError = "Couldn't convert to CommutativeMonomial";
};

// Declared only; each of the four flavour and coefficient pairs gets its own specialization below.
template <class F, class C>
struct PolynomialNames;

// These macros are string-literal fragments. Adjacent-literal concatenation joins them with the
// text written after them at compile time.
#define ZERANDOL_CHANGE_VARIABLES_HEAD "change_variables($self, mapping)\n--\n\nEvaluate the polynomial under a monomial-to-value mapping.\n\n"
// CHOP_HEAD stops mid-sentence at "that". CHOP_REAL continues it with a space and one clause, and
// CHOP_COMPLEX with a colon and a list, so any edit to the head must keep both continuations
// grammatical.
#define ZERANDOL_CHOP_HEAD                                                                                      \
  "chop($self, delta=1e-10)\n--\n\nReturn a polynomial identical to the one this method has been called with, " \
  "at the exception\nthat"
#define ZERANDOL_CHOP_REAL ZERANDOL_CHOP_HEAD " coefficients whose absolute value is below `delta` are removed."
// The complex text describes three steps in order: real parts, then imaginary parts, then the
// modulus test on what remains.
#define ZERANDOL_CHOP_COMPLEX                                                                                      \
  ZERANDOL_CHOP_HEAD                                                                                               \
  ":\n - coefficients that have their real part lower in absolute value than delta having their\nreal part set to " \
  "zero;\n - coefficients that have their imaginary part lower in absolute value than delta having\ntheir "         \
  "imaginary part set to zero;\n- coefficients that have their modulus lower than delta (after the potential "      \
  "aforementioned\nmodifications on their real and imaginary parts) being removed."
// Shared by all four polynomial classes through kDegreeDoc.
#define ZERANDOL_DEGREE_DOC                                                                                     \
  "degree($self)\n--\n\nReturn the degree of the polynomial, which is the maximum total degree among all its\n" \
  "monomials."

// Each specialization gives the dotted public name, a second undotted name kInternalName, and the
// method docstrings. The chop and degree texts come from the macros above.
template <>
struct PolynomialNames<Commutative, double> {
  static constexpr const char* kName = "zerandol.polynomials.commutative_polynomials.RealCoefficientsCommutativePolynomial";
  static constexpr const char* kInternalName = "PythonRealCoefficientsCommutativePolynomial";
  static constexpr const char* kDoc =
      "A polynomial in commutative variables with real coefficients.\n\nInstances are typically obtained as the "
      "result of arithmetic on\n[`CommutativeOperator`] or [`CommutativeMonomial`] objects.\n\n# Arithmetic\nMixed "
      "arithmetic with a complex scalar or a\n[`ComplexCoefficientsCommutativePolynomial`] automatically promotes "
      "the\nresult to a [`ComplexCoefficientsCommutativePolynomial`].";
  // With real coefficients, chop drops small coefficients by absolute value alone.
  static constexpr const char* kChopDoc = ZERANDOL_CHOP_REAL;
  static constexpr const char* kDegreeDoc = ZERANDOL_DEGREE_DOC;
  // The real variant carries the full change_variables text, including the ValueError cases. The
  // complex variant below refers back to it instead of repeating it.
  static constexpr const char* kChangeVariablesDoc =
      ZERANDOL_CHANGE_VARIABLES_HEAD
      "Each [`CommutativeMonomial`] in the polynomial is looked up in\n`mapping`; its image is multiplied by the "
      "corresponding coefficient\nand all terms are summed.  The values in `mapping` can be any Python\nobjects "
      "that support `*` and `+` via the `__add__` and `__mul__`\ndunder methods.\n\n# Errors\nRaises `ValueError` "
      "if any monomial key is missing from `mapping`, or\nif `self` is the zero polynomial.";
};

template <>
struct PolynomialNames<Commutative, Complex> {
  // Complex-coefficient commutative polynomials. Their chop uses the complex text, with separate
  // real, imaginary and modulus steps.
  static constexpr const char* kName =
      "zerandol.polynomials.commutative_polynomials.ComplexCoefficientsCommutativePolynomial";
  static constexpr const char* kInternalName = "PythonComplexCoefficientsCommutativePolynomial";
  static constexpr const char* kDoc =
      "A polynomial in commutative variables with complex  coefficients.\n\nInstances are typically obtained as the "
      "result of arithmetic on\n[`CommutativeOperator`] or [`CommutativeMonomial`] objects with\ncomplex additive or "
      "multiplicative factors.";
  static constexpr const char* kChopDoc = ZERANDOL_CHOP_COMPLEX;
  static constexpr const char* kDegreeDoc = ZERANDOL_DEGREE_DOC "    ";
  // The reference names the real class, so renaming that class means editing this text too.
  static constexpr const char* kChangeVariablesDoc =
      ZERANDOL_CHANGE_VARIABLES_HEAD
      "See [`RealCoefficientsCommutativePolynomial.change_variables`] for full\ndocumentation.";
};

// Non-commutative real polynomials. The change_variables text here adds that, in complex-valued
// problems, complex variables need a conj method.
template <>
struct PolynomialNames<NonCommutative, double> {
  static constexpr const char* kName =
      "zerandol.polynomials.noncommutative_polynomials.RealCoefficientsNonCommutativePolynomial";
  static constexpr const char* kInternalName = "PythonRealCoefficientsNonCommutativePolynomial";
  static constexpr const char* kDoc =
      "A polynomial in non-commutative operators with real coefficients.\n\nInstances are typically obtained as the "
      "result of arithmetic on\n[`NonCommutativeOperator`] or [`NonCommutativeMonomial`] objects.\n\n# "
      "Arithmetic\nMixed arithmetic with a complex scalar or a\n[`ComplexCoefficientsNonCommutativePolynomial`] "
      "automatically promotes the\nresult to a [`ComplexCoefficientsNonCommutativePolynomial`].";
  // Same chop and degree texts as the commutative real class.
  static constexpr const char* kChopDoc = ZERANDOL_CHOP_REAL;
  static constexpr const char* kDegreeDoc = ZERANDOL_DEGREE_DOC;
  static constexpr const char* kChangeVariablesDoc =
      ZERANDOL_CHANGE_VARIABLES_HEAD
      "Each [`NonCommutativeMonomial`] in the polynomial is looked up in\n`mapping`; its image is multiplied by the "
      "corresponding coefficient\nand all terms are summed.  The values in `mapping` can be any Python\nobjects "
      "that support `*` and `+` via the `__add__` and `__mul__`\ndunder methods. In complex-valued problems, "
      "complex variables must also\nhave a `conj` method.\n\n# Errors\nRaises `ValueError` if any monomial key is "
      "missing from `mapping`, or\nif `self` is the zero polynomial.";
};

// Non-commutative complex polynomials, pointing to the real non-commutative class for
// change_variables.
template <>
struct PolynomialNames<NonCommutative, Complex> {
  static constexpr const char* kName =
      "zerandol.polynomials.noncommutative_polynomials.ComplexCoefficientsNonCommutativePolynomial";
  static constexpr const char* kInternalName = "PythonComplexCoefficientsNonCommutativePolynomial";
  static constexpr const char* kDoc =
      "A polynomial in non-commutative operators with complex coefficients.\n\nInstances are typically obtained as "
      "the result of arithmetic on\n[`NonCommutativeOperator`] or [`NonCommutativeMonomial`] objects with\ncomplex "
      "additive or multiplicative factors.";
  // Uses ZERANDOL_CHOP_COMPLEX, as the other complex-coefficient class does.
  static constexpr const char* kChopDoc = ZERANDOL_CHOP_COMPLEX;
  static constexpr const char* kDegreeDoc = ZERANDOL_DEGREE_DOC;
  static constexpr const char* kChangeVariablesDoc =
      ZERANDOL_CHANGE_VARIABLES_HEAD
      "See [`RealCoefficientsNonCommutativePolynomial.change_variables`] for\nfull documentation.";
};

// Constraint classes have only names here, with no docstrings. Only the four specializations below
// are defined.
template <class F, class C>
struct ConstraintNames;
// Constraints live in the relaxations module, unlike polynomials. Each pair again has a dotted
// public name and an undotted internal one.
template <>
struct ConstraintNames<Commutative, double> {
  static constexpr const char* kName = "zerandol.relaxations.RealCoefficientsCommutativeConstraint";
  static constexpr const char* kInternalName = "PythonRealCoefficientsCommutativeConstraint";
};
// Complex coefficients with commutative variables.
template <>
struct ConstraintNames<Commutative, Complex> {
  static constexpr const char* kName = "zerandol.relaxations.ComplexCoefficientsCommutativeConstraint";
  static constexpr const char* kInternalName = "PythonComplexCoefficientsCommutativeConstraint";
};
// Real coefficients with non-commutative operators.
template <>
struct ConstraintNames<NonCommutative, double> {
  static constexpr const char* kName = "zerandol.relaxations.RealCoefficientsNonCommutativeConstraint";
  static constexpr const char* kInternalName = "PythonRealCoefficientsNonCommutativeConstraint";
};
// Complex coefficients with non-commutative operators.
template <>
struct ConstraintNames<NonCommutative, Complex> {
  static constexpr const char* kName = "zerandol.relaxations.ComplexCoefficientsNonCommutativeConstraint";
  static constexpr const char* kInternalName = "PythonComplexCoefficientsNonCommutativeConstraint";
};

}  // namespace zerandol::py
