// Lower bounds on the minimum cover of a simple graph over 1..n (each
// edge once), for the kernel the reducer leaves or for any graph.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/edge.h"
#include "reduce/lp.h"

namespace vcreduce {

// Size of a maximum matching of the bipartite double cover: twice the LP
// optimum, so tau >= ceil(result / 2).
int64_t double_cover_matching(int n, const std::vector<Edge> &edges);
// Number of cliques of a greedy partition of 1..n: tau >= n - result.
int greedy_clique_partition(int n, const std::vector<Edge> &edges);
// The same on the graph in compressed rows (vertex v + 1 in row v), as the
// reducer holds its kernel, without building them again.
int greedy_clique_partition(const Csr &graph);

// The graph in compressed rows, vertex v + 1 in row v.
Csr csr_of(int n, const std::vector<Edge> &edges);

// True when `cover` (indexed 1..n) touches every edge.
bool is_cover(const std::vector<Edge> &edges, const std::vector<char> &cover);

}  // namespace vcreduce
