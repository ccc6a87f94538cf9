#include "vcsolve/small_exact.h"

#include <bit>

#include "vcsolve/clock.h"
#include "vcsolve/stop.h"

namespace {

using Set = uint64_t;

struct Tree {
  int n = 0;
  Set adjacent[small_exact_limit] = {};
  Set best = 0;
  int best_size = 0;
  int64_t nodes = 0, budget = 0;
  bool gave_up = false;

  Set bit(int v) const { return Set(1) << v; }

  // Edges inside `left` need a cover vertex each for the edges of a
  // greedy matching: a lower bound on what `left` still needs.
  int matching_bound(Set left) const {
    int bound = 0;
    for (Set free = left; free;) {
      int v = std::countr_zero(free);
      free &= free - 1;
      Set partner = adjacent[v] & free;
      if (partner) {
        free &= ~bit(std::countr_zero(partner));
        bound++;
      }
    }
    return bound;
  }

  // taken: in the cover; left: still undecided, every edge from a
  // decided-out vertex already covered.
  void branch(Set taken, Set left) {
    if (gave_up) return;
    if (++nodes > budget || ((nodes & 1023) == 0 && stop_requested())) {
      gave_up = true;
      return;
    }
    int size = std::popcount(taken);
    int top = -1, top_degree = 0;
    for (Set s = left; s; s &= s - 1) {
      int v = std::countr_zero(s);
      int d = std::popcount(adjacent[v] & left);
      if (d > top_degree) top = v, top_degree = d;
    }
    if (top < 0) {  // no edge left
      if (size < best_size) best = taken, best_size = size;
      return;
    }
    if (size + matching_bound(left) >= best_size) return;
    // A vertex of degree one: its neighbour is as good as it, always.
    for (Set s = left; s; s &= s - 1) {
      int v = std::countr_zero(s);
      Set around = adjacent[v] & left;
      if (std::popcount(around) == 1) {
        branch(taken | around, left & ~around & ~bit(v));
        return;
      }
    }
    Set around = adjacent[top] & left;
    branch(taken | bit(top), left & ~bit(top));
    // Without top, every neighbour is in the cover.
    branch(taken | around, left & ~around & ~bit(top));
  }
};

}  // namespace

std::optional<SearchResult> solve_small_exactly(const EdgeGraph &g,
                                                int64_t node_budget) {
  if (g.n > small_exact_limit || !g.loop_vertices.empty()) return std::nullopt;
  double start_cpu = process_cpu_seconds(), start_wall = monotonic_seconds();
  Tree t;
  t.n = g.n;
  t.budget = node_budget;
  for (const Edge &e : g.edges) {
    t.adjacent[e.end1 - 1] |= t.bit(e.end2 - 1);
    t.adjacent[e.end2 - 1] |= t.bit(e.end1 - 1);
  }
  // Every vertex with an edge: a cover to improve on.
  for (int v = 0; v < g.n; v++)
    if (t.adjacent[v]) t.best |= t.bit(v);
  t.best_size = std::popcount(t.best);
  int initial = t.best_size;
  t.best_size++;  // so that the first complete leaf is taken
  Set all = g.n == 64 ? ~Set(0) : (Set(1) << g.n) - 1;
  t.branch(0, all);
  if (t.gave_up) return std::nullopt;

  SearchResult r;
  r.method = "exact";
  r.initial_size = initial;
  r.size = std::popcount(t.best);
  r.steps = t.nodes;
  r.cpu_time = r.total_cpu = process_cpu_seconds() - start_cpu;
  r.wall_time = monotonic_seconds() - start_wall;
  r.stop = StopReason::optimal;
  r.proven = true;
  r.in_cover.assign(size_t(g.n) + 1, 0);
  for (int v = 0; v < g.n; v++) r.in_cover[size_t(v) + 1] = (t.best >> v) & 1;
  return r;
}
