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
// That order suits a subgraph less than the subgraph's own: a node at
// depth 1 with a large subtree below it (many vertices left to branch on)
// is searched as a graph of its own, its candidates renumbered by their
// own degeneracy, where they are not dense (Tree::clique_own_*), and so
// are such nodes at depth 1 of that search: brock400_1 with its optimum
// held in 10.1 M nodes instead of 14.1 M. On dense graphs with a planted
// clique (gen400_p0.9_55) the whole graph's order is far better, and
// renumbering every node at depth 1 or 2 cost more than it saved.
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
#include <new>
#include <vector>

#include "exact/exact.h"

namespace vcexact {
namespace {

using Word = uint64_t;

inline void set_bit(Word *a, int i) { a[i >> 6] |= Word(1) << (i & 63); }
inline void clear_bit(Word *a, int i) { a[i >> 6] &= ~(Word(1) << (i & 63)); }
inline bool test_bit(const Word *a, int i) { return a[i >> 6] >> (i & 63) & 1; }

class CliqueSearch {
 public:
  // adjacency(i, j) for the graph whose cliques are searched; n vertices.
  template <typename Adjacent>
  CliqueSearch(int n, Adjacent adjacent, Tree &tree)
      : n_(n), words_((n + 63) / 64), tree_(tree) {
    std::vector<Word> raw(size_t(n) * size_t(words_), 0);
    std::vector<int> degree(n, 0);
    for (int i = 0; i < n; i++)
      for (int j = i + 1; j < n; j++)
        if (adjacent(i, j)) {
          raw[size_t(i) * words_ + j / 64] |= Word(1) << (j % 64);
          raw[size_t(j) * words_ + i / 64] |= Word(1) << (i % 64);
          degree[i]++;
          degree[j]++;
        }
    order_by_degeneracy(raw, degree);
    adj_.assign(size_t(n) * size_t(words_), 0);
    std::vector<int> position(n);
    for (int p = 0; p < n; p++) position[order_[p]] = p;
    for (int p = 0; p < n; p++) {
      const Word *row = &raw[size_t(order_[p]) * words_];
      Word *out = row_of(p);
      for (int w = 0; w < words_; w++)
        for (Word bits = row[w]; bits; bits &= bits - 1)
          set_bit(out, position[w * 64 + std::countr_zero(bits)]);
    }
  }

  // Takes `clique` (original vertex numbers) as the incumbent and returns
  // the largest clique found; `upper` gets the proven upper bound.
  std::vector<int> run(std::vector<int> clique, int &upper, int at_least = 0) {
    best_ = clique;
    best_size_ = std::max(int(clique.size()), at_least);
    read_held();
    upper_ = n_;
    if (nest_depth_ == 0) {
      nests_ = std::max(0, tree_.clique_own_depth);
      own_pool_.resize(size_t(nests_));
    }
    // A clique has at most n members, so n + 1 levels never move.
    if (levels_.size() < size_t(n_) + 2) levels_.resize(size_t(n_) + 2);
    if (n_ > 0) {
      levels_[0].candidates.assign(words_, 0);
      for (int p = 0; p < n_; p++) set_bit(levels_[0].candidates.data(), p);
      expand(0, 0, words_);
    }
    upper = stopped_ ? std::max(best_size_, upper_) : best_size_;
    return best_;
  }

 private:
  struct Level {
    std::vector<Word> candidates;
    std::vector<int> branch, bound, colour_of;
  };

  Word *row_of(int p) { return &adj_[size_t(p) * words_]; }

  // Smallest-last: the vertex of least remaining degree goes last, so the
  // densest core comes first.
  void order_by_degeneracy(const std::vector<Word> &raw,
                           std::vector<int> degree) {
    order_.assign(n_, 0);
    std::vector<char> gone(n_, 0);
    for (int slot = n_ - 1; slot >= 0; slot--) {
      int pick = -1;
      for (int v = 0; v < n_; v++)
        if (!gone[v] && (pick < 0 || degree[v] < degree[pick])) pick = v;
      gone[pick] = 1;
      order_[slot] = pick;
      const Word *row = &raw[size_t(pick) * words_];
      for (int w = 0; w < words_; w++)
        for (Word bits = row[w]; bits; bits &= bits - 1)
          degree[w * 64 + std::countr_zero(bits)]--;
    }
  }

  // A cover held elsewhere bounds the clique to beat; read before the
  // root too, whose colouring would otherwise branch on every vertex the
  // held size leaves out.
  void read_held() {
    if (tree_.upper)
      best_size_ = std::max<int64_t>(best_size_, n_ - tree_.upper());
  }

  bool poll() {
    tree_.nodes++;
    if ((tree_.nodes & 255) == 0) {
      if (tree_.stop && tree_.stop()) stopped_ = true;
      read_held();
      if (tree_.progress)
        tree_.progress(n_ - std::max(best_size_, upper_), n_ - best_size_,
                       tree_.nodes);
    }
    return !stopped_;
  }

  bool adjacent(int a, int b) { return test_bit(row_of(a), b); }

  // Neighbours of v in `list`: 0, 1 or 2 (two or more); the index of the
  // one in *only. Lists, not bitsets: a class holds a few vertices and in
  // a dense graph the second neighbour comes after a few tests, where a
  // bitset costs every word of the range. Two plain scans, the first to
  // the first neighbour, with the list's ends in registers: a tenth fewer
  // instructions than one loop that counts and stores as it goes.
  int neighbours_in(int v, const std::vector<int> &list, int *only) {
    const Word *nv = row_of(v);
    const int *x = list.data();
    const int size = int(list.size());
    int i = 0;
    while (i < size && !test_bit(nv, x[i])) i++;
    if (i == size) return 0;
    *only = i;
    for (i++; i < size; i++)
      if (test_bit(nv, x[i])) return 2;
    return 1;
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
    // filters. A class of one member is a unit from the start, not only
    // once v has taken the others; nothing is then its reason.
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
      if (kept != int(members.size())) {
        set_bit(why(k), 0);
        if (kept == 0) {
          conflict = k;
          break;
        }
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
    Level &l = levels_[depth];
    colour(l, best_size_ - int(current_.size()), lo, hi);
    if (depth == 1 && nests_ > 0 && own_order_pays(l, lo, hi)) {
      search_own(l, lo, hi);
      return;
    }
    if (depth == 0 && !l.bound.empty()) upper_ = l.bound.back();
    Level &child = levels_[depth + 1];
    child.candidates.resize(words_);
    for (size_t i = l.branch.size(); i-- > 0;) {
      if (int(current_.size()) + l.bound[i] <= best_size_) break;
      if (depth == 0) upper_ = l.bound[i];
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
    if (depth == 0) upper_ = best_size_;
  }

  // Whether the node `l` at depth 1 is searched in its own order: enough
  // vertices to branch on and a density below the tree's threshold (and,
  // below the root's children, not under its floor).
  bool own_order_pays(const Level &l, int lo, int hi) {
    const size_t branches = l.branch.size();
    if (branches == 0 || branches < tree_.clique_own_branches) return false;
    int64_t k = 0, twice = 0;
    for (int w = lo; w < hi; w++)
      for (Word bits = l.candidates[w]; bits; bits &= bits - 1) {
        const Word *nv = row_of(w * 64 + std::countr_zero(bits));
        k++;
        for (int x = lo; x < hi; x++)
          twice += std::popcount(nv[x] & l.candidates[x]);
      }
    const double pairs = double(k * (k - 1));
    if (nest_depth_ > 0 && double(twice) < tree_.clique_own_floor * pairs)
      return false;
    return k > 1 && double(twice) < tree_.clique_own_density * pairs;
  }

  // The node `l` at depth 1 (coloured, its branch vertex in current_)
  // searched as a graph of its own, its candidates numbered by their own
  // degeneracy, which suits them better than the whole graph's order.
  void search_own(const Level &l, int lo, int hi) {
    std::vector<int> members;
    for (int w = lo; w < hi; w++)
      for (Word bits = l.candidates[w]; bits; bits &= bits - 1)
        members.push_back(w * 64 + std::countr_zero(bits));
    const int outside = int(current_.size());
    const int k = int(members.size());
    Tree sub;
    sub.clique_own_branches = tree_.clique_own_branches;
    sub.clique_own_density = tree_.clique_own_density;
    sub.clique_own_floor = tree_.clique_own_floor;
    sub.nodes = tree_.nodes;
    sub.stop = tree_.stop;
    if (tree_.upper)
      sub.upper = [this, k, outside] {
        return int64_t(k) - (int64_t(n_) - tree_.upper() - outside);
      };
    if (tree_.progress)
      sub.progress = [this, k, outside](int64_t, int64_t upper, int64_t nodes) {
        const int b = std::max<int>(best_size_, int(k - upper) + outside);
        tree_.progress(n_ - std::max(b, upper_), n_ - b, nodes);
      };
    CliqueSearch own(
        k, [&](int i, int j) { return adjacent(members[i], members[j]); }, sub);
    own.nests_ = nests_ - 1;
    own.nest_depth_ = nest_depth_ + 1;
    own.pool_ = pool_;
    // Its scratch and levels are lent, so that nothing is allocated again
    // for each such node (a third of a small proof's time otherwise).
    std::vector<Level> &spare = (*pool_)[size_t(nest_depth_)];
    std::swap(own.levels_, spare);
    swap_scratch(own);
    int ignored = 0;
    const int need = best_size_ - outside;
    std::vector<int> found = own.run({}, ignored, need);
    swap_scratch(own);
    std::swap(own.levels_, spare);
    tree_.nodes = sub.nodes;
    if (own.stopped_) stopped_ = true;
    if (int(found.size()) > need) {
      best_size_ = outside + int(found.size());
      best_.clear();
      for (int p : current_) best_.push_back(order_[p]);
      for (int x : found) best_.push_back(order_[members[x]]);
    }
  }

  void swap_scratch(CliqueSearch &o) {
    std::swap(classes_, o.classes_);
    std::swap(q_, o.q_);
    std::swap(u_, o.u_);
    std::swap(why_, o.why_);
    std::swap(reasons_, o.reasons_);
    std::swap(cur_, o.cur_);
    std::swap(start_, o.start_);
    std::swap(len_, o.len_);
    std::swap(active_, o.active_);
    std::swap(fixed_, o.fixed_);
    std::swap(used_, o.used_);
    std::swap(group_, o.group_);
    std::swap(mark_, o.mark_);
    std::swap(queue_, o.queue_);
  }

  void record() {
    best_size_ = int(current_.size());
    best_.clear();
    for (int p : current_) best_.push_back(order_[p]);
    if (tree_.progress)
      tree_.progress(n_ - std::max(best_size_, upper_), n_ - best_size_,
                     tree_.nodes);
  }

  int n_, words_;
  Tree &tree_;
  std::vector<Word> adj_;   // by position in order_
  std::vector<int> order_;  // position -> original vertex
  std::vector<int> current_, best_;
  int best_size_ = 0;
  int upper_ = 0;  // no clique is larger (root bound still open)
  bool stopped_ = false;
  // Levels of searches in an order of their own below this one (its
  // nodes at depth 1, their nodes at depth 1, ...), and above it.
  int nests_ = 0, nest_depth_ = 0;
  std::vector<Level> levels_;  // by depth
  // Scratch of colour() and the propagation, which no recursion crosses.
  std::vector<std::vector<int>> classes_;  // the classes below kmin
  std::vector<Word> q_, u_, why_, reasons_;
  std::vector<int> cur_, start_, len_, active_;
  std::vector<char> fixed_, used_, group_, mark_;
  std::vector<Entry> queue_;
  // The levels lent to the searches below, by nest_depth_; sized by the
  // top search before the first, as references into it are held.
  std::vector<std::vector<Level>> own_pool_;
  std::vector<std::vector<Level>> *pool_ = &own_pool_;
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
