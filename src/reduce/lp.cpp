#include "reduce/lp.h"

#include <cstddef>
#include <limits>
#include <utility>

namespace vcreduce {

namespace {

constexpr int kFar = std::numeric_limits<int>::max();

// Left and right copies are both numbered 0..n-1; match_left[v] is the
// right copy matched to the left copy of v, -1 when free.
struct Matcher {
  const Csr &g;
  std::vector<int> match_left, match_right, dist, queue;
  std::vector<int64_t> next;  // DFS cursor into g.adj per left vertex
  std::vector<int> stack;

  explicit Matcher(const Csr &graph)
      : g(graph), match_left(graph.n, -1), match_right(graph.n, -1),
        dist(graph.n), next(graph.n) {
      queue.reserve(graph.n);
  }

  // Pairs proposed by the caller first, then first free neighbours.
  int64_t greedy(const std::vector<int> &start_match) {
    int64_t size = 0;
    if (static_cast<int>(start_match.size()) == g.n)
      for (int v = 0; v < g.n; v++) {
        int w = start_match[v];
        if (w < 0 || w >= g.n || match_right[w] >= 0) continue;
        for (int64_t i = g.start[v]; i < g.start[v + 1]; i++)
          if (g.adj[i] == w) {
            match_left[v] = w;
            match_right[w] = v;
            size++;
            break;
          }
      }
    for (int v = 0; v < g.n; v++)
      if (match_left[v] < 0)
      for (int64_t i = g.start[v]; i < g.start[v + 1]; i++)
        if (match_right[g.adj[i]] < 0) {
          match_left[v] = g.adj[i];
          match_right[g.adj[i]] = v;
          size++;
          break;
        }
    return size;
  }

  // Layers the left vertices by alternating distance from the free ones;
  // true when some free right vertex is reachable.
  bool layer() {
    queue.clear();
    for (int v = 0; v < g.n; v++) {
      if (match_left[v] < 0) {
        dist[v] = 0;
        queue.push_back(v);
      } else {
        dist[v] = kFar;
      }
    }
    bool found = false;
    int limit = kFar;  // layers past the shortest augmenting path are idle
    for (std::size_t head = 0; head < queue.size(); head++) {
      int v = queue[head];
      if (dist[v] >= limit) break;
      for (int64_t i = g.start[v]; i < g.start[v + 1]; i++) {
        int u = match_right[g.adj[i]];
        if (u < 0) {
          found = true;
          limit = dist[v] + 1;
        } else if (dist[u] == kFar) {
          dist[u] = dist[v] + 1;
          queue.push_back(u);
        }
      }
    }
    return found;
  }

  // Iterative: augmenting paths in road networks run to thousands of
  // vertices, too deep for recursion.
  bool augment(int root) {
    stack.clear();
    stack.push_back(root);
    while (!stack.empty()) {
      int v = stack.back();
      if (next[v] == g.start[v + 1]) {
        dist[v] = kFar;
        stack.pop_back();
        continue;
      }
      int w = g.adj[next[v]];
      int u = match_right[w];
      if (u < 0) {
        for (int x : stack) {
          int y = g.adj[next[x]];
          match_left[x] = y;
          match_right[y] = x;
        }
        return true;
      }
      if (dist[u] == dist[v] + 1)
        stack.push_back(u);
      else
        next[v]++;
    }
    return false;
  }

  int64_t run(const std::vector<int> &start_match) {
    int64_t size = greedy(start_match);
    std::vector<int> free;
    for (int v = 0; v < g.n; v++)
      if (match_left[v] < 0) free.push_back(v);
    while (!free.empty() && layer()) {
      for (int v = 0; v < g.n; v++) next[v] = g.start[v];
      std::size_t keep = 0;
      int64_t found = 0;
      for (int v : free) {
        if (augment(v))
          found++;
        else
          free[keep++] = v;
      }
      free.resize(keep);
      size += found;
    }
    return size;
  }
};

}  // namespace

LpSolution solve_lp(const Csr &graph, bool want_values,
                    const std::vector<int> &start_match) {
  Matcher m(graph);
  LpSolution result;
  result.matching = m.run(start_match);
  if (!want_values) {
    result.match = std::move(m.match_left);
    return result;
  }

  // Koenig: Z = vertices reachable from free left copies by alternating
  // paths; (L \ Z) + (R & Z) is a minimum cover of the double cover.
  const int n = graph.n;
  std::vector<char> left_reached(n, 0), right_reached(n, 0);
  std::vector<int> &queue = m.queue;
  queue.clear();
  for (int v = 0; v < n; v++)
    if (m.match_left[v] < 0) {
      left_reached[v] = 1;
      queue.push_back(v);
    }
  for (std::size_t head = 0; head < queue.size(); head++) {
    int v = queue[head];
    for (int64_t i = graph.start[v]; i < graph.start[v + 1]; i++) {
      int w = graph.adj[i];
      if (right_reached[w]) continue;
      right_reached[w] = 1;
      int u = m.match_right[w];  // never free: the matching is maximum
      if (u >= 0 && !left_reached[u]) {
        left_reached[u] = 1;
        queue.push_back(u);
      }
    }
  }
  result.twice_value.resize(n);
  for (int v = 0; v < n; v++)
    result.twice_value[v] =
        static_cast<signed char>(!left_reached[v] + right_reached[v]);
  result.match = std::move(m.match_left);
  return result;
}

}  // namespace vcreduce
