// Components and chordal cliques of small graphs whose answers are checked
// by hand: the cycle needs one chord, a chordal graph none, and every edge
// lies in some clique; a tie in degree goes to the latest vertex.
#include <cstdint>
#include <utility>
#include <vector>

#include "relax/sparsity/graph.h"
#include "tests/check.h"

namespace {

using zerandol::sparsity::Graph;
using zerandol::sparsity::VertexSet;

Graph graph_of(std::uint32_t n, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges) {
  Graph g(n);
  for (const auto& [a, b] : edges) g.add_edge(a, b);
  g.finish();
  return g;
}

bool covers(const std::vector<VertexSet>& cliques, std::uint32_t a, std::uint32_t b) {
  for (const VertexSet& c : cliques) {
    bool has_a = false, has_b = false;
    for (std::uint32_t v : c) {
      has_a = has_a || v == a;
      has_b = has_b || v == b;
    }
    if (has_a && has_b) return true;
  }
  return false;
}

TEST_CASE(components_of_two_paths_and_an_isolated_vertex) {
  const Graph g = graph_of(6, {{0, 2}, {2, 4}, {1, 3}, {3, 1}, {4, 4}});
  CHECK_EQ(zerandol::sparsity::connected_components(g), (std::vector<VertexSet>{{0, 2, 4}, {1, 3}, {5}}));
}

TEST_CASE(a_chordal_graph_keeps_its_maximal_cliques) {
  // two triangles sharing the edge 1-2, and a pendant vertex 4 on 3
  const Graph g = graph_of(5, {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}, {3, 4}});
  CHECK_EQ(zerandol::sparsity::chordal_cliques(g), (std::vector<VertexSet>{{0, 1, 2}, {1, 2, 3}, {3, 4}}));
}

TEST_CASE(a_cycle_of_six_takes_three_chords) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
  for (std::uint32_t v = 0; v < 6; ++v) edges.emplace_back(v, (v + 1) % 6);
  const auto cliques = zerandol::sparsity::chordal_cliques(graph_of(6, edges));
  // a triangulated hexagon: four triangles
  CHECK_EQ(cliques.size(), std::size_t{4});
  for (const VertexSet& c : cliques) CHECK_EQ(c.size(), std::size_t{3});
  for (const auto& [a, b] : edges) CHECK(covers(cliques, a, b));
}

TEST_CASE(a_tie_in_degree_eliminates_the_latest_vertex) {
  // every vertex of the 4-cycle has degree 2: eliminating 3 first takes the chord 0-2
  const Graph g = graph_of(4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}});
  CHECK_EQ(zerandol::sparsity::chordal_cliques(g), (std::vector<VertexSet>{{0, 1, 2}, {0, 2, 3}}));
}

TEST_CASE(cliques_of_a_complete_graph_and_of_no_edges) {
  CHECK_EQ(zerandol::sparsity::chordal_cliques(graph_of(3, {{0, 1}, {1, 2}, {0, 2}})),
           (std::vector<VertexSet>{{0, 1, 2}}));
  CHECK_EQ(zerandol::sparsity::chordal_cliques(graph_of(3, {})), (std::vector<VertexSet>{{0}, {1}, {2}}));
  CHECK_EQ(zerandol::sparsity::chordal_cliques(graph_of(0, {})), std::vector<VertexSet>{});
}

}  // namespace
