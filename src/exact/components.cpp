// The whole graph: connected components, smallest first, each to the method
// its size and density call for; covers and bounds add up.
#include <time.h>

#include <algorithm>
#include <new>
#include <numeric>
#include <queue>

#include "exact/exact.h"
#include "exact/line_graph.h"

namespace vcexact {
namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Maximal matching: a lower bound for a component nobody proved.
int matching_bound(const Graph &g) {
  std::vector<char> used(g.n, 0);
  int size = 0;
  for (int v = 0; v < g.n; v++) {
    if (used[v]) continue;
    for (int u : g.adj[v])
      if (!used[u]) {
        used[u] = used[v] = 1;
        size++;
        break;
      }
  }
  return size;
}

// A cover from a maximal independent set built in increasing degree, for
// a component without an incumbent.
std::vector<char> greedy_cover(const Graph &g) {
  std::vector<int> order(g.n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return g.adj[a].size() < g.adj[b].size();
  });
  std::vector<char> cover(g.n, 0), blocked(g.n, 0);
  for (int v : order) {
    if (blocked[v]) {
      cover[v] = 1;
      continue;
    }
    for (int u : g.adj[v]) blocked[u] = 1;
  }
  return cover;
}

}  // namespace

const char *method_name(Method method) {
  switch (method) {
    case Method::clique: return "clique";
    case Method::branch: return "branch";
    case Method::matching: return "matching";
    case Method::none: break;
  }
  return "none";
}

int64_t Graph::m() const {
  int64_t twice = 0;
  for (const auto &list : adj) twice += int64_t(list.size());
  return twice / 2;
}

Graph graph_from_edges(int n, const std::vector<Edge> &edges) {
  Graph g;
  g.n = n;
  g.adj.assign(n, {});
  for (const Edge &e : edges) {
    if (e.end1 == e.end2) continue;
    g.adj[e.end1 - 1].push_back(e.end2 - 1);
    g.adj[e.end2 - 1].push_back(e.end1 - 1);
  }
  for (auto &list : g.adj) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  return g;
}

Result solve(int n, const std::vector<Edge> &edges,
             const std::vector<char> &incumbent, const Options &options) {
  const double start = now();
  Result result;
  Graph g = graph_from_edges(n, edges);

  // Components by breadth-first search, as lists of their vertices.
  std::vector<int> comp_of(n, -1);
  std::vector<std::vector<int>> comps;
  for (int s = 0; s < n; s++) {
    if (comp_of[s] >= 0 || g.adj[s].empty()) continue;
    int id = int(comps.size());
    comps.push_back({s});
    comp_of[s] = id;
    for (size_t head = 0; head < comps[id].size(); head++)
      for (int u : g.adj[comps[id][head]])
        if (comp_of[u] < 0) {
          comp_of[u] = id;
          comps[id].push_back(u);
        }
  }
  // Ties by first vertex, so the order is fixed; std::sort, since
  // stable_sort's buffer comes from the nothrow operator new, which a
  // program may not have replaced along with the others.
  std::sort(comps.begin(), comps.end(), [](const auto &a, const auto &b) {
    return a.size() != b.size() ? a.size() < b.size() : a[0] < b[0];
  });
  result.component_of.assign(size_t(n) + 1, -1);
  for (size_t c = 0; c < comps.size(); c++)
    for (int v : comps[c]) result.component_of[size_t(v) + 1] = int(c);

  // Each component's subgraph, cover and bound before any search.
  std::vector<int> local(n, -1);
  std::vector<Graph> sub(comps.size());
  std::vector<std::vector<char>> cover(comps.size());
  std::vector<int> lower(comps.size()), size(comps.size());
  const bool have_incumbent = int(incumbent.size()) == n + 1;
  for (size_t c = 0; c < comps.size(); c++) {
    const auto &vs = comps[c];
    for (size_t i = 0; i < vs.size(); i++) local[vs[i]] = int(i);
    Graph &h = sub[c];
    h.n = int(vs.size());
    h.adj.resize(vs.size());
    for (size_t i = 0; i < vs.size(); i++)
      for (int u : g.adj[vs[i]]) h.adj[i].push_back(local[u]);
    bool covers = have_incumbent;
    if (have_incumbent) {
      cover[c].resize(vs.size());
      for (size_t i = 0; i < vs.size(); i++)
        cover[c][i] = incumbent[vs[i] + 1] != 0;
      for (size_t i = 0; i < vs.size() && covers; i++)
        for (int u : h.adj[i])
          if (!cover[c][i] && !cover[c][u]) covers = false;
    }
    // Never trust a cover that misses an edge: the answer would be wrong.
    if (!covers) cover[c] = greedy_cover(h);
    size[c] = int(std::count(cover[c].begin(), cover[c].end(), 1));
    lower[c] = matching_bound(h);
  }
  g = {};

  auto figures = [&](int64_t lo, int64_t up, int64_t nodes) {
    Figures f;
    f.lower = lo;
    f.upper = up;
    f.nodes = nodes;
    f.seconds = now() - start;
    if (options.progress) options.progress(f);
  };
  auto totals = [&](int64_t &lo, int64_t &up) {
    lo = up = 0;
    for (size_t c = 0; c < comps.size(); c++) lo += lower[c], up += size[c];
  };

  result.components.resize(comps.size());
  bool stopped = false;
  for (size_t c = 0; c < comps.size(); c++) {
    ComponentReport &rep = result.components[c];
    const Graph &h = sub[c];
    rep.n = h.n;
    rep.m = h.m();
    rep.lower_bound = lower[c];
    rep.size = size[c];
    if (stopped || (options.stop && options.stop())) {
      stopped = true;
      continue;
    }
    // A line graph's minimum cover comes from a maximum matching of its
    // root in about a pass over the component, before any tree: the
    // complement of johnson32-2-4, L(K32), keeps the clique method's bound
    // at 466 against the optimum 480. A non-line graph usually fails
    // within its first vertices (a claw among them).
    if (options.force == Method::none && h.n <= options.matching_max_n) {
      const double t0 = now();
      std::vector<char> matched;
      bool line = false;
      try {
        line = line_graph_cover(h, matched);
      } catch (const std::bad_alloc &) {
        line = false;  // the methods below, which fall back on their own
      }
      const int found =
          line ? int(std::count(matched.begin(), matched.end(), 1)) : 0;
      // A cover below a matching-derived bound or above a cover held would
      // say the proof is wrong: never called optimal, the methods below.
      if (line && found >= lower[c] && found <= size[c]) {
        cover[c] = std::move(matched);
        size[c] = lower[c] = found;
        rep.method = Method::matching;
        rep.optimal = true;
        rep.size = rep.lower_bound = found;
        rep.seconds = now() - t0;
        int64_t lo, up;
        totals(lo, up);
        figures(lo, up, result.nodes);
        continue;
      }
    }
    double density = h.n > 1 ? 2.0 * double(rep.m) /
                                   (double(h.n) * double(h.n - 1))
                             : 0;
    Method method = density >= options.clique_density ? Method::clique
                                                      : Method::branch;
    if (options.force != Method::none) method = options.force;
    if (method == Method::clique && h.n > options.clique_max_n) {
      method = Method::branch;
      rep.note = "too large for the clique method";
    }
    rep.method = method;

    Tree tree;
    tree.nodes = result.nodes;
    tree.stop = options.stop;
    tree.hand_off_density =
        options.force == Method::none ? options.clique_density : 2.0;
    // What the other components need at least and hold; theirs stay put
    // while this one is solved.
    int64_t base_lo = 0, base_up = 0;
    totals(base_lo, base_up);
    base_lo -= lower[c];
    base_up -= size[c];
    // The cover held elsewhere less what the other components need at
    // least: this one prunes against the rest, so that the bounds may add
    // up to that cover's size without the tree holding it.
    if (options.upper)
      tree.upper = [&] { return options.upper() - base_lo; };
    tree.progress = [&](int64_t lo, int64_t up, int64_t nodes) {
      figures(base_lo + std::max<int64_t>(lo, lower[c]), base_up + up, nodes);
    };
    double t0 = now();
    std::vector<char> best = cover[c];
    bool proven = false;
    try {
      proven = method == Method::clique ? clique_cover_search(h, best, tree)
                                        : branch_and_reduce(h, best, tree);
    } catch (const std::bad_alloc &) {
      best = cover[c];
      proven = false;
      tree.lower = lower[c];
      rep.note = std::string("out of memory in the ") + method_name(method) +
                 " method; the cover found before stands";
    }
    int found = int(std::count(best.begin(), best.end(), 1));
    rep.seconds = now() - t0;
    rep.nodes = tree.nodes - result.nodes;
    result.nodes = tree.nodes;
    if (found <= size[c]) {
      cover[c] = std::move(best);
      size[c] = found;
    }
    lower[c] = std::max<int>(lower[c], int(std::min<int64_t>(tree.lower,
                                                             size[c])));
    if (proven) lower[c] = size[c];
    rep.optimal = lower[c] == size[c];
    rep.size = size[c];
    rep.lower_bound = lower[c];
    if (!proven && options.stop && options.stop()) stopped = true;
    int64_t lo, up;
    totals(lo, up);
    figures(lo, up, result.nodes);
  }

  result.stopped = stopped;
  result.cover.assign(size_t(n) + 1, 0);
  result.optimal = true;
  for (size_t c = 0; c < comps.size(); c++) {
    for (size_t i = 0; i < comps[c].size(); i++)
      result.cover[comps[c][i] + 1] = cover[c][i];
    result.size += size[c];
    result.lower_bound += lower[c];
    if (lower[c] != size[c]) result.optimal = false;
  }
  result.seconds = now() - start;
  return result;
}

}  // namespace vcexact
