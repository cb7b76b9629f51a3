// The relaxation builder for one flavour, real and complex, with the
// moment and localising matrix builders that the block builder shares: the
// two flavours compile side by side, and the variants of one flavour share
// what they have in common (its rewriting, its monomials) in one file.
#include "relax/localising_matrix.h"
#include "relax/moment_matrix_builder.h"
#include "relax/set_relaxation.h"

namespace zerandol {

template struct RelaxationProblem<Commutative, double>;
template struct RelaxationProblem<Commutative, Complex>;
template struct SdpRelaxation<Commutative, double>;
template struct SdpRelaxation<Commutative, Complex>;
template Result<SdpRelaxation<Commutative, double>> build_relaxation(RelaxationProblem<Commutative, double>);
template Result<SdpRelaxation<Commutative, Complex>> build_relaxation(RelaxationProblem<Commutative, Complex>);
ZERANDOL_BUILD_MOMENT_MATRIX(, Commutative, double);
ZERANDOL_BUILD_MOMENT_MATRIX(, Commutative, Complex);
ZERANDOL_BUILD_LOCALISING_MATRIX(, Commutative, double);
ZERANDOL_BUILD_LOCALISING_MATRIX(, Commutative, Complex);

}  // namespace zerandol
