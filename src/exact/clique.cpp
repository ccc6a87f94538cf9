// Maximum clique by branch-and-bound on bitsets: a greedy colouring of the
// candidates bounds every branch, improved twice over. A vertex that would
// open a new colour is first moved into an earlier class when one swap
// makes room (re-colouring), and then a vertex that still needs a branch is
// absorbed when unit propagation over the colour classes shows that no
// clique takes a vertex from each of a set of classes and from it (the
// incremental MaxSAT argument). The order is the degeneracy order, densest
// core first, so the colouring finds few classes.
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
        for (Word bits = row[w]; bits; bits &= bits - 1) {
          int q = position[w * 64 + std::countr_zero(bits)];
          out[q / 64] |= Word(1) << (q % 64);
        }
    }
  }

  // Takes `clique` (original vertex numbers) as the incumbent and returns
  // the largest clique found; `upper` gets the proven upper bound.
  std::vector<int> run(std::vector<int> clique, int &upper) {
    best_ = clique;
    best_size_ = int(clique.size());
    upper_ = n_;
    if (n_ > 0) {
      std::vector<Word> all(words_, 0);
      for (int p = 0; p < n_; p++) all[p / 64] |= Word(1) << (p % 64);
      expand(0, all);
    }
    upper = stopped_ ? std::max(best_size_, upper_) : best_size_;
    return best_;
  }
  bool stopped() const { return stopped_; }

 private:
  struct Level {
    std::vector<Word> candidates, uncoloured, cls_row;
    std::vector<int> branch, bound;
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

  bool poll() {
    tree_.nodes++;
    if ((tree_.nodes & 255) == 0) {
      if (tree_.stop && tree_.stop()) stopped_ = true;
      if (tree_.upper)
        best_size_ = std::max<int64_t>(best_size_, n_ - tree_.upper());
      if (tree_.progress)
        tree_.progress(n_ - std::max(best_size_, upper_), n_ - best_size_,
                       tree_.nodes);
    }
    return !stopped_;
  }

  static bool empty(const Word *a, int words) {
    for (int w = 0; w < words; w++)
      if (a[w]) return false;
    return true;
  }
  static int first(const Word *a, int words) {
    for (int w = 0; w < words; w++)
      if (a[w]) return w * 64 + std::countr_zero(a[w]);
    return -1;
  }
  // 0, 1 or 2 (two or more) members of a & b; the one member in *only.
  int common(const Word *a, const Word *b, int *only) const {
    int count = 0;
    for (int w = 0; w < words_; w++) {
      Word x = a[w] & b[w];
      if (!x) continue;
      if (x & (x - 1)) return 2;
      if (++count > 1) return 2;
      *only = w * 64 + std::countr_zero(x);
    }
    return count;
  }

  Word *cls(Level &level, int k) {
    return &level.cls_row[size_t(k) * words_];
  }

  // v would open colour >= kmin: move it into an earlier class, directly
  // or by moving its single neighbour there into another class.
  bool recolour(Level &level, int v, int kmin) {
    const Word *nv = row_of(v);
    for (int k1 = 0; k1 < kmin; k1++) {
      int w = -1;
      int c = common(cls(level, k1), nv, &w);
      if (c == 0) {
        cls(level, k1)[v / 64] |= Word(1) << (v % 64);
        return true;
      }
      if (c != 1) continue;
      const Word *nw = row_of(w);
      for (int k2 = 0; k2 < kmin; k2++) {
        if (k2 == k1) continue;
        int dummy;
        if (common(cls(level, k2), nw, &dummy) != 0) continue;
        Word *a = cls(level, k1), *b = cls(level, k2);
        a[w / 64] &= ~(Word(1) << (w % 64));
        a[v / 64] |= Word(1) << (v % 64);
        b[w / 64] |= Word(1) << (w % 64);
        return true;
      }
    }
    return false;
  }

  // Unit propagation from {v} over the classes not yet used: true when it
  // meets an empty class, and then the classes it went through are used.
  // Those classes and v hold no clique with a member of each, so v adds
  // nothing to the bound.
  bool absorb(Level &level, int v, int kmin, std::vector<char> &used) {
    cur_.resize(size_t(kmin) * words_);
    fixed_.assign(kmin, 0);
    for (int k = 0; k < kmin; k++)
      if (!used[k])
        std::copy_n(cls(level, k), words_, &cur_[size_t(k) * words_]);
    queue_.clear();
    queue_.push_back({v, -1});
    for (size_t head = 0; head < queue_.size(); head++) {
      auto [w, from] = queue_[head];
      const Word *nw = row_of(w);
      for (int k = 0; k < kmin; k++) {
        if (used[k] || k == from) continue;
        Word *c = &cur_[size_t(k) * words_];
        // 0, 1 or 2 (two or more) members left; no popcount, which the
        // baseline x86-64 build turns into a library call.
        int count = 0, only = -1;
        for (int x = 0; x < words_; x++) {
          c[x] &= nw[x];
          if (c[x]) {
            count += (c[x] & (c[x] - 1)) ? 2 : 1;
            only = x * 64 + std::countr_zero(c[x]);
          }
        }
        if (count == 0) {
          used[k] = 1;
          for (int j = 0; j < kmin; j++)
            if (fixed_[j]) used[j] = 1;
          return true;
        }
        if (count == 1 && !fixed_[k]) {
          fixed_[k] = 1;
          queue_.push_back({only, k});
        }
      }
    }
    return false;
  }

  // Colours the candidates; fills level.branch with the vertices that need
  // a branch, in increasing order of their bound.
  void colour(Level &level, int kmin) {
    level.branch.clear();
    level.bound.clear();
    level.uncoloured = level.candidates;
    Word *u = level.uncoloured.data();
    if (kmin < 0) kmin = 0;
    level.cls_row.assign(size_t(kmin) * words_, 0);
    std::vector<int> colour_of;
    q_.resize(words_);
    int k = 0;
    while (!empty(u, words_)) {
      std::copy_n(u, words_, q_.data());
      while (true) {
        int v = first(q_.data(), words_);
        if (v < 0) break;
        q_[v / 64] &= ~(Word(1) << (v % 64));
        u[v / 64] &= ~(Word(1) << (v % 64));
        if (k < kmin) {
          cls(level, k)[v / 64] |= Word(1) << (v % 64);
        } else if (recolour(level, v, kmin)) {
          continue;
        } else {
          level.branch.push_back(v);
          colour_of.push_back(k + 1);
        }
        const Word *nv = row_of(v);
        for (int w = 0; w < words_; w++) q_[w] &= ~nv[w];
      }
      k++;
    }
    // Absorption in increasing colour. Absorbed vertices of any colour stay
    // candidates below every kept one, so a kept vertex is bounded by kmin
    // plus the colours among the kept up to it, not by its own colour.
    std::vector<char> used(kmin, 0);
    size_t kept = 0;
    int colours = 0, last = -1;
    for (size_t i = 0; i < level.branch.size(); i++) {
      int v = level.branch[i];
      if (kmin > 0 && absorb(level, v, kmin, used)) continue;
      level.branch[kept] = v;
      if (colour_of[i] != last) colours++, last = colour_of[i];
      level.bound.push_back(kmin + colours);
      kept++;
    }
    level.branch.resize(kept);
  }

  void expand(size_t depth, const std::vector<Word> &candidates) {
    if (!poll()) return;
    if (levels_.size() <= depth) levels_.emplace_back();
    Level &level = levels_[depth];
    level.candidates = candidates;
    colour(level, best_size_ - int(current_.size()));
    if (depth == 0 && !level.bound.empty()) upper_ = level.bound.back();
    std::vector<Word> next(words_);
    for (size_t i = level.branch.size(); i-- > 0;) {
      Level &here = levels_[depth];  // expand() may grow levels_
      if (int(current_.size()) + here.bound[i] <= best_size_) break;
      if (depth == 0) upper_ = here.bound[i];
      int v = here.branch[i];
      const Word *nv = row_of(v);
      bool any = false;
      for (int w = 0; w < words_; w++) {
        next[w] = here.candidates[w] & nv[w];
        any |= next[w] != 0;
      }
      current_.push_back(v);
      if (!any) {
        if (int(current_.size()) > best_size_) record();
      } else {
        expand(depth + 1, next);
      }
      current_.pop_back();
      levels_[depth].candidates[v / 64] &= ~(Word(1) << (v % 64));
      if (stopped_) return;
    }
    if (depth == 0) upper_ = best_size_;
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
  std::vector<Level> levels_;
  std::vector<Word> q_, cur_;
  std::vector<char> fixed_;
  std::vector<std::pair<int, int>> queue_;
};

}  // namespace

std::vector<int> maximum_clique(const Graph &g, Tree &tree) {
  std::vector<std::vector<char>> unused;
  std::vector<char> mark(g.n, 0);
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
