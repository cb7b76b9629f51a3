// The relaxation builder alone, without Python: the I3322 projector
// scenario (A0..A2, B0..B2 hermitian projectors of index 0, rules
// B_j A_i -> A_i B_j, a degree-2 objective) at the given levels, or with
// "pm1" first, the +-1 observable form (hermitian operators, the same
// commutations and x x -> 1 for each operator). Prints the
// CPU time of build_relaxation per upper-triangle position and the growth of
// the peak resident set over the build. For profiling the builder:
//   g++ -O2 -g -std=c++20 -Icpp bench/bench_relax_core.cpp cpp/relax/*.cpp cpp/core/*.cpp -o /tmp/bench_relax_core
//   /tmp/bench_relax_core 4 5 6
//   /tmp/bench_relax_core pm1 4 5 6
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/noncommutative.h"
#include "relax/sdp_relaxation.h"

using namespace zerandol;
using NC = NonCommutative;

namespace {

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

long peak_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

RelaxationProblem<NC, double> i3322(std::uint8_t level, bool pm1) {
  RelaxationProblem<NC, double> p;
  p.level = level;
  std::vector<Monomial<NC>> a, b;
  for (std::uint8_t i = 0; i < 3; ++i) {
    const auto ai = Operator<NC>::make(i, U'A', false, true, !pm1, 0);
    const auto bi = Operator<NC>::make(i, U'B', false, true, !pm1, 0);
    p.operators.push_back(ai);
    p.operators.push_back(bi);
    a.push_back(NC::from_operator(ai));
    b.push_back(NC::from_operator(bi));
  }
  for (const auto& ai : a)
    for (const auto& bj : b) p.substitutions[*NC::multiply(bj, ai)] = *NC::multiply(ai, bj);
  if (pm1)
    for (const auto& x : {a[0], a[1], a[2], b[0], b[1], b[2]}) p.substitutions[*NC::multiply(x, x)] = Monomial<NC>{};
  // A0 B0 + A1 B1 - A0 - B0 (hermitian once rewritten); only its presence matters here.
  for (const auto& [m, c] : std::vector<std::pair<Monomial<NC>, double>>{
           {a[0], -1.0}, {*NC::multiply(a[0], b[0]), 1.0}, {*NC::multiply(a[1], b[1]), 1.0}, {b[0], -1.0}})
    p.objective.terms.emplace_back(CompactMonomial<NC>(m), c);
  std::sort(p.objective.terms.begin(), p.objective.terms.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("level     n    positions  moments   build ms  ns/pos  peak growth B/pos\n");
  const bool pm1 = argc > 1 && std::string(argv[1]) == "pm1";
  for (int k = 1 + pm1; k < argc; ++k) {
    const auto level = static_cast<std::uint8_t>(std::atoi(argv[k]));
    auto problem = i3322(level, pm1);
    const long before = peak_kib();
    const double start = cpu_seconds();
    const auto r = build_relaxation(std::move(problem));
    const double seconds = cpu_seconds() - start;
    if (!r) {
      std::printf("error: %s\n", r.error().c_str());
      return 1;
    }
    const auto& mm = r->moment_matrices.at(0);
    const double n = static_cast<double>(mm.size());
    const double positions = n * (n + 1) / 2;
    std::printf("%5d %5zu %12.0f %8zu %10.1f %7.1f %10.1f\n", level, mm.size(), positions, mm.entry_count(),
                seconds * 1e3, seconds * 1e9 / positions, (peak_kib() - before) * 1024.0 / positions);
  }
}
