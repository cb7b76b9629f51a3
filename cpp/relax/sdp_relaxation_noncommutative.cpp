// The relaxation builder for one flavour, real and complex, with the
// moment and localising matrix builders that the block builder shares: the
// two flavours compile side by side, and the variants of one flavour share
// what they have in common (its rewriting, its monomials) in one file.
#include "relax/localising_matrix.h"
#include "relax/moment_matrix_builder.h"
#include "relax/set_relaxation.h"

namespace zerandol {

template struct RelaxationProblem<NonCommutative, double>;
template struct RelaxationProblem<NonCommutative, Complex>;
template struct SdpRelaxation<NonCommutative, double>;
template struct SdpRelaxation<NonCommutative, Complex>;
template Result<SdpRelaxation<NonCommutative, double>> build_relaxation(RelaxationProblem<NonCommutative, double>);
template Result<SdpRelaxation<NonCommutative, Complex>> build_relaxation(RelaxationProblem<NonCommutative, Complex>);
ZERANDOL_BUILD_MOMENT_MATRIX(, NonCommutative, double);
ZERANDOL_BUILD_MOMENT_MATRIX(, NonCommutative, Complex);
ZERANDOL_BUILD_LOCALISING_MATRIX(, NonCommutative, double);
ZERANDOL_BUILD_LOCALISING_MATRIX(, NonCommutative, Complex);

}  // namespace zerandol
