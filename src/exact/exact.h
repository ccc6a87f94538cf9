// Minimum vertex cover solved to proven optimality: the graph (a kernel, as
// a rule) is split into connected components, and each is given either to
// a maximum-clique branch-and-bound on its complement (dense components)
// or to a branch-and-reduce search (all others). A cover found elsewhere,
// by the local search for instance, seeds both as the first incumbent, so
// the trees only have to prove it or improve on it.
//
// The stage owns no process-wide state and never touches the engine's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graph/edge.h"

namespace vcexact {

enum class Method { none, clique, branch, matching };
// "none", "clique", "branch", "matching"
const char *method_name(Method method);

// A simple graph over 0..n-1: each edge once in both ends' lists.
struct Graph {
  int n = 0;
  std::vector<std::vector<int>> adj;
  int64_t m() const;
};

// Builds the simple graph of an edge list over 1..n (vertex v becomes v-1);
// loops are dropped and parallel edges kept once.
Graph graph_from_edges(int n, const std::vector<Edge> &edges);

struct Figures {  // a snapshot for progress displays
  int64_t lower = 0;  // no cover is smaller
  int64_t upper = 0;  // the best cover held
  int64_t nodes = 0;  // tree nodes so far, every component
  double seconds = 0;
};

struct Options {
  // Polled every few hundred nodes; true ends the search, which then
  // reports its best cover and its best proven bound.
  std::function<bool()> stop;
  // Called at every change of the bounds and at the polls.
  std::function<void(const Figures &)> progress;
  // Components with at least this density (2m / (k(k-1))) go to the clique
  // method when they fit its size limit; the others to branch-and-reduce,
  // whose LP bound is strong on sparse graphs. On vc-exact_041 (200
  // vertices, density 0.05) the clique method proves the optimum in 9.4 s
  // against 28.7 s for branch-and-reduce; on hamming10-2's complement
  // (1024 vertices, density 0.01) branch-and-reduce needs 0.1 s, the
  // clique method 5.5 s. MANN_a45's complement (density 0.0037) would gain
  // from a lower threshold (clique 7.7 s, branch-and-reduce 15.3 s), but
  // any threshold below 0.0098 also sends hamming10-2's: the rule stays.
  double clique_density = 0.01;
  // The largest component the clique method is given: its complement is
  // held as k bitsets of k bits, k^2 / 8 bytes.
  int clique_max_n = 8192;
  // The largest component a line-graph check and matching is tried on:
  // Boost's matching cannot be stopped, and grows faster than linearly on
  // large roots (a random line graph of 72807 vertices 0.56 s, of 146736
  // 3.2 s), where the time limit may be a second.
  int matching_max_n = 50000;
  // Force one of the trees, clique or branch, on every component, with no
  // line-graph check before it (testing, --method).
  Method force = Method::none;
  // The size of a cover of the whole graph held elsewhere (a local search
  // running beside), polled with stop. Each component prunes against it
  // less the other components' lower bounds, so the tree may prove that
  // cover optimal without having it; the result's lower bound then says
  // so.
  std::function<int64_t()> upper;
};

struct ComponentReport {
  int n = 0;
  int64_t m = 0;
  Method method = Method::none;
  bool optimal = false;
  int size = 0;         // the cover found for this component
  int lower_bound = 0;  // no cover of it is smaller
  int64_t nodes = 0;
  double seconds = 0;
  std::string note;     // why a component fell back, when one did
};

struct Result {
  bool optimal = false;  // every component proven
  bool stopped = false;  // the stop callback ended the search
  int64_t size = 0;
  int64_t lower_bound = 0;
  int64_t nodes = 0;
  double seconds = 0;  // wall seconds of the whole search
  // [1, n]: 1 for members of the cover found; a cover of every edge.
  std::vector<char> cover;
  std::vector<ComponentReport> components;  // smallest first
  // [1, n]: the index in `components` of each vertex's component; -1 for
  // a vertex without an edge (and entry 0).
  std::vector<int> component_of;
};

// Solves the graph of `edges` over 1..n. `incumbent` (may be empty, else
// indexed 1..n) must cover every edge; the result is never larger than it.
// A method that cannot get its memory leaves its component to the
// incumbent (or a greedy cover) and says so in the component's note.
Result solve(int n, const std::vector<Edge> &edges,
             const std::vector<char> &incumbent, const Options &options);

/*------------------------------------------------------------------------*/
// The two methods on one connected or unconnected simple graph, for tests
// and benchmarks. `best` is a cover of g (may be empty); on return it holds
// the smallest cover found. The result is true when that cover is proven
// optimal; `lower` receives the best proven lower bound either way.

// How often branch-and-reduce's rules fired, every node and component.
struct BranchCounts {
  int64_t folds = 0, unconfined = 0, crowns = 0, mirrors = 0;
  int64_t splits = 0;     // nodes solved component by component
  int64_t hand_offs = 0;  // reduced graphs given to the clique method

  BranchCounts &operator+=(const BranchCounts &c) {
    folds += c.folds;
    unconfined += c.unconfined;
    crowns += c.crowns;
    mirrors += c.mirrors;
    splits += c.splits;
    hand_offs += c.hand_offs;
    return *this;
  }
};

struct Tree {
  std::function<bool()> stop;
  std::function<int64_t()> upper;  // a cover size held elsewhere
  std::function<void(int64_t lower, int64_t upper, int64_t nodes)> progress;
  int64_t nodes = 0;
  int64_t lower = 0;
  // Branch-and-reduce gives a reduced graph of at least this density to
  // the clique method (above 1: never).
  double hand_off_density = 0.01;
  // Branch-and-reduce first looks for covers at the clique-partition bound
  // (exact/partition.h); false: the tree alone.
  bool partition_first = true;
  // Branch-and-reduce runs on a thread of its own with a deep stack; true
  // runs it on the caller's (small graphs only), whose CPU time then
  // counts it, as a search that polls its own thread's clock needs.
  bool on_caller_stack = false;
  // The clique method searches a node at depth 1 as a graph of its own,
  // its candidates numbered by their own degeneracy, and so the nodes at
  // depth 1 of that search, down to clique_own_depth levels, where its
  // colouring leaves at least clique_own_branches vertices to branch on (a
  // large subtree, which repays the renumbering) and its candidates'
  // density is below clique_own_density (brock400, 0.75, gains a quarter;
  // on gen400_p0.9_55, 0.9, the whole graph's order bounds its planted
  // clique far better); below the first level, not under clique_own_floor
  // (there p_hat1000-2's, 0.61, took no fewer nodes and 5% more time).
  int clique_own_depth = 2;
  size_t clique_own_branches = 32;
  double clique_own_density = 0.8;
  double clique_own_floor = 0.7;
  BranchCounts counts;
};

bool clique_cover_search(const Graph &g, std::vector<char> &best, Tree &tree);
bool branch_and_reduce(const Graph &g, std::vector<char> &best, Tree &tree);

// The maximum clique of a graph given by its own adjacency (not the
// complement), for tests: returns its vertices.
std::vector<int> maximum_clique(const Graph &g, Tree &tree);

}  // namespace vcexact
