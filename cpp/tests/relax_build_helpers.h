// A relaxation problem for the builder tests, with the variables and the
// level given and everything else empty, and a build that checks success.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "relax/sdp_relaxation.h"
#include "tests/helpers.h"

namespace test {

template <class F, class C>
zerandol::RelaxationProblem<F, C> problem(std::uint8_t level, std::vector<Operator<F>> variables) {
  zerandol::RelaxationProblem<F, C> out;
  out.level = level;
  out.operators = std::move(variables);
  return out;
}

template <class F, class C>
zerandol::SdpRelaxation<F, C> relax(zerandol::RelaxationProblem<F, C> p,
                                   zerandol::RewritingStrategy strategy = zerandol::RewritingStrategy::Greedy) {
  p.strategy = strategy;
  auto out = zerandol::build_relaxation(std::move(p));
  CHECK_OK(out);
  if (!out) return {};
  return std::move(*out);
}

template <class F, class C>
zerandol::Status relax_error(zerandol::RelaxationProblem<F, C> p) {
  auto out = zerandol::build_relaxation(std::move(p));
  if (!out) return out.take_error();
  return {};
}

}  // namespace test
