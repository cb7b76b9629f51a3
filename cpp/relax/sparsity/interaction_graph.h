// Correlative sparsity: the interaction graph of a moment-matrix index's
// variables. One vertex per variable (an operator and its adjoint are one
// variable); two are joined when they occur in one term of the objective,
// or anywhere in one operator constraint.
#pragma once
#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "core/monomial.h"
#include "core/operator.h"
#include "relax/sparsity/graph.h"

namespace zerandol::sparsity {

template <class F>
std::uint64_t variable_of(const Operator<F>& op) {
  return op.label_and_index();
}
template <class F>
std::uint64_t variable_of_item(std::uint64_t item) {
  return Operator<F>::from_key(item >> F::kItemLowBits).label_and_index();
}

// The variables of one moment-matrix index, ascending, each once.
template <class F>
class Variables {
 public:
  explicit Variables(const std::set<Operator<F>>& operators) {
    for (const Operator<F>& op : operators) ids_.push_back(variable_of(op));
    std::sort(ids_.begin(), ids_.end());
    ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
  }
  std::uint32_t size() const { return static_cast<std::uint32_t>(ids_.size()); }
  std::uint64_t id(std::uint32_t vertex) const { return ids_[vertex]; }
  // Appends the vertices of m's factors (unknown variables are skipped).
  void vertices_of(const Monomial<F>& m, std::vector<std::uint32_t>& out) const {
    for (std::uint64_t item : m.items) {
      const auto at = std::lower_bound(ids_.begin(), ids_.end(), variable_of_item<F>(item));
      if (at != ids_.end() && *at == variable_of_item<F>(item)) out.push_back(static_cast<std::uint32_t>(at - ids_.begin()));
    }
  }
  // The vertices of all the terms, ascending, each once.
  VertexSet vertices_of(const std::vector<Monomial<F>>& terms) const {
    VertexSet out;
    for (const Monomial<F>& m : terms) vertices_of(m, out);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

 private:
  std::vector<std::uint64_t> ids_;
};

inline void join_all(Graph& graph, const VertexSet& vertices) {
  for (std::size_t a = 0; a < vertices.size(); ++a)
    for (std::size_t b = a + 1; b < vertices.size(); ++b) graph.add_edge(vertices[a], vertices[b]);
}

// `objective` and `constraints` (the operator constraints of the index
// `k`) are given by the monomials of their terms.
template <class F>
Graph interaction_graph(const Variables<F>& variables, std::uint8_t k, const std::vector<Monomial<F>>& objective,
                        const std::vector<const std::vector<Monomial<F>>*>& constraints) {
  Graph graph(variables.size());
  VertexSet vertices;
  for (const Monomial<F>& m : objective) {
    if (m.moment_matrix_id != k) continue;
    vertices.clear();
    variables.vertices_of(m, vertices);
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    join_all(graph, vertices);
  }
  for (const std::vector<Monomial<F>>* terms : constraints) join_all(graph, variables.vertices_of(*terms));
  graph.finish();
  return graph;
}

}  // namespace zerandol::sparsity
