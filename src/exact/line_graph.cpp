// Line-graph roots, built one vertex at a time in breadth-first order, and
// the covers their maximum matchings give.
#include "exact/line_graph.h"

#include <algorithm>
#include <array>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/max_cardinality_matching.hpp>

namespace vcexact {
namespace {

// A component's first vertices, placed every way that fits; from the
// seventh on the placement is forced (see find_line_root).
constexpr int kTriedEveryWay = 7;
constexpr int kFresh = -1;  // a root vertex not made yet

struct Place {
  int e, q;  // the two ends; q may be kFresh
};

struct Builder {
  const Graph &g;
  std::vector<std::pair<int, int>> ends;  // (-1, -1) while unplaced
  std::vector<int> at;  // per root vertex: placed vertices of g at it
  std::vector<int> pos;  // per vertex: its place in the component's order

  explicit Builder(const Graph &graph)
      : g(graph), ends(size_t(graph.n), {-1, -1}), pos(size_t(graph.n), -1) {}

  bool shares(int v, int end) const {
    return ends[size_t(v)].first == end || ends[size_t(v)].second == end;
  }

  // Every place w can take beside its placed neighbours `placed` (none
  // empty: w is not first in its component): an edge sharing an end with
  // each of them and with no other placed vertex. One end is an end of the
  // first of them; the neighbours away from it fix the other, or there are
  // none and it is a vertex not made yet (any made one has a placed vertex
  // at it, which would be a neighbour away from the first end).
  int places(const std::vector<int> &placed, std::array<Place, 4> &out) const {
    int count = 0;
    const auto [a, b] = ends[size_t(placed[0])];
    for (int e : {a, b}) {
      int away = -1;  // the first placed neighbour without e
      for (int u : placed)
        if (!shares(u, e)) {
          away = u;
          break;
        }
      std::array<int, 2> candidates{kFresh, kFresh};
      int n_candidates = 1;
      if (away >= 0) {
        candidates = {ends[size_t(away)].first, ends[size_t(away)].second};
        n_candidates = 2;
      }
      for (int i = 0; i < n_candidates; i++) {
        const int q = candidates[size_t(i)];
        bool fits = true;
        for (int u : placed)
          if (!shares(u, e) && !shares(u, q)) {
            fits = false;
            break;
          }
        // Exactly the placed vertices at e or q are neighbours: as many
        // as sit at the two ends (an edge e-q placed already would count
        // twice, so a parallel root edge never fits).
        const int64_t sitting = int64_t(at[size_t(e)]) +
                                (q == kFresh ? 0 : at[size_t(q)]);
        if (fits && sitting == int64_t(placed.size())) out[size_t(count++)] = {e, q};
      }
    }
    return count;
  }

  // Returns whether a vertex was made for q.
  bool put(int w, Place p) {
    const bool fresh = p.q == kFresh;
    if (fresh) {
      p.q = int(at.size());
      at.push_back(0);
    }
    ends[size_t(w)] = {p.e, p.q};
    at[size_t(p.e)]++;
    at[size_t(p.q)]++;
    return fresh;
  }

  void take_back(int w, bool fresh) {
    at[size_t(ends[size_t(w)].first)]--;
    at[size_t(ends[size_t(w)].second)]--;
    ends[size_t(w)] = {-1, -1};
    if (fresh) at.pop_back();  // made last, so it is the last one
  }

  // The neighbours of w placed before it in its component's order.
  void placed_neighbours(int w, std::vector<int> &out) const {
    out.clear();
    for (int u : g.adj[size_t(w)])
      if (pos[size_t(u)] >= 0 && pos[size_t(u)] < pos[size_t(w)])
        out.push_back(u);
  }

  bool component(const std::vector<int> &order) {
    for (size_t i = 0; i < order.size(); i++) pos[size_t(order[i])] = int(i);
    // The first vertex: an edge between two new root vertices.
    at.push_back(1);
    at.push_back(1);
    const int first = order[0];
    ends[size_t(first)] = {int(at.size()) - 2, int(at.size()) - 1};

    // The first levels, depth first over every place that fits.
    const int tried = std::min<int>(kTriedEveryWay, int(order.size()));
    struct Level {
      std::vector<int> placed;
      std::array<Place, 4> options;
      int count = 0, next = 0;
      bool fresh = false;
    };
    std::vector<Level> levels(static_cast<size_t>(tried));
    for (int k = 1; k < tried; k++)
      placed_neighbours(order[size_t(k)], levels[size_t(k)].placed);
    int k = 1;
    if (k < tried) {
      levels[1].count = places(levels[1].placed, levels[1].options);
      levels[1].next = 0;
    }
    while (k >= 1 && k < tried) {
      Level &level = levels[size_t(k)];
      if (level.next == level.count) {
        if (--k >= 1) take_back(order[size_t(k)], levels[size_t(k)].fresh);
        continue;
      }
      level.fresh = put(order[size_t(k)], level.options[size_t(level.next++)]);
      if (++k < tried) {
        Level &below = levels[size_t(k)];
        below.count = places(below.placed, below.options);
        below.next = 0;
      }
    }
    if (k < 1) return false;

    // The rest is forced: one place or none.
    std::vector<int> placed;
    std::array<Place, 4> options;
    for (size_t i = size_t(tried); i < order.size(); i++) {
      placed_neighbours(order[i], placed);
      if (places(placed, options) == 0) return false;
      put(order[i], options[0]);
    }
    return true;
  }
};

}  // namespace

bool find_line_root(const Graph &g, LineRoot &root) {
  Builder b(g);
  std::vector<char> seen(size_t(g.n), 0);
  std::vector<int> order;
  for (int s = 0; s < g.n; s++) {
    if (seen[size_t(s)]) continue;
    order.assign(1, s);
    seen[size_t(s)] = 1;
    for (size_t head = 0; head < order.size(); head++)
      for (int u : g.adj[size_t(order[head])])
        if (!seen[size_t(u)]) {
          seen[size_t(u)] = 1;
          order.push_back(u);
        }
    if (!b.component(order)) return false;
  }
  LineRoot found;
  found.n = int(b.at.size());
  found.ends = std::move(b.ends);
  if (!line_root_matches(g, found)) return false;
  root = std::move(found);
  return true;
}

bool line_root_matches(const Graph &g, const LineRoot &root) {
  if (root.n < 0 || root.ends.size() != size_t(g.n)) return false;
  // The root's incidence lists, by counting.
  std::vector<int> start(size_t(root.n) + 1, 0);
  for (const auto &[a, b] : root.ends) {
    if (a < 0 || b < 0 || a >= root.n || b >= root.n || a == b) return false;
    start[size_t(a) + 1]++;
    start[size_t(b) + 1]++;
  }
  int64_t pairs = 0;
  for (int h = 0; h < root.n; h++) {
    const int64_t d = start[size_t(h) + 1];
    pairs += d * (d - 1) / 2;
    start[size_t(h) + 1] += start[size_t(h)];
  }
  std::vector<int> incident(size_t(start[size_t(root.n)]));
  {
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int v = 0; v < g.n; v++) {
      incident[size_t(fill[size_t(root.ends[size_t(v)].first)]++)] = v;
      incident[size_t(fill[size_t(root.ends[size_t(v)].second)]++)] = v;
    }
  }
  // Simple: no two root edges with the same ends.
  std::vector<int> mark(size_t(std::max(root.n, g.n)), -1);
  for (int h = 0; h < root.n; h++)
    for (int i = start[size_t(h)]; i < start[size_t(h) + 1]; i++) {
      const auto &[a, b] = root.ends[size_t(incident[size_t(i)])];
      const int other = a == h ? b : a;
      if (mark[size_t(other)] == h) return false;
      mark[size_t(other)] = h;
    }
  // Two root edges share at most one end, so each pair at an end is one
  // edge of L(root), met once from either side; every one an edge of g
  // and as many as g has makes L(root) = g. g itself must be simple.
  int64_t twice_m = 0;
  std::fill(mark.begin(), mark.end(), -1);
  for (int x = 0; x < g.n; x++) {
    for (int y : g.adj[size_t(x)]) {
      if (y < 0 || y >= g.n || y == x || mark[size_t(y)] == x) return false;
      mark[size_t(y)] = x;
    }
    twice_m += int64_t(g.adj[size_t(x)].size());
    for (int h : {root.ends[size_t(x)].first, root.ends[size_t(x)].second})
      for (int i = start[size_t(h)]; i < start[size_t(h) + 1]; i++) {
        const int y = incident[size_t(i)];
        if (y != x && mark[size_t(y)] != x) return false;
      }
  }
  return twice_m == 2 * pairs;
}

bool may_be_line_graph(int n, const std::vector<Edge> &edges) {
  if (edges.empty()) return true;
  const int v = edges[0].end1;
  // Neighbours counted once each: a parallel edge must not raise d.
  std::vector<char> near(size_t(n) + 1, 0);
  int64_t d = 0;
  for (const Edge &e : edges) {
    if (e.end1 == e.end2) continue;
    const int u = e.end1 == v ? e.end2 : e.end2 == v ? e.end1 : 0;
    if (u > 0 && !near[size_t(u)]) {
      near[size_t(u)] = 1;
      d++;
    }
  }
  const int64_t half = d / 2, rest = d - half;
  const int64_t needed = half * (half - 1) / 2 + rest * (rest - 1) / 2;
  int64_t inside = 0;
  for (const Edge &e : edges)
    if (e.end1 != e.end2 && near[size_t(e.end1)] && near[size_t(e.end2)] &&
        ++inside >= needed)
      return true;
  return inside >= needed;
}

// Boost's Tutte-Berge check copies a visitor whose parity flag GCC 12
// thinks may be read before it is set (it is set before any read).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
bool line_graph_cover(const Graph &g, std::vector<char> &cover) {
  LineRoot root;
  if (g.n == 0 || !find_line_root(g, root)) return false;
  using RootGraph =
      boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
  RootGraph h(size_t(root.n));
  for (const auto &[a, b] : root.ends) boost::add_edge(size_t(a), size_t(b), h);
  std::vector<boost::graph_traits<RootGraph>::vertex_descriptor> mate(
      size_t(root.n));
  if (!boost::checked_edmonds_maximum_cardinality_matching(h, &mate[0]))
    return false;
  // The matched root edges are an independent set of g; the rest covers.
  std::vector<char> found(size_t(g.n), 1);
  int64_t independent = 0;
  for (int v = 0; v < g.n; v++) {
    const auto &[a, b] = root.ends[size_t(v)];
    if (mate[size_t(a)] == size_t(b)) {
      found[size_t(v)] = 0;
      independent++;
    }
  }
  if (independent != int64_t(boost::matching_size(h, &mate[0]))) return false;
  for (int x = 0; x < g.n; x++)
    for (int y : g.adj[size_t(x)])
      if (!found[size_t(x)] && !found[size_t(y)]) return false;
  cover = std::move(found);
  return true;
}
#pragma GCC diagnostic pop

}  // namespace vcexact
