// The reducer's working state, shared by its files: the rows and their
// settling (rows.cpp); the rules, the LP rounds and the kernel
// (reduce.cpp).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "reduce/reduce.h"

namespace vcreduce {

// The rows are indexed up to n + 1 in int: refused before anything is
// allocated for a count that would overflow there.
inline void check_vertex_count(int n) {
  if (n > kMaxVertices)
    throw std::length_error("the reduction takes at most " +
                            std::to_string(kMaxVertices) +
                            " vertices; the graph has " + std::to_string(n));
}

// The working graph. Adjacency lists may hold dead vertices, dropped
// lazily by compact(); an id never comes back to life once dead, so a live
// entry is always a real edge. A fold keeps one of its vertices' ids for
// the merged vertex, so neighbours of that vertex need no update and no id
// is ever created.
//
// All lists live in one pool: row v is pool_[start_[v], start_[v] +
// len_[v]) with room for cap_[v] entries. A list that outgrows its room
// (only folds add entries) moves to the end of the pool. On graphs of
// millions of vertices one allocation per list cost more than the rules.
class Reducer {
 public:
  Reducer(int n, const ReduceOptions &options, Reduction &out)
      : n_(n), opt_(options), out_(out), start_(n + 1, 0), len_(n + 1, 0),
        cap_(n + 1, 0), deg_(n + 1, 0), alive_(n + 1, 1), mark_(n + 1, 0),
        in_low_(n + 1, 0), in_dom_(n + 1, 0), changed_(n + 1, 0) {
    alive_[0] = 0;
    dom_budget_ = options.domination_budget;
    out_.n_ = n;
    out_.fixed_.assign(n + 1, -1);
  }

  // A row as a range; invalid once any list grows (the pool may move).
  struct Row {
    const int *first, *last;
    const int *begin() const { return first; }
    const int *end() const { return last; }
  };

  // Whether options.abandon has turned true; the rows are then of no use.
  bool abandoned() const {
    return opt_.abandon && opt_.abandon->load(std::memory_order_relaxed);
  }

  // Whether options.stop ended the rules.
  bool stopped() const { return stopped_; }
  void settle(const std::vector<Edge> &edges);
  void settle(int64_t m, InputRows &&rows);
  void run();
  // False when the listing was given up midway (options.abandon).
  bool emit_kernel();
  Csr kernel_rows();
  int64_t kernel_matching() const { return kernel_matching_; }

 private:
  RuleStats &stat(Rule r) { return out_.stats.rule[r]; }

  Row adj(int x) const {
    const int *p = pool_.data() + start_[x];
    return {p, p + len_[x]};
  }
  int size(int x) const { return len_[x]; }
  int at(int x, int i) const { return pool_[start_[x] + i]; }
  void push(int x, int y) {
    if (len_[x] == cap_[x]) {
      const int64_t to = static_cast<int64_t>(pool_.size());
      const int room = std::max(4, 2 * len_[x]);
      pool_.resize(to + room);
      std::copy_n(pool_.begin() + start_[x], len_[x], pool_.begin() + to);
      start_[x] = to;
      cap_[x] = room;
    }
    pool_[start_[x] + len_[x]++] = y;
  }
  void clear(int x) { len_[x] = 0; }

  // deg_[x] counts the live entries of x's row: a row as long holds none
  // that is dead.
  void compact(int x) {
    if (len_[x] == deg_[x]) return;
    int *list = pool_.data() + start_[x];
    int keep = 0;
    for (int i = 0; i < len_[x]; i++)
      if (alive_[list[i]]) list[keep++] = list[i];
    len_[x] = keep;
  }

  void touch(int y) {
    if (deg_[y] <= 2) {
      if (!in_low_[y]) {
        in_low_[y] = 1;
        low_.push_back(y);
      }
    } else if (!in_dom_[y]) {
      in_dom_[y] = 1;
      dom_.push_back(y);
    }
  }

  void remove(int x, Rule r) {
    alive_[x] = 0;
    for (int y : adj(x))
      if (alive_[y]) {
        deg_[y]--;
        changed_[y] = 1;
        touch(y);
      }
    stat(r).vertices_removed++;
    stat(r).edges_removed += deg_[x];
    deg_[x] = 0;
    clear(x);
  }
  void take(int x, Rule r) {
    out_.fixed_[x] = 1;
    out_.offset++;
    stat(r).offset++;
    remove(x, r);
  }
  void drop(int x, Rule r) {
    out_.fixed_[x] = 0;
    remove(x, r);
  }

  bool adjacent(int u, int w) const {
    if (size(u) > size(w)) std::swap(u, w);
    for (int y : adj(u))
      if (y == w) return true;
    return false;
  }

  int new_mark() {
    if (++stamp_ == 0) {  // wrapped: old marks could alias
      std::fill(mark_.begin(), mark_.end(), 0);
      stamp_ = 1;
    }
    return stamp_;
  }

  void settle_rows(int64_t m, const std::vector<char> &looped, int64_t loops);
  void process(int v);
  void screen_domination();
  bool known_undominated(int v) const;
  void fold(int v, int u, int w);
  bool dominated(int v);
  void drain();
  bool lp_round();

  // Whether the domination rule is still tried: on, and its budget not
  // spent.
  bool domination_on() const {
    return opt_.on(kDomination) && !out_.stats.domination_cut;
  }
  // Whether options.stop says so; asked on the calling thread only.
  bool stop_asked() {
    unpolled_ = 0;
    return opt_.stop && opt_.stop();
  }

  const int n_;
  const ReduceOptions opt_;
  Reduction &out_;
  std::vector<int> pool_;
  std::vector<int64_t> start_;
  std::vector<int> len_, cap_;
  std::vector<int> deg_;
  std::vector<char> alive_;
  std::vector<unsigned> mark_;
  unsigned stamp_ = 0;
  std::vector<int> low_, dom_;
  std::vector<char> in_low_, in_dom_;
  // changed_[x]: x's live list has changed since screen_domination() (a
  // neighbour died or joined). undominated_[v]: at the screening, v's and
  // its neighbours' lists held no dead entry and no neighbour dominated v.
  std::vector<char> changed_, undominated_;
  std::vector<int> match_id_;  // left copy of v -> right copy, by id
  std::vector<int> kernel_index_;  // input id -> kernel vertex, 0 if gone
  bool stopped_ = false;  // ReduceOptions::stop said so
  // ReduceOptions::domination_budget, the default made concrete by run().
  int64_t dom_budget_ = -1;
  // List entries read since options.stop was last asked.
  int64_t unpolled_ = 0;
  int64_t kernel_matching_ = -1;  // valid when the last LP round changed
                                  // nothing
};

}  // namespace vcreduce
