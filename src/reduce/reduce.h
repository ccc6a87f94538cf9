// Exact reductions for minimum vertex cover and a certified lower bound.
//
// reduce_graph() takes any edge list over 1..n (parallel edges and
// self-loops allowed), settles it into a simple graph, and applies exact
// rules to a fixpoint. What is left, the kernel, is renumbered 1..k. Every
// minimum cover of the kernel lifts to a minimum cover of the input, and
// its size plus the offset is the input's optimum:
//
//   tau(G) = offset + tau(kernel).
//
// The module owns no process-wide state, so a front end may keep a
// reduction alive while the engine holds the kernel as its instance.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "graph/edge.h"
#include "reduce/bounds.h"
#include "reduce/rules.h"

namespace vcreduce {

struct RuleStats {
  int64_t applications = 0;
  int64_t vertices_removed = 0;  // net: a fold removes two
  int64_t edges_removed = 0;
  int64_t offset = 0;            // its share of the offset
};

struct ReduceStats {
  int original_n = 0;
  int64_t original_m = 0;           // as given, loops and copies included
  int64_t parallel_edges = 0;       // copies dropped while settling
  int kernel_n = 0;
  int64_t kernel_m = 0;
  int lp_rounds = 0;                // matchings computed
  // List entries the domination checks of the rules read, and whether
  // they reached ReduceOptions::domination_budget (the rule was then
  // given up for the rest of the run).
  int64_t domination_work = 0;
  bool domination_cut = false;
  RuleStats rule[kRuleCount];
  double seconds_settle = 0;        // building the simple graph
  double seconds_rules = 0;         // the local rules, all rounds
  double seconds_lp = 0;            // matchings and LP fixing
  double seconds_bound = 0;         // the kernel's lower bounds
  double seconds_total = 0;
};

class Reduction {
 public:
  // The kernel: vertices 1..kernel_n, each edge once, no loops; empty when
  // options.kernel_sink took the edges (stats.kernel_m counts them).
  int kernel_n = 0;
  std::vector<Edge> kernel_edges;
  // Vertices every lifted cover has besides the kernel cover's.
  int64_t offset = 0;

  // offset + max(ceil(LP(kernel)), clique-cover bound of the kernel); never
  // above tau of the input. Zero parts when options.bounds is off.
  int64_t lp_bound = 0;      // offset + ceil(LP value of the kernel)
  int64_t clique_bound = 0;  // offset + k - #cliques (clique_partition_count)
  int64_t lower_bound = 0;
  // Twice the LP optimum of the kernel when the last LP round found it (it
  // changed nothing), else -1; lp_bound is offset + (kernel_twice_lp + 1) / 2
  // then, even with options.bounds off, so that a caller who computes the
  // bounds later need not match the kernel again.
  int64_t kernel_twice_lp = -1;

  ReduceStats stats;

  // options.abandon turned true before the end: there is no kernel (it
  // and the bounds are 0) and nothing is to be lifted.
  bool abandoned = false;

  // kernel_cover[i] for i in 1..kernel_n (index 0 ignored) -> a cover of
  // the input, indexed 1..n. The result is a cover of the input whenever
  // the argument covers the kernel, and its size is offset plus the
  // argument's size.
  std::vector<char> lift(const std::vector<char> &kernel_cover) const;
  // The same from a list of kernel vertices; returns input vertices,
  // sorted.
  std::vector<int> lift_list(const std::vector<int> &kernel_vertices) const;

  // Input vertex that kernel vertex i (1..kernel_n) stands for. A folded
  // vertex keeps the id of one of the vertices it absorbed.
  int original_id(int kernel_vertex) const {
    return kernel_to_id_[kernel_vertex];
  }

 private:
  friend class Reducer;
  int n_ = 0;
  // Per input vertex: 1 taken, 0 dropped, -1 decided by lifting.
  std::vector<signed char> fixed_;
  std::vector<int> kernel_to_id_;  // [1, kernel_n]
  struct Fold {
    int v, u, w;  // v had neighbours u, w; the fold lives on as u
  };
  std::vector<Fold> folds_;
};

// The most vertices a reduction takes: its rows are indexed to n + 1.
inline constexpr int kMaxVertices = INT_MAX - 2;

// Never throws for valid vertex numbers (the caller checks 1 <= end <= n)
// but std::length_error for n above kMaxVertices, and std::bad_alloc.
Reduction reduce_graph(int n, const std::vector<Edge> &edges,
                       const ReduceOptions &options = {});

// An edge list without loops as rows: row v is adj[start[v], start[v + 1])
// for v in 1..n, v's neighbours in edge order, parallel copies kept (the
// rows reduce_graph() settles first), and adj holds 8 more readable
// entries (0) past the last row. Room for a quarter more is reserved, as
// the reducer wants it.
struct InputRows {
  int n = 0;
  std::vector<int64_t> start;  // [1, n + 1]
  std::vector<int> adj;
};
// Throws std::length_error for n above kMaxVertices.
InputRows input_rows(int n, const std::vector<Edge> &edges);

// The same reduction from the rows input_rows(n, edges) built, which it
// takes over (a caller that needed them too saves building them twice).
Reduction reduce_graph(int n, const std::vector<Edge> &edges,
                       const ReduceOptions &options, InputRows &&rows);

}  // namespace vcreduce
