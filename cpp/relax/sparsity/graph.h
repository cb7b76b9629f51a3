// Undirected graphs on the vertices 0..n-1, and the two ways a sparse
// relaxation turns one into blocks: connected components, and the maximal
// cliques of a chordal extension.
#pragma once
#include <cstdint>
#include <vector>

namespace zerandol::sparsity {

using VertexSet = std::vector<std::uint32_t>;  // ascending

class Graph {
 public:
  explicit Graph(std::uint32_t vertices) : adjacent_(vertices) {}

  std::uint32_t size() const { return static_cast<std::uint32_t>(adjacent_.size()); }
  // Self loops are dropped; repeated edges are merged by finish().
  void add_edge(std::uint32_t a, std::uint32_t b) {
    if (a == b) return;
    adjacent_[a].push_back(b);
    adjacent_[b].push_back(a);
  }
  // Sorts every neighbour list and drops repeats; call before reading.
  void finish();
  const VertexSet& neighbours(std::uint32_t v) const { return adjacent_[v]; }

 private:
  std::vector<VertexSet> adjacent_;
};

// The connected components, each ascending, ordered by their first vertex.
std::vector<VertexSet> connected_components(const Graph& graph);

// The maximal cliques of the chordal extension that eliminating vertices
// in order of least current degree yields (an approximately minimum fill),
// each ascending, ordered by their first vertex. Every edge of the graph
// lies in at least one of them. Ties go to the latest vertex: extensions
// of equal fill can differ in which words share a clique, and this one
// kept each square's words together on the Broyden benchmarks where the
// first vertex did not.
std::vector<VertexSet> chordal_cliques(const Graph& graph);

}  // namespace zerandol::sparsity
