// Maximum clique by branch-and-bound on bitsets. Every node colours its
// candidates greedily in a fixed vertex order (one bitset pass per colour
// class); the vertices whose colour stays below the size the branch must
// beat ("kmin") are never branched on. A vertex that would open a colour
// at or above kmin is first moved into an earlier class when one swap
// makes room (re-colouring), and then absorbed when unit propagation over
// the colour classes shows that no clique takes a vertex from each of a
// set of classes and from it (the incremental MaxSAT argument). Conflict
// analysis keeps that set to the classes the contradiction needs, and the
// absorbed vertices of one colour share theirs, so later vertices find
// more classes free. The order is the degeneracy order, densest core
// first, so the colouring finds few classes.
//
// The whole graph's order suits its subgraphs less the deeper they lie, so
// the nodes at depth 1, and those at depth 1 below them, are searched as
// graphs of their own: their candidates renumbered by their own
// degeneracy, kept when that colouring bounds the node no worse than the
// order above. On brock400_1 and brock400_2 (optimum held) that is 19% and
// 21% fewer nodes. Taken every time it saves 29% on both, but costs
// gen400_p0.9_55, whose planted clique the order of the whole graph bounds
// far better, more than 9x the nodes. Deeper levels saved a few per cent more nodes
// at several times the cost of renumbering.
//
// Failed-literal tests on the classes propagation leaves at two members
// were tried: brock400_4 in 11% fewer nodes, but no faster (17.8 s
// against 17.7 s) and vc-exact_093 28% slower, so they are not made.
//
// The minimum cover of a graph is n minus the maximum clique of its
// complement, which is how clique_cover_search() uses it.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "exact/exact.h"

namespace vcexact {
namespace {

using Word = uint64_t;

// Levels of searches in an order of their own below the root: the
// children of the root, and the children of those.
constexpr int kNested = 2;

inline void set_bit(Word *a, int i) { a[i >> 6] |= Word(1) << (i & 63); }
inline void clear_bit(Word *a, int i) { a[i >> 6] &= ~(Word(1) << (i & 63)); }
inline bool test_bit(const Word *a, int i) { return a[i >> 6] >> (i & 63) & 1; }

class CliqueSearch {
 public:
  // adjacency(i, j) for the graph whose cliques are searched; n vertices.
  template <typename Adjacent>
  CliqueSearch(int n, Adjacent adjacent, Tree &tree)
      : n_(n), words_((n + 63) / 64), tree_(tree), root_(this),
        parent_(nullptr), outside_(0), nest_(0), base_(0), sh_(own_) {
    std::vector<Word> raw(size_t(n) * size_t(words_), 0);
    for (int i = 0; i < n; i++)
      for (int j = i + 1; j < n; j++)
        if (adjacent(i, j)) {
          raw[size_t(i) * words_ + j / 64] |= Word(1) << (j % 64);
          raw[size_t(j) * words_ + i / 64] |= Word(1) << (i % 64);
        }
    std::vector<int> members(n);
    for (int i = 0; i < n; i++) members[i] = i;
    std::vector<Word> all(words_, 0);
    for (int i = 0; i < n; i++) set_bit(all.data(), i);
    arrange(members.data(), members.data(), all.data(), 0, words_,
            [&](int i) { return &raw[size_t(i) * words_]; }, true);
  }

  // The candidates of a node at depth 1 of `parent` (`members`, its
  // positions in increasing order, also set in `mask` within words
  // [lo, hi)) as a graph of their own: vertex i here is members[i] there,
  // numbered by degeneracy when `own_order`, else in the order there.
  CliqueSearch(CliqueSearch &parent, const std::vector<int> &members,
               const Word *mask, int lo, int hi, bool own_order)
      : n_(int(members.size())), words_((n_ + 63) / 64), tree_(parent.tree_),
        root_(parent.root_), parent_(&parent),
        outside_(parent.outside_ + int(parent.current_.size())),
        nest_(parent.nest_ + 1), base_(parent.base_ + 1), sh_(parent.sh_) {
    std::vector<int> &index = sh_.index;  // parent position -> i
    if (int(index.size()) < parent.n_) index.resize(parent.n_);
    for (int i = 0; i < n_; i++) index[members[i]] = i;
    arrange(members.data(), index.data(), mask, lo, hi,
            [&](int i) { return parent.row_of(members[i]); }, own_order);
  }

  // Takes `clique` (original vertex numbers) as the incumbent and returns
  // the largest clique found; `upper` gets the proven upper bound.
  std::vector<int> run(std::vector<int> clique, int &upper) {
    best_ = clique;
    best_size_ = int(clique.size());
    upper_ = n_;
    search();
    upper = stopped_ ? std::max(best_size_, upper_) : best_size_;
    return best_;
  }

 private:
  struct Level {
    std::vector<Word> candidates;
    std::vector<int> branch, bound, colour_of;
  };

  Word *row_of(int p) { return &adj_[size_t(p) * words_]; }

  void search() {
    // A clique has at most n members, so n + 1 levels never move.
    if (root_ == this) levels_.resize(size_t(n_) + 2);
    if (n_ > 0) {
      levels_[base_].candidates.assign(words_, 0);
      for (int p = 0; p < n_; p++)
        set_bit(levels_[base_].candidates.data(), p);
      expand(0, 0, words_);
    }
  }

  // Progress in the root's terms, from a clique of `best` there.
  void report(int best) {
    const int n = root_->n_;
    tree_.progress(n - std::max(best, root_->upper_), n - best, tree_.nodes);
  }

  // Numbers the vertices smallest-last (the vertex of least remaining
  // degree goes last, so the densest core comes first) and fills adj_.
  // Vertex i is bit members[i] of the rows row(i) gives, within words
  // [lo, hi) and restricted to `mask`; index[] maps a bit back to i.
  template <typename Row>
  void arrange(const int *members, const int *index, const Word *mask,
               int lo, int hi, Row row, bool by_degeneracy) {
    std::vector<int> degree(n_, 0);
    for (int i = 0; i < n_; i++) {
      const Word *r = row(i);
      for (int w = lo; w < hi; w++) degree[i] += std::popcount(r[w] & mask[w]);
    }
    order_.assign(n_, 0);
    for (int i = 0; i < n_ && !by_degeneracy; i++) order_[i] = i;
    std::vector<Word> left(mask, mask + hi);  // not yet placed
    // A vertex placed gets a degree no other reaches, so the first least
    // is never one.
    constexpr int placed = std::numeric_limits<int>::max();
    for (int slot = n_ - 1; slot >= 0 && by_degeneracy; slot--) {
      const int pick =
          int(std::min_element(degree.begin(), degree.end()) - degree.begin());
      degree[pick] = placed;
      order_[slot] = pick;
      clear_bit(left.data(), members[pick]);
      const Word *r = row(pick);
      for (int w = lo; w < hi; w++)
        for (Word bits = r[w] & left[w]; bits; bits &= bits - 1)
          degree[index[w * 64 + std::countr_zero(bits)]]--;
    }
    adj_.assign(size_t(n_) * size_t(words_), 0);
    std::vector<int> position(n_);
    for (int p = 0; p < n_; p++) position[order_[p]] = p;
    for (int p = 0; p < n_; p++) {
      const Word *r = row(order_[p]);
      Word *out = row_of(p);
      for (int w = lo; w < hi; w++)
        for (Word bits = r[w] & mask[w]; bits; bits &= bits - 1)
          set_bit(out, position[index[w * 64 + std::countr_zero(bits)]]);
    }
  }

  bool poll() {
    tree_.nodes++;
    if ((tree_.nodes & 255) == 0) {
      if (tree_.stop && tree_.stop()) stopped_ = true;
      if (tree_.upper)
        best_size_ = std::max<int64_t>(best_size_, root_->n_ - outside_ -
                                                       tree_.upper());
      if (tree_.progress) report(best_size_ + outside_);
    }
    return !stopped_;
  }

  bool adjacent(int a, int b) { return test_bit(row_of(a), b); }

  // Neighbours of v in `list`: 0, 1 or 2 (two or more); the index of the
  // one in *only. Lists, not bitsets: a class holds a few vertices and in
  // a dense graph the second neighbour comes after a few tests, where a
  // bitset costs every word of the range.
  int neighbours_in(int v, const std::vector<int> &list, int *only) {
    const Word *nv = row_of(v);
    int count = 0;
    for (size_t i = 0; i < list.size(); i++)
      if (test_bit(nv, list[i])) {
        if (++count == 2) return 2;
        *only = int(i);
      }
    return count;
  }

  // v would open colour >= kmin: move it into an earlier class, directly
  // or by moving its single neighbour there into a later class.
  bool recolour(int v, int kmin) {
    for (int k1 = 0; k1 < kmin; k1++) {
      int i = -1;
      int c = neighbours_in(v, classes_[k1], &i);
      if (c == 0) {
        classes_[k1].push_back(v);
        return true;
      }
      if (c != 1) continue;
      int w = classes_[k1][i];
      for (int k2 = k1 + 1; k2 < kmin; k2++) {
        int dummy;
        if (neighbours_in(w, classes_[k2], &dummy) != 0) continue;
        classes_[k1][i] = v;
        classes_[k2].push_back(w);
        return true;
      }
    }
    return false;
  }

  /*----------------------------------------------------------------------*/
  // Unit propagation over the colour classes not yet used. The classes are
  // soft clauses "one of my members is in the clique"; setting a vertex
  // true falsifies its non-neighbours. Class k's members still possible
  // are cur_[start_[k] .. start_[k] + len_[k]); why_ holds the steps that
  // removed some of them (a bit per entry of queue_), so that a conflict
  // names the classes it needs.

  struct Entry {
    int vertex, from;  // from: the class that became this unit, or -1
  };

  int qwords_ = 0;  // words of a why_ row
  Word *why(int k) { return &why_[size_t(k) * qwords_]; }

  // Propagates queue_ from entry `head` on; returns the class that became
  // empty, or -1 when the queue ran dry.
  int propagate(size_t head) {
    for (; head < queue_.size(); head++) {
      const Entry e = queue_[head];
      const Word *nw = row_of(e.vertex);
      for (int k : active_) {
        if (k == e.from) continue;
        int *c = &cur_[start_[k]];
        const int len = len_[k];
        int kept = 0;
        for (int i = 0; i < len; i++) {
          c[kept] = c[i];
          kept += test_bit(nw, c[i]);
        }
        if (kept == len) continue;
        len_[k] = kept;
        set_bit(why(k), int(head));
        if (kept == 0) return k;
        if (kept == 1 && !fixed_[k]) {
          fixed_[k] = 1;
          queue_.push_back({c[0], k});
        }
      }
    }
    return -1;
  }

  // The classes a conflict at class `k` needs, walking the reasons back
  // from the last queue entry; marks them in `mark`.
  void analyse(int k, std::vector<char> &mark) {
    reasons_.assign(why(k), why(k) + qwords_);
    mark[k] = 1;
    for (size_t e = queue_.size(); e-- > 1;) {
      if (!test_bit(reasons_.data(), int(e))) continue;
      int from = queue_[e].from;
      if (from < 0 || mark[from]) continue;
      mark[from] = 1;
      const Word *r = why(from);
      for (int x = 0; x < qwords_; x++) reasons_[x] |= r[x];
    }
  }

  // From {v}: true when the classes not yet used and v hold no clique with
  // a member of each of some of them; those classes are then used, and v
  // adds nothing to the bound.
  bool absorb(int v, int kmin) {
    active_.clear();
    int total = 0;
    for (int k = 0; k < kmin; k++)
      if (!used_[k]) {
        active_.push_back(k);
        start_[k] = total;
        total += int(classes_[k].size());
      }
    if (active_.empty()) return false;
    qwords_ = (kmin + 1 + 63) / 64;  // v and one unit per class at most
    cur_.resize(size_t(total));
    why_.assign(size_t(kmin) * qwords_, 0);
    fixed_.assign(kmin, 0);
    mark_.assign(kmin, 0);
    queue_.clear();
    queue_.push_back({v, -1});
    // v's own step reads the classes as they stand, and copies while it
    // filters.
    const Word *nv = row_of(v);
    int conflict = -1;
    for (int k : active_) {
      const std::vector<int> &members = classes_[k];
      int *c = &cur_[start_[k]];
      int kept = 0;
      for (int x : members) {
        c[kept] = x;
        kept += test_bit(nv, x);
      }
      len_[k] = kept;
      if (kept == int(members.size())) continue;
      set_bit(why(k), 0);
      if (kept == 0) {
        conflict = k;
        break;
      }
      if (kept == 1) {
        fixed_[k] = 1;
        queue_.push_back({c[0], k});
      }
    }
    if (conflict < 0) conflict = propagate(1);
    if (conflict < 0) return false;
    analyse(conflict, mark_);
    for (int k = 0; k < kmin; k++)
      if (mark_[k]) group_[k] = 1;
    return true;
  }

  /*----------------------------------------------------------------------*/

  // Colours the candidates (members within words [lo, hi)); fills
  // l.branch with the vertices that need a branch, in increasing order of
  // their bound.
  void colour(Level &l, int kmin, int lo, int hi) {
    l.branch.clear();
    l.bound.clear();
    l.colour_of.clear();
    if (kmin < 0) kmin = 0;
    if (int(classes_.size()) < kmin) classes_.resize(kmin);
    for (int k = 0; k < kmin; k++) classes_[k].clear();
    start_.resize(std::max<size_t>(start_.size(), kmin));
    len_.resize(std::max<size_t>(len_.size(), kmin));
    u_.assign(l.candidates.begin(), l.candidates.end());
    q_.resize(words_);
    Word *u = u_.data();
    Word *q = q_.data();
    int k = 0;
    for (int start = lo; start < hi;) {
      if (!u[start]) {
        start++;
        continue;
      }
      for (int w = start; w < hi; w++) q[w] = u[w];
      for (int w = start; w < hi;) {
        if (!q[w]) {
          w++;
          continue;
        }
        int v = w * 64 + std::countr_zero(q[w]);
        q[w] &= q[w] - 1;
        clear_bit(u, v);
        if (k < kmin) {
          classes_[k].push_back(v);
        } else if (recolour(v, kmin)) {
          continue;
        } else {
          l.branch.push_back(v);
          l.colour_of.push_back(k + 1);
        }
        const Word *nv = row_of(v);
        for (int x = w; x < hi; x++) q[x] &= ~nv[x];
      }
      k++;
    }
    // Absorption in increasing colour. The absorbed vertices of one colour
    // share their classes: a clique holds at most one of them, and each
    // conflicts with its classes, so together they hold no clique with a
    // member of each of the union and of their own colour. Those classes
    // are used once the colour is done. Absorbed vertices of any colour
    // stay candidates below every kept one, so a kept vertex is bounded by
    // kmin plus the colours among the kept up to it, not by its own colour.
    used_.assign(kmin, 0);
    group_.assign(kmin, 0);
    size_t kept = 0;
    int colours = 0, last = -1, group_colour = -1;
    for (size_t i = 0; i < l.branch.size(); i++) {
      int v = l.branch[i];
      if (l.colour_of[i] != group_colour) {
        for (int k = 0; k < kmin; k++) used_[k] |= group_[k];
        group_colour = l.colour_of[i];
      }
      if (kmin > 0 && absorb(v, kmin)) continue;
      l.branch[kept] = v;
      if (l.colour_of[i] != last) colours++, last = l.colour_of[i];
      l.bound.push_back(kmin + colours);
      kept++;
    }
    l.branch.resize(kept);
  }

  void expand(size_t depth, int lo, int hi) {
    if (!poll()) return;
    Level &l = levels_[base_ + depth];
    colour(l, best_size_ - int(current_.size()), lo, hi);
    if (depth == 1 && nest_ < kNested && !l.branch.empty()) {
      nested(l, lo, hi);
      return;
    }
    branches(depth, lo, hi);
  }

  void branches(size_t depth, int lo, int hi) {
    Level &l = levels_[base_ + depth];
    const bool root = depth == 0 && root_ == this;
    if (root && !l.bound.empty()) upper_ = l.bound.back();
    Level &child = levels_[base_ + depth + 1];
    for (size_t i = l.branch.size(); i-- > 0;) {
      child.candidates.resize(words_);
      if (int(current_.size()) + l.bound[i] <= best_size_) break;
      if (root) upper_ = l.bound[i];
      int v = l.branch[i];
      const Word *nv = row_of(v);
      int clo = hi, chi = lo;
      Word *next = child.candidates.data();
      for (int w = lo; w < hi; w++) {
        next[w] = l.candidates[w] & nv[w];
        if (next[w]) {
          if (clo == hi) clo = w;
          chi = w + 1;
        }
      }
      current_.push_back(v);
      if (clo >= chi) {
        if (int(current_.size()) > best_size_) record();
      } else {
        expand(depth + 1, clo, chi);
      }
      current_.pop_back();
      clear_bit(l.candidates.data(), v);
      if (stopped_) return;
    }
    if (root) upper_ = best_size_;
  }

  // The node `l` at depth 1 (current_ holds its branch vertex, and it is
  // coloured) searched again on its candidates alone, numbered 0 to k - 1,
  // so that every bitset below spans k bits, not the range here. They are
  // numbered by their own degeneracy where that order's colouring bounds
  // the node no worse (the largest bound no higher, or as high with no
  // more vertices to branch on), otherwise in the order here.
  void nested(Level &l, int lo, int hi) {
    std::vector<int> members;
    for (int w = lo; w < hi; w++)
      for (Word bits = l.candidates[w]; bits; bits &= bits - 1)
        members.push_back(w * 64 + std::countr_zero(bits));
    const Level here = l;  // the sub-search's top is this same level
    const Word *mask = here.candidates.data();
    CliqueSearch own(*this, members, mask, lo, hi, true);
    own.open();
    const Level &top = levels_[own.base_];
    if (top.bound.empty() || top.bound.back() < here.bound.back() ||
        (top.bound.back() == here.bound.back() &&
         top.branch.size() <= here.branch.size())) {
      descend(own, members);
      return;
    }
    // In the order here the colouring is the one `here` holds, renumbered.
    CliqueSearch same(*this, members, mask, lo, hi, false);
    same.best_size_ = own.best_size_;
    Level &again = levels_[same.base_];
    again = here;
    again.candidates.assign(same.words_, 0);
    for (int p = 0; p < same.n_; p++) set_bit(again.candidates.data(), p);
    const std::vector<int> &index = sh_.index;
    for (int &v : again.branch) v = index[v];
    descend(same, members);
  }

  // Colours the top of a search from nested().
  void open() {
    best_size_ = parent_->best_size_ - int(parent_->current_.size());
    Level &top = levels_[base_];
    top.candidates.assign(words_, 0);
    for (int p = 0; p < n_; p++) set_bit(top.candidates.data(), p);
    colour(top, best_size_, 0, words_);
  }

  void descend(CliqueSearch &sub, const std::vector<int> &members) {
    sub.branches(0, 0, sub.words_);
    if (sub.found_) {
      best_.clear();
      for (int p : current_) best_.push_back(order_[p]);
      for (int x : sub.best_) best_.push_back(order_[members[x]]);
      found_ = true;
    }
    best_size_ = std::max(best_size_, sub.best_size_ + int(current_.size()));
    if (sub.stopped_) stopped_ = true;
  }

  void record() {
    best_size_ = int(current_.size());
    best_.clear();
    for (int p : current_) best_.push_back(order_[p]);
    found_ = true;
    if (tree_.progress) report(best_size_ + outside_);
  }

  int n_, words_;
  Tree &tree_;
  CliqueSearch *root_;    // the search of the whole graph
  CliqueSearch *parent_;  // the search whose node this is (not the root)
  int outside_;           // clique members chosen in the searches above
  int nest_;              // searches above this one
  int base_;              // levels_ index of this search's depth 0
  bool found_ = false;  // best_ found here, not given
  std::vector<Word> adj_;   // by position in order_
  std::vector<int> order_;  // position -> original vertex
  std::vector<int> current_, best_;
  int best_size_ = 0;
  int upper_ = 0;  // no clique is larger (root bound still open)
  bool stopped_ = false;
  struct Shared {
    std::vector<Level> levels;  // by depth
    // Scratch of colour() and the propagation, which no recursion crosses.
    std::vector<std::vector<int>> classes;  // the classes below kmin
    std::vector<Word> q, u, why, reasons;
    std::vector<int> cur, start, len, active;
    std::vector<char> fixed, used, group, mark;
    std::vector<Entry> queue;
    std::vector<int> index;
  };
  Shared own_;
  Shared &sh_;
  std::vector<Level> &levels_ = sh_.levels;
  std::vector<std::vector<int>> &classes_ = sh_.classes;
  std::vector<Word> &q_ = sh_.q, &u_ = sh_.u, &why_ = sh_.why,
                    &reasons_ = sh_.reasons;
  std::vector<int> &cur_ = sh_.cur, &start_ = sh_.start, &len_ = sh_.len,
                   &active_ = sh_.active;
  std::vector<char> &fixed_ = sh_.fixed, &used_ = sh_.used,
                    &group_ = sh_.group, &mark_ = sh_.mark;
  std::vector<Entry> &queue_ = sh_.queue;
};

}  // namespace

std::vector<int> maximum_clique(const Graph &g, Tree &tree) {
  // Adjacency by sorted lists is enough for the test sizes this serves.
  std::vector<std::vector<int>> sorted = g.adj;
  for (auto &list : sorted) std::sort(list.begin(), list.end());
  CliqueSearch search(
      g.n,
      [&](int i, int j) {
        return std::binary_search(sorted[i].begin(), sorted[i].end(), j);
      },
      tree);
  int upper = 0;
  std::vector<int> clique = search.run({}, upper);
  tree.lower = upper;
  return clique;
}

bool clique_cover_search(const Graph &g, std::vector<char> &best, Tree &tree) {
  const int n = g.n;
  // Rows of the graph itself, so the complement's test is one bit read.
  const int words = (n + 63) / 64;
  std::vector<Word> rows(size_t(n) * size_t(words), 0);
  for (int v = 0; v < n; v++)
    for (int u : g.adj[v])
      rows[size_t(v) * words + u / 64] |= Word(1) << (u % 64);
  CliqueSearch search(
      n,
      [&](int i, int j) {
        return !(rows[size_t(i) * words + j / 64] >> (j % 64) & 1);
      },
      tree);
  rows = {};
  std::vector<int> outside;  // the incumbent's independent set
  if (int(best.size()) == n)
    for (int v = 0; v < n; v++)
      if (!best[v]) outside.push_back(v);
  int upper = 0;
  std::vector<int> clique = search.run(outside, upper);
  best.assign(n, 1);
  for (int v : clique) best[v] = 0;
  tree.lower = n - upper;
  return upper == int(clique.size());
}

}  // namespace vcexact
