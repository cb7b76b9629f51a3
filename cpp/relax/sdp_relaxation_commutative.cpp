// The relaxation builder for one flavour, real and complex: the two
// flavours compile side by side, and the variants of one flavour share
// what they have in common (its rewriting, its monomials) in one file.
#include "relax/set_relaxation.h"

namespace zerandol {

template Result<SdpRelaxation<Commutative, double>> build_relaxation(RelaxationProblem<Commutative, double>);
template Result<SdpRelaxation<Commutative, Complex>> build_relaxation(RelaxationProblem<Commutative, Complex>);

}  // namespace zerandol
