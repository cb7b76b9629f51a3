// The docstring of get_relaxation, with its text signature.
#pragma once

namespace zerandol::py {

// CPython splits a docstring that opens with "name(...)\n--\n\n": the part before the marker
// becomes __text_signature__, which inspect.signature reads, and the rest becomes __doc__. In that
// signature, * makes every later parameter keyword-only. The "..." stands in for the
// substitution_strategy default, which has no literal form the signature parser can read. The
// signature line therefore has to match the parameters the parser in get_relaxation.cpp accepts,
// or introspection will disagree with the actual call. This constant is referenced by
// get_relaxation_method as the function's ml_doc.
inline constexpr const char* kGetRelaxationDoc =
    "get_relaxation(variables, level, objective, *, substitutions=None, operator_constraints=None, "
    "moment_constraints=None, normalization_constraints=None, substitution_strategy=..., assume_real=False)\n--\n\n"
    "Build an SDP relaxation for a (non)commutative polynomial optimisation problem.\n\n"
    "Given a list of operator variables, a relaxation level, and an objective\npolynomial, this function constructs "
    "the moment matrix and localising\nmatrices at the requested level and returns a typed SDP relaxation object.\n\n"
    "# Arguments\n"
    "* `variables` \u2013 List of [`CommutativeOperator`] **or** [`NonCommutativeOperator`] instances (mixing the two "
    "is not\n  supported yet).\n"
    "* `level` \u2013 Level of the relaxation.\n"
    "* `objective` \u2013 The polynomial to optimize.\n"
    "* `substitutions` \u2013 Optional dictionary mapping monomials to their replacements. For equalities between "
    "monomials,\n  `substitutions` should be preferred as it leads to smaller relaxations.\n"
    "* `operator_constraints` \u2013 Optional list of `Constraint` objects expressing operator-level equalities and\n"
    "  inequalities (e.g. `op == 0`, `op >= 0`).\n"
    "* `moment_constraints` \u2013 Optional list of `Constraint` objects expressing moment-level constraints "
    "(`<polynomial> ==\n  value` or `<polynomial> >= value`).\n"
    "* `normalization_constraints` \u2013 Optional list of `Constraint` objects expressing normalization "
    "constraints (e.g.\n  `I_k == 0.5`). For each moment-matrix index `k` not covered by a normalization constraint, "
    "the default `<I_k> = 1`\n  is auto-injected.\n"
    "* `substitution_strategy` \u2013 How to apply the substitution rules (default: `RewritingStrategy.Greedy`).\n"
    "* `assume_real` \u2013 If `True`, the function assumes that the problem is real-valued, instead of trying to "
    "infer\n  whether it is the case by trying to covnert every polynomial to a real-valued one. Set this argument to "
    "`True` to\n  speed up the initial step of the relaxation if you know that your problem is real-valued.\n\n"
    "# Errors\n"
    "Raises `ValueError` if the variables list is empty, if a variable cannot\nbe identified as commutative or "
    "non-commutative, or if any polynomial\ncannot be converted to the inferred coefficient type.";

}  // namespace zerandol::py
