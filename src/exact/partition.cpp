// The constraint search at the clique-partition bound: cliques are the
// variables, the vertices of a clique still free its values. Leaving a
// vertex out of the cover takes in its clique's other members and its
// neighbours (forward checking); a clique left with no free vertex has lost
// its one, which the slack pays for; once the slack is spent a clique with
// one free vertex must leave that one out (unit propagation). The clique
// with the fewest free vertices is branched on first, its vertex with the
// fewest free neighbours first.
#include "exact/partition.h"

#include "exact/largest_first.h"

#include <algorithm>
#include <numeric>
#include <queue>

namespace vcexact {

namespace {

// Ties by number, so that both partitions take the vertices alike.
std::vector<int> by_increasing_degree(const Graph &g) {
  std::vector<int> order(size_t(g.n));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return g.adj[a].size() != g.adj[b].size()
               ? g.adj[a].size() < g.adj[b].size()
               : a < b;
  });
  return order;
}

int greedy_in_order(const Graph &g, const std::vector<int> &order,
                    std::vector<int> &clique_of) {
  clique_of.assign(size_t(g.n), -1);
  std::vector<int> size, count, touched;
  for (int v : order) {
    touched.clear();
    for (int u : g.adj[v]) {
      int c = clique_of[u];
      if (c < 0) continue;
      if (count[c] == 0) touched.push_back(c);
      count[c]++;
    }
    int pick = -1;
    for (int c : touched) {
      if (count[c] == size[c] && (pick < 0 || size[c] > size[pick])) pick = c;
      count[c] = 0;
    }
    if (pick < 0) {
      pick = int(size.size());
      size.push_back(0);
      count.push_back(0);
    }
    clique_of[v] = pick;
    size[pick]++;
  }
  return int(size.size());
}

// The rows largest_first_partition reads.
auto adj_rows(const Graph &g) {
  return [&g](int v) {
    const std::vector<int> &row = g.adj[size_t(v)];
    return std::pair<const int *, const int *>(row.data(),
                                               row.data() + row.size());
  };
}

}  // namespace

int greedy_clique_partition(const Graph &g, std::vector<int> &clique_of) {
  return greedy_in_order(g, by_increasing_degree(g), clique_of);
}

namespace {

// Cliques are grown only from and with vertices of at most this degree:
// each step scans the candidates' lists, and a hub's would make every
// clique near it as slow as its list is long. A hub left out ends in a
// pair or alone, and the greedy partition still bounds the result. 32
// gives every PACE 2019 graph the bound 128 gave it.
constexpr size_t kGrowMaxDegree = 32;

// Cliques of three or more, each grown from a free vertex of least degree
// by the free neighbour that sees the most other candidates.
void grow_cliques(const Graph &g, const std::vector<int> &order,
                  std::vector<int> &part, int &count) {
  std::vector<int64_t> mark(size_t(g.n), -1);
  int64_t stamp = 0;
  std::vector<int> cand, clique;
  for (int v : order) {
    if (part[v] >= 0 || g.adj[v].size() > kGrowMaxDegree) continue;
    cand.clear();
    for (int u : g.adj[v])
      if (part[u] < 0 && g.adj[u].size() <= kGrowMaxDegree) cand.push_back(u);
    if (cand.size() < 2) continue;
    clique.assign(1, v);
    while (!cand.empty()) {
      stamp++;
      for (int u : cand) mark[u] = stamp;
      int pick = -1, pick_in = -1;
      for (int u : cand) {
        int in = 0;
        for (int w : g.adj[u]) in += mark[w] == stamp;
        if (in > pick_in ||
            (in == pick_in && g.adj[u].size() < g.adj[pick].size())) {
          pick = u;
          pick_in = in;
        }
      }
      clique.push_back(pick);
      stamp++;
      for (int w : g.adj[pick]) mark[w] = stamp;
      size_t keep = 0;
      for (int u : cand)
        if (u != pick && mark[u] == stamp) cand[keep++] = u;
      cand.resize(keep);
    }
    if (clique.size() < 3) continue;
    for (int u : clique) part[u] = count;
    count++;
  }
}

// Pairs among the vertices still free: the one with the fewest free
// neighbours first, with its neighbour that has the fewest (a vertex with
// one free neighbour loses nothing by taking it).
void match_pairs(const Graph &g, std::vector<int> &part, std::vector<int> &mate,
                 int &count) {
  std::vector<int> free_deg(size_t(g.n), 0);
  using Entry = std::pair<int, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
  for (int v = 0; v < g.n; v++) {
    if (part[v] >= 0) continue;
    for (int u : g.adj[v]) free_deg[v] += part[u] < 0;
    if (free_deg[v] > 0) heap.push({free_deg[v], v});
  }
  auto taken = [&](int x) {
    for (int y : g.adj[x])
      if (part[y] < 0 && --free_deg[y] > 0) heap.push({free_deg[y], y});
  };
  while (!heap.empty()) {
    auto [d, v] = heap.top();
    heap.pop();
    if (part[v] >= 0 || d != free_deg[v] || d == 0) continue;
    int u = -1;
    for (int y : g.adj[v])
      if (part[y] < 0 && (u < 0 || free_deg[y] < free_deg[u])) u = y;
    part[v] = part[u] = count++;
    mate[v] = u;
    mate[u] = v;
    taken(v);
    taken(u);
  }
}

// Each vertex left alone: into a clique it sees whole, or, where it sees
// one end of a pair whose other end sees another lone vertex, the pair
// given up for two (an augmenting path of three edges).
void place_singles(const Graph &g, std::vector<int> &part,
                   const std::vector<int> &mate, int &count) {
  std::vector<int> size(size_t(count), 0);
  for (int v = 0; v < g.n; v++)
    if (part[v] >= 0) size[size_t(part[v])]++;
  std::vector<int> seen(size_t(count), 0), touched;
  for (int v = 0; v < g.n; v++) {
    if (part[v] >= 0) continue;
    touched.clear();
    for (int u : g.adj[v]) {
      const int c = part[u];
      if (c < 0) continue;
      if (seen[size_t(c)]++ == 0) touched.push_back(c);
    }
    int pick = -1;
    for (int c : touched) {
      if (seen[size_t(c)] == size[size_t(c)] &&
          (pick < 0 || size[size_t(c)] > size[size_t(pick)]))
        pick = c;
      seen[size_t(c)] = 0;
    }
    if (pick >= 0) {
      part[v] = pick;
      size[size_t(pick)]++;
      continue;
    }
    if (g.adj[v].size() > kGrowMaxDegree) continue;
    for (int a : g.adj[v]) {
      const int c = part[a];
      if (c < 0 || size[size_t(c)] != 2) continue;
      // Pairs are the matching's alone: a single joining one makes three.
      const int b = mate[a];
      if (b < 0 || part[b] != c || g.adj[b].size() > kGrowMaxDegree) continue;
      int t = -1;
      for (int y : g.adj[b])
        if (part[y] < 0 && y != v) t = y;
      if (t < 0) continue;
      part[v] = c;  // {v, a} keeps a's number, {b, t} takes a new one
      part[b] = part[t] = int(size.size());
      size.push_back(2);
      seen.push_back(0);
      count++;
      break;
    }
  }
}

}  // namespace

int clique_partition(const Graph &g, std::vector<int> &clique_of) {
  const std::vector<int> order = by_increasing_degree(g);
  std::vector<int> part(size_t(g.n), -1);
  int count = 0;
  grow_cliques(g, order, part, count);
  std::vector<int> mate(size_t(g.n), -1);
  match_pairs(g, part, mate, count);
  place_singles(g, part, mate, count);
  for (int v = 0; v < g.n; v++)
    if (part[v] < 0) part[v] = count++;
  const int greedy = greedy_in_order(g, order, clique_of);
  if (greedy <= count) {
    count = greedy;
  } else {
    clique_of = std::move(part);
  }
  std::vector<int> largest_of;
  const int largest = largest_first_if_fewer(
      g.n, adj_rows(g), 0, 2 * g.m(), largest_of, [] { return false; }, count);
  if (largest >= 0) {
    clique_of = std::move(largest_of);
    count = largest;
  }
  return count;
}

int largest_first_clique_partition(const Graph &g, std::vector<int> &clique_of,
                                   int64_t max_work,
                                   const std::function<bool()> &stop,
                                   int beat, int64_t *spent) {
  auto stopped = [&stop] { return stop && stop(); };
  return largest_first_partition(g.n, adj_rows(g), 0, clique_of, max_work,
                                 stopped, beat, spent);
}

namespace {

// Probing pairs tries at most this many partners per vertex.
constexpr size_t kProbeBall = 512;

class PartitionSearch {
 public:
  PartitionSearch(const Graph &g, const std::vector<int> &clique_of,
                  int count, int slack, int64_t max_nodes, Tree &tree)
      : g_(g), adj_(g.adj), clique_of_(clique_of), slack_(slack),
        tree_(tree) {
    members_.resize(size_t(count));
    for (int v = 0; v < g.n; v++) members_[clique_of[v]].push_back(v);
    // Ties of the fewest free vertices go to the clique whose members see
    // the most: the variables of a SAT encoding that occur most.
    std::vector<int64_t> weight(size_t(count), 0);
    for (int v = 0; v < g.n; v++) weight[clique_of[v]] += int64_t(g.adj[v].size());
    order_.resize(size_t(count));
    std::iota(order_.begin(), order_.end(), 0);
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
      return weight[a] > weight[b];
    });
    free_.resize(size_t(count));
    for (int k = 0; k < count; k++) free_[k] = int(members_[k].size());
    state_.assign(size_t(count), kOpen);
    status_.assign(size_t(g.n), kFree);
    last_node_ = tree.nodes + max_nodes;
  }

  PartitionAnswer run(std::vector<char> &cover) {
    if (!learn_pairs()) return PartitionAnswer::none;
    if (search()) {
      cover.assign(size_t(g_.n), 1);
      for (int v = 0; v < g_.n; v++)
        if (status_[v] == kOut) cover[v] = 0;
      return PartitionAnswer::found;
    }
    return gave_up_ ? PartitionAnswer::gave_up : PartitionAnswer::none;
  }

 private:
  enum : char { kFree, kOut, kIn };            // a vertex: out of the cover
  enum : char { kOpen, kPicked, kLost };       // a clique

  void push_clique(int k, char to) {
    state_[k] = to;
    if (to == kLost) lost_++;
    trail_.push_back(~k);
  }

  // Into the cover; false when that costs more cliques than the slack.
  bool take(int z) {
    status_[z] = kIn;
    trail_.push_back(z);
    int k = clique_of_[z];
    if (--free_[k] == 1 && state_[k] == kOpen) units_.push_back(k);
    if (free_[k] == 0 && state_[k] == kOpen) {
      push_clique(k, kLost);
      if (lost_ > slack_) return false;
    }
    return true;
  }

  // x left out of the cover: the rest of its clique and its neighbours in.
  bool leave_out(int x) {
    int k = clique_of_[x];
    status_[x] = kOut;
    trail_.push_back(x);
    free_[k]--;
    push_clique(k, kPicked);
    for (int y : members_[k])
      if (status_[y] == kFree && !take(y)) return false;
    for (int z : adj_[x])
      if (status_[z] == kFree && !take(z)) return false;
    return true;
  }

  bool try_out(int x) {
    units_.clear();
    return leave_out(x) && propagate();
  }

  // By probing: a vertex whose leaving out costs more cliques than the
  // slack goes into the cover, and two vertices near each other (at most
  // three steps) that do so together become neighbours. Either holds in
  // every cover the search looks for, so it finds the same covers, and
  // sees at once the conflicts forward checking would only meet after
  // branching on the cliques between them (a colouring's edge encoded
  // through two linked triangles: one colour on both ends leaves one of
  // the triangles without its vertex). False when no cover that small
  // exists at all.
  bool learn_pairs() {
    std::vector<std::pair<int, int>> pairs;
    std::vector<int> forced, ball;
    std::vector<int64_t> seen(size_t(g_.n), -1);
    for (int a = 0; a < g_.n; a++) {
      if (status_[a] != kFree) continue;
      if ((++tree_.nodes & 255) == 0 && tree_.stop && tree_.stop()) {
        gave_up_ = true;
        return true;
      }
      const size_t mark = trail_.size();
      if (!try_out(a)) {
        undo(mark);
        forced.push_back(a);
        continue;
      }
      // Vertices two and three steps from a, still free.
      ball.clear();
      seen[a] = a;
      for (int u : adj_[a]) seen[u] = a;
      for (int u : adj_[a])
        for (int w : adj_[u])
          if (seen[w] != a) {
            seen[w] = a;
            ball.push_back(w);
          }
      for (size_t i = 0, end = ball.size(); i < end; i++)
        for (int w : adj_[ball[i]])
          if (seen[w] != a) {
            seen[w] = a;
            ball.push_back(w);
          }
      // Near hubs the ball is most of the graph: the first few only.
      if (ball.size() > kProbeBall) ball.resize(kProbeBall);
      for (int b : ball) {
        if (b < a || status_[b] != kFree) continue;
        if ((++tree_.nodes & 255) == 0 && tree_.stop && tree_.stop()) {
          gave_up_ = true;
          undo(mark);
          return true;
        }
        const size_t inner = trail_.size();
        if (!try_out(b)) pairs.push_back({a, b});
        undo(inner);
      }
      undo(mark);
    }
    for (auto [a, b] : pairs) {
      adj_[a].push_back(b);
      adj_[b].push_back(a);
    }
    for (int a : forced) {
      if (status_[a] != kFree) continue;
      units_.clear();
      if (!take(a) || !propagate()) return false;
    }
    return true;
  }

  bool propagate() {
    while (!units_.empty()) {
      int k = units_.back();
      units_.pop_back();
      if (lost_ < slack_) continue;  // a clique may still go without
      if (state_[k] != kOpen || free_[k] != 1) continue;
      int x = -1;
      for (int y : members_[k])
        if (status_[y] == kFree) x = y;
      if (!leave_out(x)) return false;
    }
    return true;
  }

  void undo(size_t mark) {
    while (trail_.size() > mark) {
      int e = trail_.back();
      trail_.pop_back();
      if (e >= 0) {
        free_[clique_of_[e]]++;
        status_[e] = kFree;
      } else {
        int k = ~e;
        if (state_[k] == kLost) lost_--;
        state_[k] = kOpen;
      }
    }
  }

  bool poll() {
    if ((++tree_.nodes & 255) == 0) {
      if ((tree_.stop && tree_.stop()) || tree_.nodes >= last_node_)
        gave_up_ = true;
      if (tree_.progress) tree_.progress(0, 0, tree_.nodes);
    }
    return !gave_up_;
  }

  bool search() {
    if (!poll()) return false;
    int best = -1;
    for (int k : order_)
      if (state_[k] == kOpen && (best < 0 || free_[k] < free_[best])) {
        best = k;
        if (free_[k] <= 1) break;
      }
    if (best < 0) return true;  // every clique settled
    std::vector<std::pair<int, int>> values;
    for (int x : members_[best]) {
      if (status_[x] != kFree) continue;
      int around = 0;
      for (int z : adj_[x]) around += status_[z] == kFree;
      values.push_back({around, x});
    }
    std::sort(values.begin(), values.end());
    const size_t mark = trail_.size();
    for (auto [around, x] : values) {
      units_.clear();
      if (leave_out(x) && propagate() && search()) return true;
      undo(mark);
      if (gave_up_) return false;
    }
    if (lost_ < slack_) {
      units_.clear();
      push_clique(best, kLost);
      if (propagate() && search()) return true;
      undo(mark);
    }
    return false;
  }

  const Graph &g_;
  std::vector<std::vector<int>> adj_;  // g's and the pairs learnt
  const std::vector<int> &clique_of_;
  const int slack_;
  Tree &tree_;
  std::vector<std::vector<int>> members_;
  std::vector<int> free_;     // per clique: members neither in nor out
  std::vector<int> order_;
  std::vector<char> state_;   // per clique
  std::vector<char> status_;  // per vertex
  int lost_ = 0;              // cliques with no vertex out of the cover
  // Vertices changed (v) and cliques settled (~k), undone in reverse.
  std::vector<int> trail_;
  std::vector<int> units_;  // cliques that came down to one free vertex
  int64_t last_node_ = 0;
  bool gave_up_ = false;
};

}  // namespace

PartitionAnswer partition_search(const Graph &g,
                                 const std::vector<int> &clique_of, int count,
                                 int slack, int64_t max_nodes,
                                 std::vector<char> &cover, Tree &tree) {
  PartitionSearch search(g, clique_of, count, slack, max_nodes, tree);
  return search.run(cover);
}

}  // namespace vcexact
