#include "reduce/lp.h"

#include "graph/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <limits>
#include <utility>

namespace vcreduce {

namespace {

constexpr int kFar = std::numeric_limits<int>::max();
// Depth-first phases have no good worst case; past this many the layered
// phases of Hopcroft-Karp take over.
constexpr int kDepthFirstPhases = 64;

// Left and right copies are both numbered 0..n-1; match_left[v] is the
// right copy matched to the left copy of v, -1 when free.
struct Matcher {
  const Csr &g;
  // Set by the matcher that finished first when several race (below);
  // the others give up at their next check.
  const std::atomic<bool> *cancel = nullptr;
  // The caller's stop, heard wherever the race's cancel is.
  const std::atomic<bool> *stop = nullptr;
  bool cancelled() const {
    return (cancel && cancel->load(std::memory_order_relaxed)) ||
           (stop && stop->load(std::memory_order_relaxed));
  }
  std::vector<int> match_left, match_right, dist, queue;
  std::vector<int64_t> next;  // DFS cursor into g.adj per left vertex
  std::vector<int> stack;
  // Right vertices entered in a depth-first phase, by phase number.
  std::vector<int> seen;
  // The phase that proved the matching maximum, 0 when none did. Its
  // searches all failed, so each walked every alternating path from its
  // root to the end: the right vertices it entered are exactly those
  // reachable from the free left ones, the set Koenig's theorem needs.
  int closing_phase = 0;

  explicit Matcher(const Csr &graph)
      : g(graph), match_left(graph.n, -1), match_right(graph.n, -1),
        dist(graph.n), next(graph.n) {
      queue.reserve(graph.n);
  }

  // The proposed pairs (a matching from an earlier round, indexed by left
  // vertex) that are still edges and still free, taken first.
  int64_t take_proposed(const std::vector<int> &start_match) {
    int64_t size = 0;
    if (static_cast<int>(start_match.size()) != g.n) return 0;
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
    return size;
  }

  // Pairs proposed by the caller first, then Karp-Sipser: a vertex with
  // one free neighbour left is matched to it (no maximum matching loses by
  // that), and when there is none, the next free left vertex is matched to
  // its free neighbour with the fewest free neighbours. On sparse graphs
  // this leaves only a handful of free vertices for the augmenting phases,
  // which are bound by memory latency on large graphs.
  int64_t greedy(const std::vector<int> &start_match) {
    int64_t size = take_proposed(start_match);
    // Per vertex, its two copies' partners and counts of free neighbours,
    // side by side: each step touches all four for every neighbour, and on
    // large graphs each touch is a cache miss. Both sides share the lists,
    // since the double cover is symmetric.
    struct Pair {
      int left, right;            // partners, -1 when free
      int free_left, free_right;  // free neighbours of a free copy, else 0
    };
    std::vector<Pair> p(g.n);
    for (int v = 0; v < g.n; v++) p[v] = {match_left[v], match_right[v], 0, 0};
    std::vector<int> &ones = queue;  // left v as v, right w as ~w
    ones.clear();
    for (int v = 0; v < g.n; v++) {
      if ((v & 4095) == 4095 && cancelled()) return -1;
      int dl = 0, dr = 0;
      if (size == 0) {
        dl = dr = static_cast<int>(g.start[v + 1] - g.start[v]);
      } else {
        for (int64_t i = g.start[v]; i < g.start[v + 1]; i++) {
          dl += p[g.adj[i]].right < 0;
          dr += p[g.adj[i]].left < 0;
        }
      }
      Pair &q = p[v];
      q.free_left = q.left < 0 ? dl : 0;
      q.free_right = q.right < 0 ? dr : 0;
      if (q.free_left == 1) ones.push_back(v);
      if (q.free_right == 1) ones.push_back(~v);
    }
    auto pair = [&](int v, int w) {
      p[v].left = w;
      p[w].right = v;
      size++;
      p[v].free_left = p[w].free_right = 0;
      for (int64_t i = g.start[v]; i < g.start[v + 1]; i++) {
        Pair &x = p[g.adj[i]];
        if (x.right < 0 && --x.free_right == 1) ones.push_back(~g.adj[i]);
      }
      for (int64_t i = g.start[w]; i < g.start[w + 1]; i++) {
        Pair &x = p[g.adj[i]];
        if (x.left < 0 && --x.free_left == 1) ones.push_back(g.adj[i]);
      }
    };
    int scan = 0;
    for (int64_t rounds = 0;; rounds++) {
      if ((rounds & 1023) == 1023 && cancelled()) return -1;
      for (int64_t popped = 0; !ones.empty(); popped++) {
        // A cascade of forced pairs can run through most of a sparse graph.
        if ((popped & 4095) == 4095 && cancelled()) return -1;
        int x = ones.back();
        ones.pop_back();
        if (x >= 0) {
          if (p[x].free_left != 1) continue;  // matched or starved meanwhile
          for (int64_t i = g.start[x]; i < g.start[x + 1]; i++)
            if (p[g.adj[i]].right < 0) {
              pair(x, g.adj[i]);
              break;
            }
        } else {
          int w = ~x;
          if (p[w].free_right != 1) continue;
          for (int64_t i = g.start[w]; i < g.start[w + 1]; i++)
            if (p[g.adj[i]].left < 0) {
              pair(g.adj[i], w);
              break;
            }
        }
      }
      while (scan < g.n && p[scan].free_left == 0) scan++;
      if (scan == g.n) break;
      int best = -1;
      for (int64_t i = g.start[scan]; i < g.start[scan + 1]; i++) {
        int w = g.adj[i];
        if (p[w].right < 0 &&
            (best < 0 || p[w].free_right < p[best].free_right))
          best = w;
      }
      pair(scan, best);
    }
    for (int v = 0; v < g.n; v++) {
      match_left[v] = p[v].left;
      match_right[v] = p[v].right;
    }
    return size;
  }

  // Proposed pairs first, then each free left vertex, lowest degree first,
  // matched to its free neighbour of lowest degree. No counts are kept, so
  // each list is read once: a fifth of Karp-Sipser's time on the
  // 10-million-edge graphs, leaving more free vertices (1.5% on the
  // uniform one, against a handful) for the augmenting phases.
  int64_t greedy_by_degree(const std::vector<int> &start_match) {
    int64_t size = take_proposed(start_match);
    auto degree = [&](int v) { return int(g.start[v + 1] - g.start[v]); };
    int most = 0;
    for (int v = 0; v < g.n; v++) most = std::max(most, degree(v));
    std::vector<int> first(size_t(most) + 2, 0), order(size_t(g.n));
    for (int v = 0; v < g.n; v++) first[size_t(degree(v)) + 1]++;
    for (int d = 0; d <= most; d++) first[size_t(d) + 1] += first[size_t(d)];
    for (int v = 0; v < g.n; v++) order[size_t(first[size_t(degree(v))]++)] = v;
    for (size_t i = 0; i < order.size(); i++) {
      if ((i & 4095) == 4095 && cancelled()) return size;  // caller checks
      const int v = order[i];
      if (match_left[v] >= 0) continue;
      int best = -1, best_degree = 0;
      for (int64_t i = g.start[v]; i < g.start[v + 1]; i++) {
        const int w = g.adj[i];
        if (match_right[w] >= 0) continue;
        if (best < 0 || degree(w) < best_degree) {
          best = w;
          best_degree = degree(w);
        }
      }
      if (best >= 0) {
        match_left[v] = best;
        match_right[best] = v;
        size++;
      }
    }
    return size;
  }

  // Depth-first phases with lookahead (Pothen-Fan): from each free left
  // vertex, a search that first looks for a free neighbour and otherwise
  // walks on through matched ones, each right vertex entered once per
  // phase. Alternating the scan direction between phases keeps searches
  // from running down the same long paths. Returns false when `phases`
  // phases did not settle it; Hopcroft-Karp then finishes with its bound.
  bool depth_first(int64_t &size, int phases) {
    std::vector<int> free;
    for (int v = 0; v < g.n; v++)
      if (match_left[v] < 0) free.push_back(v);
    seen.assign(g.n, 0);
    std::vector<int64_t> look(g.start.begin(), g.start.end() - 1);
    struct Frame {
      int v;
      int via;         // right vertex leading to the next frame
      int64_t cursor;  // next list position to try
    };
    std::vector<Frame> path;
    int64_t walked = 0;
    for (int phase = 1; phase <= phases; phase++) {
      const bool forward = phase % 2 == 1;
      int64_t found = 0;
      std::size_t keep = 0;
      if (cancelled()) return false;
      for (std::size_t r = 0; r < free.size(); r++) {
        const int root = free[r];
        if ((r & 255) == 255 && cancelled()) return false;
        path.clear();
        path.push_back({root, -1, forward ? g.start[root] : g.start[root + 1]});
        bool done = false;
        while (!path.empty()) {
          // One search can walk most of a random graph: the checks between
          // roots alone left a stop unheard for most of a second.
          if ((++walked & 4095) == 0 && cancelled()) return false;
          Frame &f = path.back();
          const int v = f.v;
          int64_t &l = look[v];
          while (l < g.start[v + 1] && match_right[g.adj[l]] >= 0) l++;
          if (l < g.start[v + 1]) {
            int w = g.adj[l];
            seen[w] = phase;
            for (std::size_t i = path.size(); i-- > 0;) {
              int u = path[i].v;
              match_left[u] = w;
              int next = i > 0 ? path[i - 1].via : -1;
              match_right[w] = u;
              w = next;
            }
            done = true;
            break;
          }
          int next = -1;
          if (forward) {
            while (f.cursor < g.start[v + 1]) {
              int w = g.adj[f.cursor++];
              if (seen[w] != phase) {
                next = w;
                break;
              }
            }
          } else {
            while (f.cursor > g.start[v]) {
              int w = g.adj[--f.cursor];
              if (seen[w] != phase) {
                next = w;
                break;
              }
            }
          }
          if (next < 0) {
            path.pop_back();
            continue;
          }
          seen[next] = phase;
          f.via = next;
          int u = match_right[next];  // every neighbour of v is matched
          path.push_back({u, -1, forward ? g.start[u] : g.start[u + 1]});
        }
        if (done)
          found++;
        else
          free[keep++] = root;
      }
      free.resize(keep);
      size += found;
      if (found == 0 || free.empty()) {
        // With no free left vertex nothing is reachable: a phase number
        // that marks nothing.
        closing_phase = found == 0 ? phase : -1;
        return true;
      }
    }
    return false;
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
      // Cut short, the layers say nothing; the caller checks.
      if ((head & 4095) == 4095 && cancelled()) return false;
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

  // Hopcroft-Karp's layered phases to the end; -1 when cancelled.
  int64_t layered(int64_t size) {
    std::vector<int> free;
    for (int v = 0; v < g.n; v++)
      if (match_left[v] < 0) free.push_back(v);
    while (!free.empty() && !cancelled() && layer()) {
      for (int v = 0; v < g.n; v++) next[v] = g.start[v];
      std::size_t keep = 0;
      int64_t found = 0;
      for (std::size_t r = 0; r < free.size(); r++) {
        if ((r & 255) == 255 && cancelled()) return -1;
        const int v = free[r];
        if (augment(v))
          found++;
        else
          free[keep++] = v;
      }
      free.resize(keep);
      size += found;
    }
    return cancelled() ? -1 : size;
  }

  // The ways to a maximum matching; which is fastest depends on the
  // graph, so on large ones they race (solve_lp()). Every way gives a
  // maximum matching, and the LP solution read from it is the same for
  // all (see solve_lp()). -1 when cancelled.
  enum class Way { karp_sipser, by_degree_depth_first, by_degree_layered };
  int64_t run(const std::vector<int> &start_match, Way way) {
    if (way == Way::karp_sipser) {
      int64_t size = greedy(start_match);
      if (size < 0) return -1;
      if (depth_first(size, kDepthFirstPhases)) return size;
      return cancelled() ? -1 : layered(size);
    }
    int64_t size = greedy_by_degree(start_match);
    if (cancelled()) return -1;
    if (way == Way::by_degree_depth_first &&
        depth_first(size, kDepthFirstPhases))
      return size;
    return cancelled() ? -1 : layered(size);
  }
};

}  // namespace

// Adjacency entries from which the ways race on threads. On the
// 10-million-edge graphs (read by lp_round()): Karp-Sipser then
// depth-first phases 1.1-1.4 s on the uniform and the power-law graph,
// 0.4 s on the geometric one; the greedy by degree then depth-first
// phases 0.45 s, 0.3 s and 1.15 s; then layered phases alone 1.2 s,
// 0.5 s and 0.3 s.
constexpr int64_t kRaceFrom = int64_t(1) << 20;

LpSolution solve_lp(const Csr &graph, bool want_values,
                    const std::vector<int> &start_match, MatchingWay named,
                    const std::atomic<bool> *stop) {
  using Way = Matcher::Way;
  LpSolution result;
  std::unique_ptr<Matcher> winner;
  if (named != MatchingWay::race) {
    winner = std::make_unique<Matcher>(graph);
    winner->stop = stop;
    result.matching = winner->run(
        start_match, named == MatchingWay::karp_sipser ? Way::karp_sipser
                     : named == MatchingWay::by_degree_depth_first
                         ? Way::by_degree_depth_first
                         : Way::by_degree_layered);
  } else if (graph.n == 0 || graph.start[graph.n] < kRaceFrom ||
             std::thread::hardware_concurrency() < 2) {
    winner = std::make_unique<Matcher>(graph);
    winner->stop = stop;
    result.matching = winner->run(start_match, Way::karp_sipser);
  } else {
    // The first to finish stops the others. A way whose thread cannot be
    // started runs after the first on the caller's thread and is then
    // cancelled at once.
    constexpr Way ways[] = {Way::karp_sipser, Way::by_degree_depth_first,
                            Way::by_degree_layered};
    constexpr unsigned count = sizeof ways / sizeof ways[0];
    std::unique_ptr<Matcher> racer[count];
    int64_t size[count];
    std::atomic<bool> over{false};
    std::atomic<int> first{-1};
    side_by_side(count, [&](unsigned k) {
      size[k] = -1;
      if (over) return;
      racer[k] = std::make_unique<Matcher>(graph);
      racer[k]->cancel = &over;
      racer[k]->stop = stop;
      size[k] = racer[k]->run(start_match, ways[k]);
      int none = -1;
      if (size[k] >= 0 && first.compare_exchange_strong(none, int(k)))
        over = true;
    });
    const int k = first.load();
    if (k < 0) {  // every way heard the stop
      result.stopped = true;
      return result;
    }
    winner = std::move(racer[k]);
    result.matching = size[k];
  }
  if (result.matching < 0) {
    result.matching = 0;
    result.stopped = true;
    return result;
  }
  Matcher &m = *winner;
  if (!want_values) {
    result.match = std::move(m.match_left);
    return result;
  }

  // Koenig: Z = vertices reachable from free left copies by alternating
  // paths; (L \ Z) + (R & Z) is a minimum cover of the double cover. Z is
  // the same for every maximum matching (it is a part of the
  // Dulmage-Mendelsohn decomposition), so the values, and the kernel, do
  // not depend on which way found the matching.
  const int n = graph.n;
  result.twice_value.resize(n);
  if (m.closing_phase != 0) {
    // The last search already walked Z; a left copy is in Z when free or
    // when its partner is (it is entered through its partner only).
    const int z = m.closing_phase;
    for (int v = 0; v < n; v++) {
      const int w = m.match_left[v];
      const bool left = w < 0 || m.seen[w] == z;
      result.twice_value[v] =
          static_cast<signed char>(!left + (m.seen[v] == z));
    }
    result.match = std::move(m.match_left);
    return result;
  }
  std::vector<char> left_reached(n, 0), right_reached(n, 0);
  std::vector<int> &queue = m.queue;
  queue.clear();
  for (int v = 0; v < n; v++)
    if (m.match_left[v] < 0) {
      left_reached[v] = 1;
      queue.push_back(v);
    }
  for (std::size_t head = 0; head < queue.size(); head++) {
    // The race's cancel is set once it is won: the stop alone counts here.
    if ((head & 4095) == 4095 && stop && stop->load(std::memory_order_relaxed)) {
      result = LpSolution{};
      result.stopped = true;
      return result;
    }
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
  for (int v = 0; v < n; v++)
    result.twice_value[v] =
        static_cast<signed char>(!left_reached[v] + right_reached[v]);
  result.match = std::move(m.match_left);
  return result;
}

}  // namespace vcreduce
