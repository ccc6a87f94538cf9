#include "vcsolve/problem.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "graph/memory.h"
#include "graph/store.h"
#include "reduce/bounds.h"
#include "reduce/lp.h"
#include "vcsolve/late_bound.h"
#include "vcsolve/stop.h"

EdgeGraph complement_of(const EdgeGraph &g) {
  int64_t n = g.n;
  // Distinct neighbours per vertex, sorted, so each pair is tested by a
  // walk instead of an n-by-n matrix.
  std::vector<int64_t> start(size_t(n) + 2, 0);
  for (const Edge &e : g.edges) {
    start[e.end1 + 1]++;
    start[e.end2 + 1]++;
  }
  for (int64_t v = 1; v <= n + 1; v++) start[v] += start[v - 1];
  std::vector<int> adj(static_cast<size_t>(start[n + 1]));
  std::vector<int64_t> fill(start.begin(), start.end());
  for (const Edge &e : g.edges) {
    adj[size_t(fill[e.end1]++)] = e.end2;
    adj[size_t(fill[e.end2]++)] = e.end1;
  }
  int64_t distinct = 0;
  std::vector<int64_t> end(size_t(n) + 1, 0);
  for (int64_t v = 1; v <= n; v++) {
    auto first = adj.begin() + start[v], last = adj.begin() + start[v + 1];
    std::sort(first, last);
    end[v] = std::unique(first, last) - adj.begin();
    distinct += end[v] - start[v];
  }
  distinct /= 2;
  int64_t count = n * (n - 1) / 2 - distinct;

  MemoryLimit have = memory_limit();
  // This list plus the engine's store: about 44 bytes per edge in all.
  double need = 44.0 * double(count);
  if (count > INT32_MAX || need > have.bytes)
    throw std::runtime_error(
        "the complement of a graph with " + std::to_string(n) +
        " vertices and " + std::to_string(distinct) + " distinct edges has " +
        std::to_string(count) + " edges, which need about " +
        std::to_string(int64_t(need / 1048576)) + " MB" +
        (count > INT32_MAX ? ", more than the graph store's 32-bit edge count"
                           : ", more than the " +
                                 std::to_string(int64_t(have.bytes / 1048576)) +
                                 " MB " + have.what));

  EdgeGraph c;
  c.format = g.format;
  c.n = g.n;
  c.labels = g.labels;
  c.names = g.names;
  c.edges.reserve(size_t(count));
  for (int v = 1; v <= g.n; v++) {
    int64_t k = start[v];
    for (int u = v + 1; u <= g.n; u++) {
      while (k < end[v] && adj[size_t(k)] < u) k++;
      if (k < end[v] && adj[size_t(k)] == u) continue;
      c.edges.push_back({v, u});
    }
  }
  return c;
}

/*------------------------------------------------------------------------*/
// The exact reduction stage.

namespace {

// The search gets g itself: lifting and restricting change nothing.
void hand_over_as_given(Reduction &r, std::shared_ptr<const EdgeGraph> g) {
  r.m = g->m();
  r.graph = std::move(g);
  r.lift = [](const CoverFlags &cover) { return cover; };
  r.restrict = r.lift;
}

}  // namespace

Reduction reduce(std::shared_ptr<const EdgeGraph> g, bool exact_rules,
                 bool bounds_may_wait, vcreduce::InputRows *rows,
                 bool stoppable) {
  vcreduce::ReduceOptions options;
  // With a cover at hand a stop wants it now: the reduction is given up
  // wherever it is and the graph goes to the search as it is.
  if (stoppable) options.abandon = stop_signalled();
  if (!exact_rules)  // only the bounds, on the graph as it is
    options.all_rules_off();
  // The graph as read goes to the search unchanged: its bounds now.
  if (!exact_rules && g->loop_vertices.empty()) bounds_may_wait = false;
  options.bounds = !bounds_may_wait;
  // A large kernel goes straight into the store: the engine's arrays are
  // the largest of the run, and a copy of the kernel beside them would
  // add a quarter (8 bytes an edge to their 36).
  bool sunk = false;
  if (bounds_may_wait)
    options.kernel_sink = [&sunk, given = g->n](int n, int64_t m) -> Edge * {
      // A kernel of as many vertices as the graph is the graph (nothing
      // was removed, folds included), which the search gets instead: in
      // the store it would only be copied out again for its bounds.
      if (m < late_bound_from || n == given) return nullptr;
      Edge *to = open_instance(n, m);
      sunk = to != nullptr;
      return to;
    };
  // A loop is settled by the stage itself, which puts its vertex in the
  // cover, also when the rules are off.
  std::vector<Edge> with_loops;
  if (!g->loop_vertices.empty()) {
    with_loops = g->edges;
    for (int v : g->loop_vertices) with_loops.push_back({v, v});
  }
  auto exact = std::make_shared<vcreduce::Reduction>(
      rows && g->loop_vertices.empty()
          ? vcreduce::reduce_graph(g->n, g->edges, options, std::move(*rows))
          : vcreduce::reduce_graph(
                g->n, g->loop_vertices.empty() ? g->edges : with_loops,
                options));
  if (exact->abandoned) {
    Reduction r;
    r.exact_rules = exact_rules;
    r.abandoned = true;
    r.stats = exact->stats;
    r.stats.original_n = g->n;
    r.stats.original_m = g->m();
    r.stats.kernel_n = g->n;
    r.stats.kernel_m = g->m();
    hand_over_as_given(r, std::move(g));
    return r;
  }
  if (sunk && close_instance() != 1)  // a kernel's edges pass its checks
    throw std::logic_error("the kernel was refused by the graph store");
  if (bounds_may_wait && exact->kernel_n == g->n &&
      !(stoppable && *stop_signalled())) {
    // Nothing removed, so the search gets g itself, whose rows are not the
    // kernel's: the bounds now, on the kernel's rows, as reduce_graph()
    // computes them.
    auto t = std::chrono::steady_clock::now();
    // A stop meanwhile leaves out what is not known by then.
    const std::atomic<bool> *stop = stoppable ? stop_signalled() : nullptr;
    const vcreduce::Csr rows =
        vcreduce::csr_of(exact->kernel_n, exact->kernel_edges, stop);
    int64_t twice_lp = exact->kernel_twice_lp;
    if (twice_lp < 0 && !(stop && *stop)) {
      const vcreduce::LpSolution lp =
          vcreduce::solve_lp(rows, false, {}, vcreduce::MatchingWay::race, stop);
      twice_lp = lp.stopped ? 0 : lp.matching;
    }
    exact->lp_bound = exact->offset + (twice_lp + 1) / 2;
    const int cliques =
        stop && *stop ? -1 : vcreduce::clique_partition_count(rows, stop);
    exact->clique_bound =
        cliques < 0 ? 0 : exact->offset + exact->kernel_n - cliques;
    exact->lower_bound = std::max(exact->lp_bound, exact->clique_bound);
    exact->stats.seconds_bound =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t)
            .count();
    exact->stats.seconds_total += exact->stats.seconds_bound;
    bounds_may_wait = false;
  } else if (bounds_may_wait && exact->kernel_twice_lp >= 0) {
    exact->lp_bound = exact->offset + (exact->kernel_twice_lp + 1) / 2;
    exact->lower_bound = exact->lp_bound;
  }
  Reduction r;
  r.exact_rules = exact_rules;
  r.bounds_pending = bounds_may_wait;
  r.kernel_twice_lp = exact->kernel_twice_lp;
  r.lower_bound = exact->lower_bound;
  r.lp_bound = exact->lp_bound;
  r.clique_bound = exact->clique_bound;
  r.stats = exact->stats;
  if (exact->kernel_n == g->n || (!exact_rules && g->loop_vertices.empty())) {
    // Nothing removed (kernel_n == n rules out folds too): the graph as
    // read keeps its edge order, and with it the course of the search.
    hand_over_as_given(r, std::move(g));
    return r;
  }
  auto kernel = std::make_shared<EdgeGraph>();
  kernel->format = g->format;
  kernel->n = exact->kernel_n;
  kernel->edges = std::move(exact->kernel_edges);
  r.installed = sunk;
  r.m = exact->stats.kernel_m;
  r.graph = std::move(kernel);
  r.forced = static_cast<int>(exact->offset);
  r.lift = [exact](const CoverFlags &cover) { return exact->lift(cover); };
  r.restrict = [exact](const CoverFlags &cover) {
    CoverFlags start(size_t(exact->kernel_n) + 1, 0);
    for (int i = 1; i <= exact->kernel_n; i++)
      start[size_t(i)] = cover[size_t(exact->original_id(i))];
    return start;
  };
  return r;
}
