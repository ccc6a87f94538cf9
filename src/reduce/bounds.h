// Lower bounds on the minimum cover of a simple graph over 1..n (each
// edge once), for the kernel the reducer leaves or for any graph.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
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
// reducer holds its kernel, without building them again; -1 when `stop`
// (may be null) turned true.
int greedy_clique_partition(const Csr &graph,
                            const std::atomic<bool> *stop = nullptr);
// The fewest cliques of the greedy partitions above and, on graphs dense
// enough, of the partition taken largest first (exact/largest_first.h),
// which finds the CSP variables' cliques of BHOSLIB's graphs however they
// are numbered; -1 when `stop` (may be null) turned true.
int clique_partition_count(const Csr &graph,
                           const std::atomic<bool> *stop = nullptr);
// The same on rows as the graph store holds them: the neighbours of v, in
// 1..n, are rows[v][0 .. degree[v]) for v in 1..n. The rows are only
// read, so another thread may run a search on the same store meanwhile.
// When `stop` (may be null) turns true the partition gives up and returns
// -1. Its passes run one after another, on the caller's thread.
int greedy_clique_partition(int n, const int *const *rows, const int *degree,
                            const std::atomic<bool> *stop = nullptr);
// The cliques of the partition taken largest first on the same rows, where
// the graph is dense enough for it and within its budget; -1 where it is
// not tried or gives up (`stop` turning true among the reasons).
int largest_first_clique_count(int n, const int *const *rows,
                               const int *degree,
                               const std::atomic<bool> *stop = nullptr);

// The partition above on the graph store's rows, then improved round by
// round: each round takes the vertices clique by clique, in a changing
// order of the cliques, through the same greedy rule, which never needs
// more cliques than it was given (iterated greedy, after Culberson and
// Luo's for colourings). `better` hears the first count and each smaller
// one; the rounds go on while it returns true, `stop` (may be null) is
// false and they still gain. Returns the last count, or -1 when stopped
// before the first. With `clique_of`, each vertex's clique in that last
// partition is left in it ([1, n]; slot 0 -1). The rows are only read.
int improve_clique_partition(int n, const int *const *rows, const int *degree,
                             const std::atomic<bool> *stop,
                             const std::function<bool(int)> &better,
                             std::vector<int> *clique_of = nullptr);

// The graph in compressed rows, vertex v + 1 in row v.
// With `stop` (may be null), ends early once it is true, the rows then of
// no use (the caller reads the flag).
Csr csr_of(int n, const std::vector<Edge> &edges,
           const std::atomic<bool> *stop = nullptr);
// The same from rows as the graph store holds them (see above).
Csr csr_of_rows(int n, const int *const *rows, const int *degree);

// True when `cover` (indexed 1..n) touches every edge.
bool is_cover(const std::vector<Edge> &edges, const std::vector<char> &cover);

}  // namespace vcreduce
