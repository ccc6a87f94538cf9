// Branch-and-reduce for minimum vertex cover. A node removes vertices
// (into the cover, or out of the graph) on a trail and undoes them on
// backtrack, so no node rebuilds the graph. In every node the degree rules
// run to a fixpoint (an isolated vertex leaves, a vertex of degree one
// puts its neighbour in, a vertex of degree two with adjacent neighbours
// puts both in), then the node is pruned when the cover so far plus a lower
// bound of what is left reaches the incumbent. The bound is the best of the
// LP bound (half a maximum matching of the bipartite double cover, kept
// from node to node and only augmented), a greedy clique cover and the
// degree bound. A maximum-degree vertex v is then branched on: v and its
// mirrors in the cover, or all of N(v); when v dominates a neighbour it is
// taken without a branch.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "exact/exact.h"

namespace vcexact {
namespace {

class BranchSearch {
 public:
  BranchSearch(const Graph &g, std::vector<char> &best, Tree &tree)
      : g_(g), n_(g.n), best_(best), tree_(tree) {
    adj_ = g.adj;
    for (auto &list : adj_) std::sort(list.begin(), list.end());
    alive_.assign(n_, 1);
    in_cover_.assign(n_, 0);
    deg_.assign(n_, 0);
    for (int v = 0; v < n_; v++) {
      deg_[v] = int(adj_[v].size());
      edges_ += deg_[v];
    }
    edges_ /= 2;
    alive_count_ = n_;
    match_left_.assign(n_, -1);
    match_right_.assign(n_, -1);
    seen_.assign(n_, 0);
    mark_.assign(n_, 0);
    clique_of_.assign(n_, -1);
    if (int(best_.size()) != n_) best_.assign(n_, 1);
    best_size_ = 0;
    for (char c : best_) best_size_ += c != 0;
  }

  // True when best_ is proven optimal.
  bool run() {
    for (int v = 0; v < n_; v++)
      if (deg_[v] <= 2) queue_.push_back(v);
    root_ = true;
    node();
    int64_t own = std::count(best_.begin(), best_.end(), 1);
    if (stopped_) {
      tree_.lower = std::min<int64_t>(root_lower_, best_size_);
      return root_lower_ >= own;
    }
    tree_.lower = best_size_;
    return own == best_size_;
  }

 private:
  void remove(int v, bool into_cover) {
    alive_[v] = 0;
    alive_count_--;
    if (into_cover) {
      in_cover_[v] = 1;
      cover_++;
    }
    for (int u : adj_[v])
      if (alive_[u]) {
        edges_--;
        if (--deg_[u] <= 2) queue_.push_back(u);
      }
    int r = match_left_[v];
    if (r >= 0) {
      match_right_[r] = -1;
      match_left_[v] = -1;
      matching_--;
    }
    int l = match_right_[v];
    if (l >= 0) {
      match_left_[l] = -1;
      match_right_[v] = -1;
      matching_--;
    }
    trail_.push_back(v);
  }

  void undo(size_t mark) {
    while (trail_.size() > mark) {
      int v = trail_.back();
      trail_.pop_back();
      for (int u : adj_[v])
        if (alive_[u]) {
          edges_++;
          deg_[u]++;
        }
      alive_[v] = 1;
      alive_count_++;
      if (in_cover_[v]) {
        in_cover_[v] = 0;
        cover_--;
      }
    }
  }

  bool adjacent(int u, int w) const {
    const auto &a = adj_[u].size() < adj_[w].size() ? adj_[u] : adj_[w];
    int x = adj_[u].size() < adj_[w].size() ? w : u;
    return std::binary_search(a.begin(), a.end(), x);
  }

  void reduce() {
    while (!queue_.empty()) {
      int v = queue_.back();
      queue_.pop_back();
      if (!alive_[v]) continue;
      if (deg_[v] == 0) {
        remove(v, false);
      } else if (deg_[v] == 1) {
        for (int u : adj_[v])
          if (alive_[u]) {
            remove(u, true);
            break;
          }
      } else if (deg_[v] == 2) {
        int a = -1, b = -1;
        for (int u : adj_[v])
          if (alive_[u]) (a < 0 ? a : b) = u;
        if (adjacent(a, b)) {
          remove(a, true);
          remove(b, true);
        }
      }
    }
  }

  // One search from a free left vertex for an augmenting path, iterative
  // (paths may be as long as the graph). Right vertices seen are kept for
  // the whole phase: a failed search through them cannot succeed later in
  // the same phase.
  bool augment(int start) {
    path_.clear();
    path_.push_back({start, 0});
    while (!path_.empty()) {
      auto &[l, i] = path_.back();
      const auto &list = adj_[l];
      bool moved = false;
      while (size_t(i) < list.size()) {
        int r = list[i++];
        if (!alive_[r] || seen_[r] == stamp_) continue;
        seen_[r] = stamp_;
        int next = match_right_[r];
        if (next < 0) {
          // Flip the path: each left vertex takes the right vertex it
          // reached.
          int right = r;
          for (size_t k = path_.size(); k-- > 0;) {
            int left = path_[k].first;
            int old = match_left_[left];
            match_left_[left] = right;
            match_right_[right] = left;
            right = old;
          }
          matching_++;
          return true;
        }
        path_.push_back({next, 0});
        moved = true;
        break;
      }
      if (!moved) path_.pop_back();
    }
    return false;
  }

  int64_t lp_bound() {
    bool grew = true;
    while (grew) {
      grew = false;
      stamp_++;
      for (int v = 0; v < n_; v++)
        if (alive_[v] && match_left_[v] < 0 && deg_[v] > 0 && augment(v))
          grew = true;
    }
    return (matching_ + 1) / 2;
  }

  // Nemhauser-Trotter in the node: the maximum matching of the double cover
  // (from lp_bound) gives by Koenig's theorem a minimum cover of it, hence
  // an optimal half-integral LP solution; some minimum cover of the graph
  // takes every vertex at 1 (and none at 0, which the degree rules then
  // drop). Left copies reachable from free ones by alternating paths are
  // outside that cover, right copies reachable inside; a vertex is at 1
  // when its left copy is unreached and its right copy reached.
  bool crown() {
    stamp_++;
    crown_queue_.clear();
    for (int v = 0; v < n_; v++)
      if (alive_[v] && deg_[v] > 0 && match_left_[v] < 0) {
        mark_[v] = stamp_;
        crown_queue_.push_back(v);
      }
    if (crown_queue_.empty()) return false;  // all halves
    for (size_t head = 0; head < crown_queue_.size(); head++)
      for (int y : adj_[crown_queue_[head]]) {
        if (!alive_[y] || seen_[y] == stamp_) continue;
        seen_[y] = stamp_;
        int l = match_right_[y];
        if (l >= 0 && mark_[l] != stamp_) {
          mark_[l] = stamp_;
          crown_queue_.push_back(l);
        }
      }
    bool any = false;
    for (int v = 0; v < n_; v++)
      if (alive_[v] && mark_[v] != stamp_ && seen_[v] == stamp_) {
        remove(v, true);
        any = true;
      }
    return any;
  }

  // Alive vertices minus the cliques of a greedy partition, vertices taken
  // in increasing degree.
  int64_t clique_bound() {
    order_.clear();
    for (int v = 0; v < n_; v++)
      if (alive_[v]) order_.push_back(v);
    std::sort(order_.begin(), order_.end(),
              [&](int a, int b) { return deg_[a] < deg_[b]; });
    clique_size_.clear();
    count_.clear();
    for (int v : order_) clique_of_[v] = -1;
    for (int v : order_) {
      // Count v's neighbours per clique; v may join a clique all of whose
      // members it sees.
      touched_.clear();
      for (int u : adj_[v]) {
        if (!alive_[u] || clique_of_[u] < 0) continue;
        int c = clique_of_[u];
        if (count_[c] == 0) touched_.push_back(c);
        count_[c]++;
      }
      int pick = -1;
      for (int c : touched_) {
        if (count_[c] == clique_size_[c] &&
            (pick < 0 || clique_size_[c] > clique_size_[pick]))
          pick = c;
        count_[c] = 0;
      }
      if (pick < 0) {
        pick = int(clique_size_.size());
        clique_size_.push_back(0);
        count_.push_back(0);
      }
      clique_of_[v] = pick;
      clique_size_[pick]++;
    }
    return alive_count_ - int64_t(clique_size_.size());
  }

  // The fewest vertices whose degrees reach the edges left.
  int64_t degree_bound() {
    if (edges_ == 0) return 0;
    buckets_.assign(size_t(max_degree_) + 1, 0);
    for (int v = 0; v < n_; v++)
      if (alive_[v]) buckets_[deg_[v]]++;
    int64_t need = edges_, k = 0;
    for (int d = max_degree_; d > 0 && need > 0; d--) {
      int64_t c = buckets_[d];
      int64_t use = std::min<int64_t>(c, (need + d - 1) / d);
      k += use;
      need -= use * d;
    }
    return k;
  }

  bool dominates(int v, int u) {
    stamp_++;
    for (int w : adj_[v])
      if (alive_[w]) mark_[w] = stamp_;
    mark_[v] = stamp_;
    for (int w : adj_[u])
      if (alive_[w] && mark_[w] != stamp_) return false;
    return true;
  }

  // Vertices u two steps from v with N(v) \ N(u) a clique: some minimum
  // cover without v takes them all with N(v), so the branch that takes v
  // may take them too.
  void mirrors(int v, std::vector<int> &out) {
    out.clear();
    if (deg_[v] > 24) return;
    stamp_++;
    int64_t at_v = stamp_;
    for (int w : adj_[v])
      if (alive_[w]) mark_[w] = at_v;
    mark_[v] = at_v;
    std::vector<int> far;
    for (int w : adj_[v]) {
      if (!alive_[w]) continue;
      for (int u : adj_[w])
        if (alive_[u] && mark_[u] != at_v) {
          mark_[u] = at_v;
          far.push_back(u);
        }
    }
    std::vector<int> rest;
    for (int u : far) {
      rest.clear();
      for (int w : adj_[v])
        if (alive_[w] && !adjacent(u, w)) rest.push_back(w);
      bool clique = true;
      for (size_t i = 0; i < rest.size() && clique; i++)
        for (size_t j = i + 1; j < rest.size() && clique; j++)
          clique = adjacent(rest[i], rest[j]);
      if (clique) out.push_back(u);
    }
  }

  void record() {
    best_size_ = cover_;
    for (int v = 0; v < n_; v++) best_[v] = in_cover_[v];
    if (tree_.progress) tree_.progress(root_lower_, best_size_, tree_.nodes);
  }

  void node() {
    tree_.nodes++;
    if ((tree_.nodes & 255) == 0) {
      if (tree_.stop && tree_.stop()) stopped_ = true;
      if (tree_.upper) best_size_ = std::min(best_size_, tree_.upper());
      if (tree_.progress) tree_.progress(root_lower_, best_size_, tree_.nodes);
    }
    if (stopped_) return;
    size_t mark = trail_.size();
    int64_t lp = 0;
    for (;;) {
      reduce();
      if (cover_ >= best_size_) return undo(mark);
      if (edges_ == 0) {
        record();
        return undo(mark);
      }
      lp = lp_bound();
      if (cover_ + lp >= best_size_) break;
      if (!crown()) break;
    }
    max_degree_ = 0;
    int v = -1;
    for (int u = 0; u < n_; u++)
      if (alive_[u] && deg_[u] > max_degree_) max_degree_ = deg_[u], v = u;
    int64_t lower = std::max(lp, degree_bound());
    if (cover_ + lower < best_size_) lower = std::max(lower, clique_bound());
    if (root_) {
      root_ = false;
      root_lower_ = std::min<int64_t>(cover_ + lower, best_size_);
      tree_.lower = root_lower_;
    }
    if (cover_ + lower >= best_size_) return undo(mark);

    for (int u : adj_[v])
      if (alive_[u] && deg_[u] <= deg_[v] && dominates(v, u)) {
        remove(v, true);
        node();
        return undo(mark);
      }

    std::vector<int> with_v;
    mirrors(v, with_v);
    remove(v, true);
    for (int u : with_v)
      if (alive_[u]) remove(u, true);
    node();
    undo(mark);
    if (stopped_) return;

    for (int u : adj_[v])
      if (alive_[u]) remove(u, true);
    node();
    undo(mark);
  }

  const Graph &g_;
  int n_;
  std::vector<char> &best_;
  Tree &tree_;
  std::vector<std::vector<int>> adj_;  // sorted
  std::vector<char> alive_, in_cover_;
  std::vector<int> deg_;  // alive neighbours, kept for alive vertices
  int64_t edges_ = 0, alive_count_ = 0, cover_ = 0, best_size_ = 0;
  std::vector<int> trail_, queue_;
  // A matching of the double cover: left copy v to right copy
  // match_left_[v]; valid across backtracking since it only uses alive
  // vertices' edges, and a vertex coming back only adds edges.
  std::vector<int> match_left_, match_right_;
  int64_t matching_ = 0;
  std::vector<std::pair<int, int>> path_;
  std::vector<int64_t> seen_, mark_;
  std::vector<int> crown_queue_;
  int64_t stamp_ = 0;
  std::vector<int> order_, clique_of_, clique_size_, count_, touched_;
  std::vector<int64_t> buckets_;
  int max_degree_ = 0;
  bool root_ = false, stopped_ = false;
  int64_t root_lower_ = 0;
};

}  // namespace

bool branch_and_reduce(const Graph &g, std::vector<char> &best, Tree &tree) {
  BranchSearch search(g, best, tree);
  return search.run();
}

}  // namespace vcexact
