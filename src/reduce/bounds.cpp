#include "reduce/bounds.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <utility>
#include <thread>

#include "exact/largest_first.h"
#include "graph/side_by_side.h"

namespace vcreduce {

namespace {
// Below this many adjacency entries a thread costs more than it saves.
constexpr int64_t kParallelFrom = 1 << 20;

auto csr_rows(const Csr &g) {
  return [&g](int v) {
    return std::pair<const int *, const int *>(g.adj.data() + g.start[v],
                                               g.adj.data() + g.start[v + 1]);
  };
}

// The graph store's rows, read as vertices numbered from 0.
auto store_rows(const int *const *rows, const int *degree) {
  return [rows, degree](int v) {
    return std::pair<const int *, const int *>(rows[v + 1],
                                               rows[v + 1] + degree[v + 1]);
  };
}
}  // namespace

Csr csr_of(int n, const std::vector<Edge> &edges,
           const std::atomic<bool> *stop) {
  auto stopped = [stop](size_t i) {
    return (i & 0xffff) == 0 && stop && stop->load(std::memory_order_relaxed);
  };
  Csr g;
  g.n = n;
  g.start.assign(n + 1, 0);
  for (size_t i = 0; i < edges.size(); i++) {
    if (stopped(i)) return g;
    const Edge &e = edges[i];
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
  for (size_t i = 0; i < edges.size(); i++) {
    if (stopped(i)) return g;
    const Edge &e = edges[i];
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

namespace {

// One greedy pass: the vertices in `order` each join the largest clique
// built so far that they are adjacent to throughout (counted through
// their neighbours' cliques), or open one. `clique` (n slots, 0-based
// vertices) must hold -1 for every vertex on entry and holds each
// vertex's clique on return. `rows` gives vertex v's row as [first, last)
// of numbers from which `base` is taken away. With `stop`, read once per
// 65536 vertices, the pass ends early and the result is -1.
template <class Rows>
int greedy_pass(const Rows &rows, int base, const std::vector<int> &order,
                std::vector<int> &clique, const std::atomic<bool> *stop) {
  std::vector<int> size, count, seen;
  int done = 0;
  for (int v : order) {
    if ((++done & 0xffff) == 0 && stop && stop->load()) return -1;
    seen.clear();
    auto [first, last] = rows(v);
    for (auto p = first; p != last; p++) {
      int c = clique[*p - base];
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
}

// The three orders' passes (as numbered, by degree decreasing, by degree
// increasing; ties in number order), over rows as greedy_pass() reads
// them. The smallest count is returned and, with `best`, that pass's
// cliques left in it.
template <class Rows>
int partition_rows(int n, const Rows &rows, int base,
                   const std::atomic<bool> *stop, int64_t entries,
                   bool parallel = true, std::vector<int> *best = nullptr) {
  if (n == 0) {
    if (best) best->clear();
    return 0;
  }
  auto degree = [&](int v) {
    auto [first, last] = rows(v);
    return static_cast<int>(last - first);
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
  auto order_of = [&](int pass) {
    if (pass != 0) return by_degree(pass == 1);
    std::vector<int> order(n);
    for (int v = 0; v < n; v++) order[v] = v;
    return order;
  };
  auto partition = [&](int pass, std::vector<int> &clique) {
    clique.assign(n, -1);
    return greedy_pass(rows, base, order_of(pass), clique, stop);
  };
  int cliques[3];
  if (!best && (entries < kParallelFrom || !parallel)) {
    std::vector<int> clique;
    for (int pass = 0; pass < 3; pass++)
      cliques[pass] = partition(pass, clique);
  } else if (!best) {
    side_by_side(3, [&](unsigned pass) {
      std::vector<int> clique;
      cliques[pass] = partition(int(pass), clique);
    });
  } else {
    // One pass after another, the best one's cliques kept.
    std::vector<int> clique;
    int fewest = -1;
    for (int pass = 0; pass < 3; pass++) {
      cliques[pass] = partition(pass, clique);
      if (cliques[pass] < 0) return -1;
      if (fewest < 0 || cliques[pass] < fewest) {
        fewest = cliques[pass];
        best->swap(clique);
      }
    }
  }
  if (cliques[0] < 0 || cliques[1] < 0 || cliques[2] < 0) return -1;
  return std::min({n, cliques[0], cliques[1], cliques[2]});
}

}  // namespace

int greedy_clique_partition(const Csr &g, const std::atomic<bool> *stop) {
  return partition_rows(g.n, csr_rows(g), 0, stop, g.n ? g.start[g.n] : 0);
}

int clique_partition_count(const Csr &g, const std::atomic<bool> *stop) {
  const int greedy = greedy_clique_partition(g, stop);
  const int64_t entries = g.n ? g.start[size_t(g.n)] : 0;
  if (greedy < 0 || !vcexact::largest_first_worth(g.n, entries)) return greedy;
  std::vector<int> clique_of;
  const int largest = vcexact::largest_first_if_fewer(
      g.n, csr_rows(g), 0, entries, clique_of,
      [stop] { return stop && stop->load(); }, greedy);
  if (stop && stop->load()) return -1;
  return largest >= 0 ? largest : greedy;
}

int greedy_clique_partition(int n, const int *const *rows, const int *degree,
                            const std::atomic<bool> *stop) {
  int64_t entries = 0;
  for (int v = 1; v <= n; v++) entries += degree[v];
  // One pass after another: beside a search, a third of the memory (on
  // the 10-million-edge graphs 16 MB against 48) matters more than the
  // wall time, which is off the path to the first cover.
  return partition_rows(n, store_rows(rows, degree), 1, stop, entries, false);
}

int largest_first_clique_count(int n, const int *const *rows,
                               const int *degree,
                               const std::atomic<bool> *stop) {
  // No pass over a large graph's rows for nothing.
  if (n > vcexact::kLargestFirstMaxVertices) return -1;
  int64_t entries = 0;
  for (int v = 1; v <= n; v++) entries += degree[v];
  std::vector<int> clique_of;
  return vcexact::largest_first_if_fewer(
      n, store_rows(rows, degree), 1, entries, clique_of,
      [stop] { return stop && stop->load(); });
}

int improve_clique_partition(int n, const int *const *rows, const int *degree,
                             const std::atomic<bool> *stop,
                             const std::function<bool(int)> &better,
                             std::vector<int> *clique_of) {
  int64_t entries = 0;
  for (int v = 1; v <= n; v++) entries += degree[v];
  const auto row = store_rows(rows, degree);
  std::vector<int> clique;
  int count = partition_rows(n, row, 1, stop, entries, false, &clique);
  if (count < 0) return -1;
  bool more = better(count);
  // The cliques' order for each round, in turn: largest first (the small
  // ones' vertices then find the most to join), the reverse of the last
  // round's, and a shuffle (fixed seed, so a run is repeatable). Each
  // alone stalls within a few rounds on the 10-million-edge geometric
  // graph's kernel; in turn, 60 rounds take its 147,795 cliques to
  // 135,601.
  std::mt19937 shuffle_random(1);
  std::vector<int> order(static_cast<size_t>(n)), size, rank, first;
  std::vector<int> history{count};
  for (int round = 0; more && count > 0; round++) {
    if (stop && stop->load()) break;
    size.assign(size_t(count), 0);
    for (int v = 0; v < n; v++) size[size_t(clique[v])]++;
    std::vector<int> ids(static_cast<size_t>(count));
    for (int c = 0; c < count; c++) ids[size_t(c)] = c;
    if (round % 3 == 0)
      std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
        return size[size_t(a)] > size[size_t(b)];
      });
    else if (round % 3 == 1)
      std::reverse(ids.begin(), ids.end());
    else
      std::shuffle(ids.begin(), ids.end(), shuffle_random);
    // Each clique's vertices together, the cliques in that order (a
    // vertex's new clique number is its place among the opened ones, so
    // the previous round's numbering carries the order "reverse" reads).
    rank.assign(size_t(count), 0);
    for (int i = 0; i < count; i++) rank[size_t(ids[size_t(i)])] = i;
    first.assign(size_t(count) + 1, 0);
    for (int v = 0; v < n; v++) first[size_t(rank[size_t(clique[v])]) + 1]++;
    for (int i = 0; i < count; i++) first[size_t(i) + 1] += first[size_t(i)];
    for (int v = 0; v < n; v++)
      order[size_t(first[size_t(rank[size_t(clique[v])])]++)] = v;
    std::vector<int> before;
    before.swap(clique);
    clique.assign(size_t(n), -1);
    const int next = greedy_pass(row, 1, order, clique, stop);
    if (next < 0) {  // stopped midway: the last whole partition stands
      clique.swap(before);
      break;
    }
    // The vertices of one old clique never open two new ones (the second
    // can always join the first's), so a round never adds a clique.
    if (next < count) more = better(next);
    count = next;
    history.push_back(count);
    // Stalled: the last eight rounds removed fewer than one clique in
    // 10,000 between them.
    const size_t h = history.size();
    if (h > 8 && history[h - 9] - count < std::max(1, count / 10000)) break;
  }
  if (clique_of) {
    clique_of->assign(size_t(n) + 1, -1);
    for (int v = 0; v < n; v++) (*clique_of)[size_t(v) + 1] = clique[size_t(v)];
  }
  return count;
}

Csr csr_of_rows(int n, const int *const *rows, const int *degree) {
  Csr g;
  g.n = n;
  g.start.assign(size_t(n) + 1, 0);
  for (int v = 1; v <= n; v++) g.start[v] = g.start[v - 1] + degree[v];
  g.adj.resize(size_t(g.start[n]));
  for (int v = 1; v <= n; v++) {
    int *to = g.adj.data() + g.start[v - 1];
    for (int i = 0; i < degree[v]; i++) to[i] = rows[v][i] - 1;
  }
  return g;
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
