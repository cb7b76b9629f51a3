#include "relax/sparsity/graph.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <queue>
#include <utility>

#include "core/interrupt.h"

namespace zerandol::sparsity {

namespace {

std::vector<VertexSet> in_order(std::vector<VertexSet> sets) {
  for (VertexSet& s : sets) std::sort(s.begin(), s.end());
  std::sort(sets.begin(), sets.end(), [](const VertexSet& a, const VertexSet& b) { return a.front() < b.front(); });
  return sets;
}

}  // namespace

void Graph::finish() {
  for (VertexSet& list : adjacent_) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
}

std::vector<VertexSet> connected_components(const Graph& graph) {
  const std::uint32_t n = graph.size();
  constexpr std::uint32_t kUnseen = ~std::uint32_t{0};
  std::vector<std::uint32_t> component(n, kUnseen);
  std::vector<VertexSet> out;
  std::vector<std::uint32_t> stack;
  interrupt::Checkpoint checkpoint;
  for (std::uint32_t start = 0; start < n; ++start) {
    if (component[start] != kUnseen) continue;
    const auto c = static_cast<std::uint32_t>(out.size());
    out.emplace_back();
    component[start] = c;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::uint32_t v = stack.back();
      stack.pop_back();
      out[c].push_back(v);
      checkpoint.steps(graph.neighbours(v).size() + 1);
      for (std::uint32_t u : graph.neighbours(v))
        if (component[u] == kUnseen) {
          component[u] = c;
          stack.push_back(u);
        }
    }
  }
  return in_order(std::move(out));
}

// Eliminating v turns its remaining neighbours into a clique (the fill);
// {v} and those neighbours form v's candidate clique. A candidate is not
// maximal exactly when some earlier-eliminated vertex whose first later
// neighbour is v has a candidate one larger (it then contains v's).
std::vector<VertexSet> chordal_cliques(const Graph& graph) {
  const std::uint32_t n = graph.size();
  std::vector<VertexSet> adjacent(n);
  for (std::uint32_t v = 0; v < n; ++v) adjacent[v] = graph.neighbours(v);
  std::vector<char> eliminated(n, 0);
  std::vector<VertexSet> candidate(n);
  std::vector<std::uint32_t> position(n), order;
  using Entry = std::pair<std::size_t, std::uint32_t>;  // (degree when pushed, vertex)
  // Least degree first; among equals the latest vertex, so that the first
  // vertices (a generating set's short words, joined to most others) are
  // eliminated last, into the final cliques together.
  auto after = [](const Entry& a, const Entry& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; };
  std::priority_queue<Entry, std::vector<Entry>, decltype(after)> queue(after);
  for (std::uint32_t v = 0; v < n; ++v) queue.emplace(adjacent[v].size(), v);
  interrupt::Checkpoint checkpoint;
  VertexSet merged;
  while (!queue.empty()) {
    const auto [degree, v] = queue.top();
    queue.pop();
    if (eliminated[v] || degree != adjacent[v].size()) continue;  // stale entry
    eliminated[v] = 1;
    position[v] = static_cast<std::uint32_t>(order.size());
    order.push_back(v);
    const VertexSet& rest = adjacent[v];
    candidate[v] = rest;
    candidate[v].push_back(v);
    for (std::uint32_t u : rest) {
      checkpoint.steps(adjacent[u].size() + rest.size());
      merged.clear();
      std::set_union(adjacent[u].begin(), adjacent[u].end(), rest.begin(), rest.end(), std::back_inserter(merged));
      std::erase_if(merged, [&](std::uint32_t w) { return w == u || w == v; });
      adjacent[u].swap(merged);
      queue.emplace(adjacent[u].size(), u);
    }
    adjacent[v].clear();
  }
  std::vector<char> maximal(n, 1);
  for (std::uint32_t u : order) {
    const VertexSet& c = candidate[u];
    if (c.size() < 2) continue;
    std::uint32_t parent = u;
    for (std::uint32_t w : c)
      if (w != u && (parent == u || position[w] < position[parent])) parent = w;
    if (candidate[parent].size() + 1 == c.size()) maximal[parent] = 0;
  }
  std::vector<VertexSet> out;
  for (std::uint32_t v = 0; v < n; ++v)
    if (maximal[v]) out.push_back(std::move(candidate[v]));
  return in_order(std::move(out));
}

}  // namespace zerandol::sparsity
