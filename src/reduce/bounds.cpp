#include "reduce/bounds.h"

#include <algorithm>
#include <thread>

#include "graph/side_by_side.h"

namespace vcreduce {

namespace {
// Below this many adjacency entries a thread costs more than it saves.
constexpr int64_t kParallelFrom = 1 << 20;
}  // namespace

Csr csr_of(int n, const std::vector<Edge> &edges) {
  Csr g;
  g.n = n;
  g.start.assign(n + 1, 0);
  for (const Edge &e : edges) {
    g.start[e.end1]++;
    g.start[e.end2]++;
  }
  // Shift to 0-based rows: row v-1 holds vertex v.
  int64_t sum = 0;
  for (int v = 0; v < n; v++) {
    int64_t c = g.start[v + 1];
    g.start[v] = sum;
    sum += c;
  }
  g.start[n] = sum;
  g.adj.resize(sum);
  std::vector<int64_t> fill(g.start.begin(), g.start.end() - 1);
  for (const Edge &e : edges) {
    g.adj[fill[e.end1 - 1]++] = e.end2 - 1;
    g.adj[fill[e.end2 - 1]++] = e.end1 - 1;
  }
  return g;
}

int64_t double_cover_matching(int n, const std::vector<Edge> &edges) {
  return solve_lp(csr_of(n, edges), false).matching;
}

// Each vertex joins the largest existing clique it is adjacent to
// throughout, counted through its neighbours' cliques. Three orders are
// tried (as numbered, by degree decreasing, by degree increasing; ties in
// number order), the best kept. The passes only read the graph, so they
// run side by side: on kernels of millions of vertices each one waits on
// memory most of the time.
int greedy_clique_partition(int n, const std::vector<Edge> &edges) {
  if (n == 0) return 0;
  return greedy_clique_partition(csr_of(n, edges));
}

int greedy_clique_partition(const Csr &g) {
  const int n = g.n;
  if (n == 0) return 0;
  auto degree = [&](int v) {
    return static_cast<int>(g.start[v + 1] - g.start[v]);
  };
  int max_degree = 0;
  for (int v = 0; v < n; v++) max_degree = std::max(max_degree, degree(v));
  // A stable counting sort by degree.
  auto by_degree = [&](bool decreasing) {
    std::vector<int> first(max_degree + 2, 0), order(n);
    auto key = [&](int v) {
      return decreasing ? max_degree - degree(v) : degree(v);
    };
    for (int v = 0; v < n; v++) first[key(v) + 1]++;
    for (int k = 0; k <= max_degree; k++) first[k + 1] += first[k];
    for (int v = 0; v < n; v++) order[first[key(v)]++] = v;
    return order;
  };
  auto partition = [&](int pass) {
    std::vector<int> order;
    if (pass == 0) {
      order.resize(n);
      for (int v = 0; v < n; v++) order[v] = v;
    } else {
      order = by_degree(pass == 1);
    }
    std::vector<int> clique(n, -1), size, count;
    std::vector<int> seen;
    for (int v : order) {
      seen.clear();
      for (int64_t i = g.start[v]; i < g.start[v + 1]; i++) {
        int c = clique[g.adj[i]];
        if (c < 0) continue;
        if (count[c]++ == 0) seen.push_back(c);
      }
      int join = -1;
      for (int c : seen) {
        if (count[c] == size[c] && (join < 0 || size[c] > size[join])) join = c;
        count[c] = 0;
      }
      if (join < 0) {
        join = static_cast<int>(size.size());
        size.push_back(0);
        count.push_back(0);
      }
      clique[v] = join;
      size[join]++;
    }
    return static_cast<int>(size.size());
  };
  int cliques[3];
  if (g.start[n] < kParallelFrom) {
    for (int pass = 0; pass < 3; pass++) cliques[pass] = partition(pass);
  } else {
    side_by_side(3, [&](unsigned pass) { cliques[pass] = partition(int(pass)); });
  }
  return std::min({n, cliques[0], cliques[1], cliques[2]});
}

bool is_cover(const std::vector<Edge> &edges, const std::vector<char> &cover) {
  for (const Edge &e : edges) {
    auto in = [&](int v) {
      return v >= 0 && v < static_cast<int>(cover.size()) && cover[v];
    };
    if (!in(e.end1) && !in(e.end2)) return false;
  }
  return true;
}

}  // namespace vcreduce
