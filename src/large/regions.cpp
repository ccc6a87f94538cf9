#include "large/regions.h"

#include <vector>

#include "cover/cover_state.h"
#include "exact/exact.h"
#include "graph/instance.h"

int region_size = 160;
int region_node_limit = 5000;

namespace {

// The work of a ball in search steps: on the 10-million-edge geometric
// graph's kernel a step costs about 2 us, the ball's lists are read at
// about 0.01 us an entry, a tree costs about 0.5 us a vertex or list entry
// of its graph to set up and 0.4 us a node.
constexpr int64_t nodes_per_step = 5;
constexpr int64_t entries_per_step = 200;
constexpr int64_t tree_entries_per_step = 4;

uint64_t random_state = 1;
uint32_t below(uint32_t bound) {
  random_state ^= random_state >> 12;
  random_state ^= random_state << 25;
  random_state ^= random_state >> 27;
  const uint32_t x = uint32_t((random_state * 0x2545f4914f6cdd1dull) >> 32);
  return uint32_t((uint64_t(x) * bound) >> 32);
}

// Per vertex: the ball it was last taken into (mark), and its place among
// the ball's free vertices (-1 otherwise).
std::vector<int> mark, place;
int ball_count = 0;

}  // namespace

void regions_seed(uint64_t seed) {
  random_state = seed * 0x9e3779b97f4a7c15ull | 1;
}

RegionOutcome improve_regions(int64_t budget, void (*moved)(int),
                              bool (*stop)()) {
  RegionOutcome out;
  const int n = v_num;
  if (n == 0) return out;
  if (int(mark.size()) != n + 1) {
    mark.assign(size_t(n) + 1, 0);
    place.assign(size_t(n) + 1, -1);
    ball_count = 0;
  }
  std::vector<int> ball, free_vertices;
  std::vector<char> best;
  vcexact::Graph g;
  int64_t entries = 0, nodes = 0, tree_entries = 0;
  for (;;) {
    out.work = entries / entries_per_step + nodes / nodes_per_step +
               tree_entries / tree_entries_per_step;
    if (out.work >= budget) break;
    if ((out.tries & 15) == 15 && stop()) break;
    out.tries++;
    if (++ball_count == INT32_MAX) {  // the marks wrap: start them afresh
      mark.assign(size_t(n) + 1, 0);
      ball_count = 1;
    }
    const int stamp = ball_count;
    const int centre = 1 + int(below(uint32_t(n)));
    ball.assign(1, centre);
    mark[centre] = stamp;
    for (size_t i = 0; i < ball.size() && int(ball.size()) < region_size;
         i++) {
      const int v = ball[i];
      const int *adj = v_adj[v];
      entries += v_edge_count[v];
      for (int k = 0, d = v_edge_count[v];
           k < d && int(ball.size()) < region_size; k++)
        if (mark[adj[k]] != stamp) {
          mark[adj[k]] = stamp;
          ball.push_back(adj[k]);
        }
    }
    // A vertex with a neighbour outside the ball and outside the cover
    // stays in the cover, as does one with a loop (a graph searched as
    // read keeps its loops and parallel edges); the others are free.
    free_vertices.clear();
    int held = 0;
    for (int v : ball) {
      const int *adj = v_adj[v];
      bool pinned = false;
      entries += v_edge_count[v];
      for (int k = 0, d = v_edge_count[v]; k < d && !pinned; k++)
        pinned = (mark[adj[k]] != stamp && !v_in_c[adj[k]]) || adj[k] == v;
      if (pinned) continue;
      place[v] = int(free_vertices.size());
      free_vertices.push_back(v);
      held += v_in_c[v] != 0;
    }
    // Fewer than two free members: no smaller cover of the free part
    // than the one held, bar one vertex that no edge needs, which the
    // search's own moves find.
    if (held >= 2) {
      g.n = int(free_vertices.size());
      g.adj.assign(size_t(g.n), {});
      best.assign(size_t(g.n), 0);
      // The tree takes each edge once: a parallel edge's copies are skipped.
      std::vector<int> seen_from(size_t(g.n), -1);
      for (int i = 0; i < g.n; i++) {
        const int v = free_vertices[size_t(i)];
        best[size_t(i)] = char(v_in_c[v] != 0);
        const int *adj = v_adj[v];
        for (int k = 0, d = v_edge_count[v]; k < d; k++) {
          if (mark[adj[k]] != stamp) continue;
          const int p = place[adj[k]];
          if (p < 0 || seen_from[size_t(p)] == i) continue;
          seen_from[size_t(p)] = i;
          g.adj[size_t(i)].push_back(p);
        }
        tree_entries += 1 + int64_t(g.adj[size_t(i)].size());
      }
      vcexact::Tree tree;
      const int64_t limit = region_node_limit;
      tree.stop = [&tree, limit] { return tree.nodes > limit; };
      tree.on_caller_stack = true;
      // The search at the partition bound first spent nearly all of the
      // node limit on these balls and found less: from a 20 s cover of the
      // geometric graph's kernel, 930 vertices in 15 s with it, 1,057
      // without, 1,527 without and balls of 160 vertices.
      tree.partition_first = false;
      vcexact::branch_and_reduce(g, best, tree);
      nodes += tree.nodes;
      int now = 0;
      for (char b : best) now += b;
      if (now < held) {
        // Additions first: the state never leaves an edge uncovered for
        // longer than the change.
        for (int i = 0; i < g.n; i++) {
          const int v = free_vertices[size_t(i)];
          if (best[size_t(i)] && !v_in_c[v]) {
            add(v);
            c_size++;
            moved(v);
          }
        }
        for (int i = 0; i < g.n; i++) {
          const int v = free_vertices[size_t(i)];
          if (!best[size_t(i)] && v_in_c[v]) {
            remove(v);
            c_size--;
            moved(v);
          }
        }
        out.gain += held - now;
      }
    }
    for (int v : free_vertices) place[v] = -1;
  }
  return out;
}
