// Branch-and-reduce for minimum vertex cover. A node changes the graph only
// through a trail (a vertex into the cover, out of the graph, folded away,
// an edge added by a fold) and undoes it on backtrack, so no node rebuilds
// the graph. In every node, to a fixpoint:
//   - degree 0 leaves, degree 1 takes its neighbour, degree 2 with adjacent
//     neighbours takes both, degree 2 with neighbours apart folds the three
//     into one vertex (one of the cover either way, lifted at the end);
//   - unconfined vertices are taken (this covers domination: a vertex whose
//     closed neighbourhood holds a neighbour's is unconfined);
//   - Nemhauser-Trotter from a maximum matching of the bipartite double
//     cover, kept from node to node and only augmented.
// The node is pruned when the cover so far plus the best of the LP bound, a
// greedy clique cover and the degree bound reaches the incumbent. A graph
// that has fallen apart is solved component by component, smallest first,
// each against the budget the others' bounds leave it; otherwise a
// maximum-degree vertex v is branched on: v and its mirrors in the cover,
// or all of N(v).
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "exact/exact.h"
#include "exact/partition.h"

namespace vcexact {
namespace {

// Each branch removes a vertex, so the recursion may be as deep as the
// graph is large; the search runs on a stack of its own this size (only
// the pages it touches are ever mapped).
constexpr size_t kSearchStackBytes = size_t(1) << 30;

// The unconfined test grows an independent set S from v; this many members
// at most, since the test's cost grows with S and long chains are rare.
constexpr int kUnconfinedMaxSet = 64;
// Nor are vertices of more than this degree looked at (as v, as a u or as
// the w that joins S): a hub of a large graph would make every test that
// meets it as slow as its list is long. Leaving a u out only makes the
// test find less; it stays sound.
constexpr int kUnconfinedMaxDegree = 64;

// Mirrors are looked for only at vertices of at most this degree: the test
// is quadratic in the degree.
constexpr int kMirrorMaxDegree = 24;

// The constraint search at the clique-partition bound before the tree:
// this many nodes per slack and in all, slacks up to this. A search that
// fails at slack s is often cheap (vc-exact_131: 55000 to 69000 nodes at
// slacks 0 to 2), so the bound climbs slack by slack: on vc-exact_131, 157,
// 169 and 177 to the optimum within a minute, 193's cover found at slack 6
// in 7 s.
// Per vertex of the graph, so that a graph the tree proves at once pays
// little for it (MANN_a27's complement: 0.1 s with the tree alone, 1.8 s
// with 2^23 nodes of partition search first).
constexpr int64_t kPartitionNodesPerVertex = 500;
constexpr int64_t kPartitionNodes = int64_t(1) << 22;
constexpr int64_t kPartitionAllNodes = int64_t(1) << 23;
// Where forward checking gives up, the SAT solver gets this many conflicts
// at the same slack.
constexpr int kPartitionSatConflicts = 200000;

// A reduced graph at most this large (and as dense as the tree asks) goes
// to the clique method.
constexpr int64_t kHandOffMaxN = 4000;

class BranchSearch {
 public:
  // `cap`: only covers smaller than it are of interest; `best` (empty, or a
  // cover of g smaller than cap) is the first incumbent.
  BranchSearch(const Graph &g, std::vector<char> best, int64_t cap,
               Tree &tree, int depth)
      : n_(g.n), best_(std::move(best)), tree_(tree), depth_(depth) {
    adj_ = g.adj;
    alive_.assign(n_, 1);
    value_.assign(n_, 0);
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
    mark2_.assign(n_, 0);
    clique_of_.assign(n_, -1);
    best_size_ = cap;
    found_ = false;
    if (int(best_.size()) == n_) {
      int64_t size = std::count(best_.begin(), best_.end(), 1);
      if (size < best_size_) {
        best_size_ = found_size_ = size;
        found_ = true;
      }
    }
    if (!found_) best_.clear();
  }

  // Searches to the end or the stop. After it, found() says whether a cover
  // below the cap is held (best()); unless stopped, none smaller exists.
  void run() {
    for (int v = 0; v < n_; v++) {
      queue_.push_back(v);
      changed_.push_back(v);
    }
    root_lower_ = 0;
    node();
  }

  bool found() const { return found_; }
  bool stopped() const { return stopped_; }
  int64_t size() const { return found_size_; }
  std::vector<char> &best() { return best_; }
  // No cover is smaller: the root's bound, or once the search ended the
  // bound it pruned against last (which the cap may have lowered below
  // the cover found).
  int64_t lower() const {
    return stopped_ ? std::min(root_lower_, best_size_) : best_size_;
  }

 private:
  enum Op : int { kRemove, kAddEdge, kFold };
  struct Step {
    Op op;
    int a, b, c;
  };

  void take_out(int v) {
    alive_[v] = 0;
    alive_count_--;
    for (int u : adj_[v])
      if (alive_[u]) {
        edges_--;
        --deg_[u];
        queue_.push_back(u);
        changed_.push_back(u);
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
  }

  // value 1: into the cover; 0: out of the graph, in no cover.
  void remove(int v, int value) {
    take_out(v);
    value_[v] = char(value);
    cover_ += value;
    trail_.push_back({kRemove, v, value, 0});
  }

  void add_edge(int u, int y) {
    adj_[u].push_back(y);
    adj_[y].push_back(u);
    deg_[u]++;
    deg_[y]++;
    edges_++;
    changed_.push_back(u);
    changed_.push_back(y);
    trail_.push_back({kAddEdge, u, y, 0});
  }

  // v of degree 2 with neighbours u, w apart: some minimum cover holds
  // either v alone or u and w both, so v and w leave and u stands for the
  // three with N(u) + N(w); the cover of what is left, one larger, lifts.
  void fold(int v, int u, int w) {
    take_out(v);
    take_out(w);
    value_[v] = value_[w] = 2;
    cover_++;
    tree_.counts.folds++;
    trail_.push_back({kFold, v, u, w});
    folds_.push_back({kFold, v, u, w});
    stamp_++;
    for (int y : adj_[u])
      if (alive_[y]) mark_[y] = stamp_;
    for (int y : adj_[w])
      if (alive_[y] && y != u && mark_[y] != stamp_) add_edge(u, y);
    queue_.push_back(u);
    changed_.push_back(u);
  }

  void unmatch_edge(int u, int y) {
    if (match_left_[u] == y) {
      match_left_[u] = match_right_[y] = -1;
      matching_--;
    }
    if (match_left_[y] == u) {
      match_left_[y] = match_right_[u] = -1;
      matching_--;
    }
  }

  void bring_back(int v) {
    for (int u : adj_[v])
      if (alive_[u]) {
        edges_++;
        deg_[u]++;
      }
    alive_[v] = 1;
    alive_count_++;
  }

  void undo(size_t mark) {
    while (trail_.size() > mark) {
      Step s = trail_.back();
      trail_.pop_back();
      switch (s.op) {
        case kRemove:
          bring_back(s.a);
          cover_ -= s.b;
          value_[s.a] = 0;
          break;
        case kAddEdge:
          unmatch_edge(s.a, s.b);
          adj_[s.a].pop_back();
          adj_[s.b].pop_back();
          deg_[s.a]--;
          deg_[s.b]--;
          edges_--;
          break;
        case kFold:
          folds_.pop_back();
          bring_back(s.c);
          bring_back(s.a);
          value_[s.a] = value_[s.c] = 0;
          cover_--;
          break;
      }
    }
  }

  // Both alive; by marks, since folds leave the lists unsorted.
  bool adjacent(int u, int w) {
    if (adj_[u].size() > adj_[w].size()) std::swap(u, w);
    for (int y : adj_[u])
      if (y == w && alive_[y]) return true;
    return false;
  }

  void alive_neighbours(int v, int out[2]) {
    int k = 0;
    for (int u : adj_[v])
      if (alive_[u]) {
        out[k++] = u;
        if (k == 2) return;
      }
  }

  void reduce_degrees() {
    while (!queue_.empty()) {
      int v = queue_.back();
      queue_.pop_back();
      if (!alive_[v] || deg_[v] > 2) continue;
      if (deg_[v] == 0) {
        remove(v, 0);
      } else if (deg_[v] == 1) {
        for (int u : adj_[v])
          if (alive_[u]) {
            remove(u, 1);
            break;
          }
      } else {
        int ab[2];
        alive_neighbours(v, ab);
        if (adjacent(ab[0], ab[1])) {
          remove(ab[0], 1);
          remove(ab[1], 1);
        } else {
          fold(v, ab[0], ab[1]);
        }
      }
    }
  }

  // Xiao and Nagamochi: S = {v}; while some u in N(S) has exactly one
  // neighbour in S, take the one with fewest neighbours outside N[S]: none
  // means some minimum cover holds v (v is unconfined); exactly one, w,
  // joins S; more ends the test (confined).
  bool unconfined(int v) {
    stamp_++;
    const int64_t in_s = stamp_;      // mark_: member of S
    stamp_++;
    const int64_t in_ns = stamp_;     // mark2_: in N[S]
    set_.clear();
    set_.push_back(v);
    mark_[v] = in_s;
    mark2_[v] = in_ns;
    for (int y : adj_[v])
      if (alive_[y]) mark2_[y] = in_ns;
    while (int(set_.size()) <= kUnconfinedMaxSet) {
      stamp_++;
      const int64_t looked = stamp_;  // seen_: u examined this round
      int extend = -1;
      for (size_t i = 0; i < set_.size(); i++)
        for (int u : adj_[set_[i]]) {
          if (!alive_[u] || seen_[u] == looked) continue;
          seen_[u] = looked;
          if (deg_[u] > kUnconfinedMaxDegree) continue;
          int in = 0, out = 0, w = -1;
          for (int y : adj_[u]) {
            if (!alive_[y]) continue;
            if (mark_[y] == in_s) {
              if (++in > 1) break;
            } else if (mark2_[y] != in_ns) {
              out++;
              w = y;
            }
          }
          if (in != 1) continue;
          if (out == 0) return true;
          if (out == 1 && extend < 0) extend = w;
        }
      if (extend < 0 || deg_[extend] > kUnconfinedMaxDegree) return false;
      set_.push_back(extend);
      mark_[extend] = in_s;
      mark2_[extend] = in_ns;
      for (int y : adj_[extend])
        if (alive_[y]) mark2_[y] = in_ns;
    }
    return false;
  }

  // The vertices whose surroundings changed since the last pass, and their
  // neighbours: elsewhere nothing can have become unconfined... except
  // through a long chain of S, which the next change near it finds.
  bool reduce_unconfined() {
    stamp_++;
    const int64_t picked = stamp_;
    candidates_.clear();
    for (int v : changed_) {
      if (!alive_[v]) continue;
      if (mark_[v] != picked) {
        mark_[v] = picked;
        candidates_.push_back(v);
      }
      for (int u : adj_[v])
        if (alive_[u] && mark_[u] != picked) {
          mark_[u] = picked;
          candidates_.push_back(u);
        }
    }
    changed_.clear();
    bool any = false;
    for (int v : candidates_) {
      if (!alive_[v] || deg_[v] == 0 || deg_[v] > kUnconfinedMaxDegree)
        continue;
      if (unconfined(v)) {
        tree_.counts.unconfined++;
        remove(v, 1);
        any = true;
        reduce_degrees();
      }
    }
    return any;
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
        remove(v, 1);
        any = true;
      }
    tree_.counts.crowns += any;
    return any;
  }

  // Alive vertices minus the cliques of a greedy partition, vertices taken
  // in increasing degree; clique_of_ keeps the partition.
  int64_t clique_bound() {
    order_.clear();
    for (int v = 0; v < n_; v++)
      if (alive_[v]) order_.push_back(v);
    std::sort(order_.begin(), order_.end(), [&](int a, int b) {
      return deg_[a] != deg_[b] ? deg_[a] < deg_[b] : a < b;
    });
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

  // Vertices u two steps from v with N(v) \ N(u) a clique: some minimum
  // cover without v takes them all with N(v), so the branch that takes v
  // may take them too.
  void mirrors(int v, std::vector<int> &out) {
    out.clear();
    if (deg_[v] > kMirrorMaxDegree) return;
    stamp_++;
    const int64_t near = stamp_;
    for (int w : adj_[v])
      if (alive_[w]) mark_[w] = near;
    mark_[v] = near;
    far_.clear();
    for (int w : adj_[v]) {
      if (!alive_[w]) continue;
      for (int u : adj_[w])
        if (alive_[u] && mark_[u] != near) {
          mark_[u] = near;
          far_.push_back(u);
        }
    }
    for (int u : far_) {
      stamp_++;
      for (int y : adj_[u])
        if (alive_[y]) mark2_[y] = stamp_;
      rest_.clear();
      for (int w : adj_[v])
        if (alive_[w] && mark2_[w] != stamp_) rest_.push_back(w);
      bool clique = true;
      for (size_t i = 0; i < rest_.size() && clique; i++)
        for (size_t j = i + 1; j < rest_.size() && clique; j++)
          clique = adjacent(rest_[i], rest_[j]);
      if (clique) out.push_back(u);
    }
  }

  // The cover of the whole graph this node stands for: the decisions on
  // the trail, `extra` (alive vertices the components' covers hold), and
  // the folds lifted, the latest first.
  void record(const std::vector<int> &extra, int64_t size) {
    best_.assign(n_, 0);
    for (int v = 0; v < n_; v++)
      if (!alive_[v] && value_[v] == 1) best_[v] = 1;
    for (int v : extra) best_[v] = 1;
    for (size_t k = folds_.size(); k-- > 0;) {
      const Step &f = folds_[k];
      if (best_[f.b]) {
        best_[f.c] = 1;
      } else {
        best_[f.a] = 1;
      }
    }
    best_size_ = found_size_ = size;
    found_ = true;
    if (tree_.progress) tree_.progress(root_lower_, best_size_, tree_.nodes);
  }

  // Connected components of what is left, into comp_start_/comp_vertices_;
  // false when there is only one.
  bool split() {
    comp_vertices_.clear();
    comp_start_.clear();
    stamp_++;
    for (int s = 0; s < n_; s++) {
      if (!alive_[s] || mark_[s] == stamp_) continue;
      comp_start_.push_back(int(comp_vertices_.size()));
      mark_[s] = stamp_;
      comp_vertices_.push_back(s);
      for (size_t head = comp_vertices_.size() - 1;
           head < comp_vertices_.size(); head++)
        for (int u : adj_[comp_vertices_[head]])
          if (alive_[u] && mark_[u] != stamp_) {
            mark_[u] = stamp_;
            comp_vertices_.push_back(u);
          }
      if (comp_start_.size() == 1 &&
          int64_t(comp_vertices_.size()) == alive_count_)
        return false;
    }
    comp_start_.push_back(int(comp_vertices_.size()));
    return comp_start_.size() > 2;
  }

  // The graph has fallen apart: each component is searched on its own,
  // smallest first, for a cover below what the budget leaves it once the
  // others have their lower bounds (LP from the matching, the clique
  // cover); one that cannot get below it ends the node.
  void solve_components() {
    struct Comp {
      int begin, end;
      int64_t lower;
    };
    std::vector<Comp> comps;
    for (size_t i = 0; i + 1 < comp_start_.size(); i++)
      comps.push_back({comp_start_[i], comp_start_[i + 1], 0});
    std::vector<int> members(comp_vertices_);
    clique_bound();  // clique_of_ for the alive vertices
    std::vector<int> local(n_, -1);  // only members' entries are read
    for (Comp &c : comps) {
      int64_t matched = 0;
      stamp_++;
      int cliques = 0;
      for (int i = c.begin; i < c.end; i++) {
        int v = members[size_t(i)];
        local[v] = i - c.begin;
        if (match_left_[v] >= 0) matched++;
        if (mark_[clique_of_[v]] != stamp_) {
          mark_[clique_of_[v]] = stamp_;
          cliques++;
        }
      }
      c.lower = std::max<int64_t>((matched + 1) / 2, (c.end - c.begin) -
                                                         cliques);
    }
    std::sort(comps.begin(), comps.end(), [](const Comp &a, const Comp &b) {
      return a.end - a.begin != b.end - b.begin
                 ? a.end - a.begin < b.end - b.begin
                 : a.begin < b.begin;
    });
    int64_t rest = 0;
    for (const Comp &c : comps) rest += c.lower;
    int64_t solved = 0;
    std::vector<int> extra;
    for (size_t i = 0; i < comps.size(); i++) {
      const Comp &c = comps[i];
      rest -= c.lower;
      const int64_t offset = cover_ + solved + rest;
      refresh();
      const int64_t cap = best_size_ - offset;
      if (c.lower >= cap) return;
      Graph h;
      h.n = c.end - c.begin;
      h.adj.resize(size_t(h.n));
      for (int k = c.begin; k < c.end; k++) {
        int v = members[size_t(k)];
        auto &list = h.adj[size_t(k - c.begin)];
        for (int u : adj_[v])
          if (alive_[u]) list.push_back(local[u]);
      }
      Tree sub;
      sub.stop = tree_.stop;
      sub.nodes = tree_.nodes;
      sub.hand_off_density = tree_.hand_off_density;
      link(sub, offset);
      auto search = std::make_unique<BranchSearch>(h, std::vector<char>{},
                                                   cap, sub, depth_ + 1);
      search->run();
      tree_.nodes = sub.nodes;
      tree_.counts += sub.counts;
      if (search->stopped()) {
        stopped_ = true;
        if (depth_at_root_) {
          // What the finished components proved and the others' bounds.
          root_lower_ = std::max(root_lower_, cover_ + solved +
                                                  search->lower() + rest);
        }
        return;
      }
      // None below the cap as it stands now: pruned.
      refresh();
      if (!search->found() || search->size() >= best_size_ - offset) return;
      solved += search->size();
      const std::vector<char> &cover = search->best();
      for (int k = c.begin; k < c.end; k++)
        if (cover[size_t(k - c.begin)]) extra.push_back(members[size_t(k)]);
    }
    if (cover_ + solved < best_size_) record(extra, cover_ + solved);
  }

  bool dense_enough() const {
    if (alive_count_ > kHandOffMaxN || alive_count_ < 2) return false;
    return 2.0 * double(edges_) /
               (double(alive_count_) * double(alive_count_ - 1)) >=
           tree_.hand_off_density;
  }

  // What is left, dense and small, goes to the clique method on its
  // complement, which prunes against the same budget once it polls.
  void hand_to_clique() {
    members_.clear();
    std::vector<int> local(n_, -1);
    for (int v = 0; v < n_; v++)
      if (alive_[v]) {
        local[v] = int(members_.size());
        members_.push_back(v);
      }
    Graph h;
    h.n = int(members_.size());
    h.adj.resize(size_t(h.n));
    for (int i = 0; i < h.n; i++)
      for (int u : adj_[members_[size_t(i)]])
        if (alive_[u]) h.adj[size_t(i)].push_back(local[u]);
    for (auto &list : h.adj) std::sort(list.begin(), list.end());
    Tree sub;
    sub.stop = tree_.stop;
    sub.nodes = tree_.nodes;
    link(sub, cover_);
    std::vector<char> cover;
    tree_.counts.hand_offs++;
    clique_cover_search(h, cover, sub);
    tree_.nodes = sub.nodes;
    refresh();
    const int64_t cap = best_size_ - cover_;
    const int64_t size = std::count(cover.begin(), cover.end(), 1);
    if (sub.lower < std::min(size, cap)) {
      stopped_ = true;
      root_lower_ = std::max(root_lower_, cover_ + sub.lower);
    }
    if (size < cap) {
      std::vector<int> extra;
      for (int i = 0; i < h.n; i++)
        if (cover[size_t(i)]) extra.push_back(members_[size_t(i)]);
      record(extra, cover_ + size);
    }
  }

  // A cover held elsewhere (a search beside; for a component, what the
  // enclosing searches' incumbents leave it) lowers the bound pruned
  // against.
  void refresh() {
    if (!tree_.upper) return;
    int64_t held = tree_.upper();
    if (held < best_size_) best_size_ = held;
  }

  // A search inside this one, on what is left less `offset` vertices that
  // the rest of this node's cover needs: it prunes against this search's
  // bound as it moves, and shows this search's figures.
  void link(Tree &sub, int64_t offset) {
    sub.upper = [this, offset] {
      refresh();
      return best_size_ - offset;
    };
    sub.progress = [this](int64_t, int64_t, int64_t nodes) {
      if (tree_.progress) tree_.progress(root_lower_, best_size_, nodes);
    };
  }

  void poll() {
    if (tree_.stop && tree_.stop()) stopped_ = true;
    refresh();
    if (tree_.progress) tree_.progress(root_lower_, best_size_, tree_.nodes);
  }

  void node() {
    tree_.nodes++;
    if ((tree_.nodes & 255) == 0) poll();
    if (stopped_) return;
    const size_t mark = trail_.size();
    const bool root = root_;
    root_ = false;
    int64_t lp = 0;
    for (;;) {
      reduce_degrees();
      if (cover_ >= best_size_) return undo(mark);
      if (edges_ == 0) {
        record({}, cover_);
        return undo(mark);
      }
      if (reduce_unconfined()) continue;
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
    if (root) root_lower_ = std::min<int64_t>(cover_ + lower, best_size_);
    if (cover_ + lower >= best_size_) return undo(mark);

    if (root && dense_enough()) {
      hand_to_clique();
      return undo(mark);
    }
    if (split()) {
      depth_at_root_ = root;
      tree_.counts.splits++;
      solve_components();
      depth_at_root_ = false;
      return undo(mark);
    }

    // Both branches start from this node's reduced graph.
    const size_t reduced = trail_.size();
    std::vector<int> with_v;
    mirrors(v, with_v);
    queue_.clear();
    changed_.clear();
    remove(v, 1);
    tree_.counts.mirrors += int64_t(with_v.size());
    for (int u : with_v)
      if (alive_[u]) remove(u, 1);
    node();
    undo(reduced);
    if (stopped_) return undo(mark);

    queue_.clear();
    changed_.clear();
    for (int u : adj_[v])
      if (alive_[u]) remove(u, 1);
    node();
    undo(mark);
  }

  int n_;
  std::vector<char> best_;
  Tree &tree_;
  int depth_;  // components inside components: 0 for the whole graph
  // Lists in both ends; entries of removed vertices stay and are skipped.
  // A fold appends to the lists and its undo pops, so each list is a stack.
  std::vector<std::vector<int>> adj_;
  std::vector<char> alive_;
  std::vector<char> value_;  // removed: 1 in the cover, 0 out, 2 folded
  std::vector<int> deg_;     // alive neighbours, kept for alive vertices
  int64_t edges_ = 0, alive_count_ = 0;
  int64_t cover_ = 0;  // vertices taken plus one per fold
  int64_t best_size_ = 0;   // only covers below it are of interest
  int64_t found_size_ = 0;  // best_'s size, when found_
  bool found_ = false;
  std::vector<Step> trail_, folds_;
  std::vector<int> queue_;    // may have reached degree 2 or less
  std::vector<int> changed_;  // a neighbourhood changed since the last pass
  // A matching of the double cover: left copy v to right copy
  // match_left_[v]; valid across backtracking since it only uses alive
  // vertices' edges, a vertex coming back only adds edges, and the undo of
  // a fold's edge unmatches it.
  std::vector<int> match_left_, match_right_;
  int64_t matching_ = 0;
  std::vector<std::pair<int, int>> path_;
  std::vector<int64_t> seen_, mark_, mark2_;
  int64_t stamp_ = 0;
  std::vector<int> crown_queue_, set_, candidates_, far_, rest_;
  std::vector<int> order_, clique_of_, clique_size_, count_, touched_;
  std::vector<int> comp_vertices_, comp_start_, members_;
  std::vector<int64_t> buckets_;
  int max_degree_ = 0;
  bool root_ = true, stopped_ = false, depth_at_root_ = false;
  int64_t root_lower_ = 0;
};

struct Job {
  const Graph *g;
  std::vector<char> *best;
  Tree *tree;
  bool proven = false;
  std::exception_ptr error;
};

// Before the tree: covers at the clique-partition bound n - p, then one
// above it, and so on, each search given kPartitionNodesPerVertex nodes a
// vertex (at most kPartitionNodes), all of them twice that. True when
// `best` is then proven optimal (found there, or the bound reached the
// incumbent); `floor` gets the bound the searches that failed proved.
bool at_the_partition_bound(const Graph &g, int64_t held,
                            std::vector<char> &best, int64_t &floor,
                            Tree &tree) {
  std::vector<int> clique_of;
  const int count = clique_partition(g, clique_of);
  floor = g.n - count;
  Tree probe;
  probe.stop = tree.stop;
  if (tree.progress)
    probe.progress = [&](int64_t, int64_t, int64_t nodes) {
      tree.progress(floor, held, nodes);
    };
  const int64_t first_node = tree.nodes;
  const int64_t per_slack =
      std::min(kPartitionNodes, kPartitionNodesPerVertex * g.n);
  const int64_t all = std::min(kPartitionAllNodes, 2 * per_slack);
  for (int slack = 0; floor < held && slack <= kPartitionMaxSlack;
       slack++) {
    std::vector<char> cover;
    probe.nodes = tree.nodes;
    const int64_t left = all - (tree.nodes - first_node);
    if (left <= 0) return false;
    PartitionAnswer answer = partition_search(
        g, clique_of, count, slack, std::min(left, per_slack), cover, probe);
    tree.nodes = probe.nodes;
    if (answer == PartitionAnswer::gave_up)
      answer = partition_sat(g, clique_of, count, slack,
                             kPartitionSatConflicts, cover, probe);
    if (answer == PartitionAnswer::gave_up) return false;
    if (answer == PartitionAnswer::found) {
      // Every smaller slack failed: the cover is as small as any.
      best = std::move(cover);
      tree.lower = floor;
      return true;
    }
    floor = g.n - count + slack + 1;
  }
  if (floor < held) return false;
  tree.lower = held;
  return true;
}

void run_job(Job &job) {
  try {
    const Graph &g = *job.g;
    std::vector<char> &best = *job.best;
    Tree &tree = *job.tree;
    if (int(best.size()) != g.n) best.assign(size_t(g.n), 1);
    const int64_t held = std::count(best.begin(), best.end(), 1);
    int64_t floor = 0;
    if (tree.partition_first &&
        at_the_partition_bound(g, held, best, floor, tree)) {
      job.proven = true;
      return;
    }
    if (tree.stop && tree.stop()) {  // the partition search took the time
      tree.lower = floor;
      job.proven = floor >= held;
      return;
    }
    // The search looks for covers below the incumbent only: proving that
    // none exists is the cheaper half of the work.
    BranchSearch search(g, {}, held, tree, 0);
    search.run();
    if (search.found() && search.size() < held) best = search.best();
    const int64_t own = std::count(best.begin(), best.end(), 1);
    tree.lower = std::max(floor, search.lower());
    job.proven = tree.lower >= own;
  } catch (...) {
    job.error = std::current_exception();
  }
}

void *job_thread(void *job) {
  run_job(*static_cast<Job *>(job));
  return nullptr;
}

}  // namespace

bool branch_and_reduce(const Graph &g, std::vector<char> &best, Tree &tree) {
  Job job{&g, &best, &tree, false, nullptr};
  pthread_attr_t attr;
  pthread_t thread;
  bool threaded = false;
  if (!tree.on_caller_stack && pthread_attr_init(&attr) == 0) {
    threaded = pthread_attr_setstacksize(&attr, kSearchStackBytes) == 0 &&
               pthread_create(&thread, &attr, job_thread, &job) == 0;
    pthread_attr_destroy(&attr);
  }
  if (threaded) {
    pthread_join(thread, nullptr);
  } else {
    run_job(job);  // no thread to be had: the caller's stack
  }
  if (job.error) std::rethrow_exception(job.error);
  return job.proven;
}

}  // namespace vcexact
