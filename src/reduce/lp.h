// The half-integral LP of vertex cover through the bipartite double cover.
// Internal to the reduction stage.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace vcreduce {

// A simple graph over 0..n-1 in compressed rows: the neighbours of v are
// adj[start[v] .. start[v+1]).
struct Csr {
  int n = 0;
  std::vector<int64_t> start;  // n + 1 entries
  std::vector<int> adj;
};

struct LpSolution {
  // Maximum matching of the double cover: twice the LP optimum.
  int64_t matching = 0;
  // Twice an optimal half-integral value per vertex (0, 1 or 2); filled
  // only when asked for.
  std::vector<signed char> twice_value;
  // The matching found: right copy matched to the left copy of v, or -1.
  std::vector<int> match;
  // A stop came first: no matching, no values.
  bool stopped = false;
};

// A maximum matching of the double cover (left copy of v joined to the
// right copies of N(v)), then Koenig's theorem turns it into a minimum
// cover of the double cover, which halves into an optimal LP solution.
// `start_match` (may be empty) proposes pairs to begin from, such as the
// matching of a previous round; pairs that are no edge are ignored.
// How the maximum matching is found: on a large graph three ways race on
// threads by default (the first to finish stops the others); tests name
// one. The solution is the same whichever finds the matching. A `stop`
// (may be null) that turns true ends the work within a few thousand
// vertices of it, the solution then marked stopped.
enum class MatchingWay {
  race,
  karp_sipser,            // then depth-first phases, then layered ones
  by_degree_depth_first,  // a greedy by degree, then the same
  by_degree_layered       // a greedy by degree, then layered phases only
};
LpSolution solve_lp(const Csr &graph, bool want_values,
                    const std::vector<int> &start_match = {},
                    MatchingWay way = MatchingWay::race,
                    const std::atomic<bool> *stop = nullptr);

}  // namespace vcreduce
