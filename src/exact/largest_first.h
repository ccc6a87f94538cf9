// A partition into cliques taken largest first: from every vertex left a
// clique is grown (each step adding the candidate that sees the most other
// candidates), the largest of them is removed, and so on. On graphs made of
// large cliques with few edges between them (BHOSLIB's model-RB instances,
// one clique per CSP variable) this finds those cliques where a greedy pass
// in vertex order breaks them up: on frb59-26-4 59 cliques against 110, so
// its bound n - 59 is the optimum.
//
// Header-only and free of any graph type, so that the reductions, the exact
// stage and the late bound all run the same code on the rows they hold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <queue>
#include <tuple>
#include <utility>
#include <vector>

namespace vcexact {

// Grows the cliques on rows(v) = [first, last) of neighbour numbers from
// which `base` is taken away (vertices 0..n-1; loops and repeated entries
// are harmless). Each vertex's clique is remembered until a neighbour of it
// leaves, so after a removal only the vertices beside it are grown again,
// and then only while their old size could still be the largest (a clique
// grown from v depends only on v's neighbours left and the edges among
// them). `work` counts the row entries read; past `max_work`, or when
// stop() says so (asked first and every 2^16 entries), the partition gives up: -1.
// Otherwise clique_of[v] in [0, count) and count is returned.
template <class Rows, class Stop>
int largest_first_partition(int n, const Rows &rows, int base,
                            std::vector<int> &clique_of, int64_t max_work,
                            const Stop &stop) {
  clique_of.assign(size_t(n), -1);
  if (stop()) return -1;
  if (n == 0) return 0;
  std::vector<int> in_cand(size_t(n), 0), near(size_t(n), 0);
  std::vector<int> inner(size_t(n), 0), size(size_t(n), 0);
  std::vector<char> fresh(size_t(n), 0);
  int stamp = 0;
  int64_t work = 0, next_poll = int64_t(1) << 16;
  bool gave_up = false;
  auto spend = [&](int64_t entries) {
    work += entries;
    if (work > max_work) gave_up = true;
    if (work >= next_poll) {
      next_poll = work + (int64_t(1) << 16);
      if (stop()) gave_up = true;
    }
  };
  std::vector<int> cand, clique, kept;
  // The clique grown from v among the vertices left, into `clique`.
  auto grow = [&](int v) {
    if (stamp > INT32_MAX - 4) {  // the marks start over before wrapping
      std::fill(in_cand.begin(), in_cand.end(), 0);
      std::fill(near.begin(), near.end(), 0);
      stamp = 0;
    }
    clique.assign(1, v);
    cand.clear();
    const int in = ++stamp;
    {
      auto [first, last] = rows(v);
      spend(last - first);
      for (auto p = first; p != last; p++) {
        const int u = int(*p - base);
        if (u == v || clique_of[size_t(u)] >= 0 || in_cand[size_t(u)] == in)
          continue;
        in_cand[size_t(u)] = in;
        cand.push_back(u);
      }
    }
    for (int u : cand) {
      int seen = 0;
      auto [first, last] = rows(u);
      spend(last - first);
      for (auto p = first; p != last; p++) {
        const int w = int(*p - base);
        seen += w != u && in_cand[size_t(w)] == in;
      }
      inner[size_t(u)] = seen;
    }
    while (!cand.empty() && !gave_up) {
      int pick = cand.front();
      for (int u : cand)
        if (inner[size_t(u)] > inner[size_t(pick)]) pick = u;
      clique.push_back(pick);
      const int mark = ++stamp;
      auto [first, last] = rows(pick);
      spend(last - first);
      for (auto p = first; p != last; p++) near[size_t(*p - base)] = mark;
      near[size_t(pick)] = 0;  // a loop never keeps pick a candidate
      kept.clear();
      for (int u : cand)
        if (near[size_t(u)] == mark) kept.push_back(u);
      // The candidates dropped (pick among them) no longer count for the
      // ones kept.
      for (int u : cand)
        if (near[size_t(u)] != mark) in_cand[size_t(u)] = 0;
      for (int u : cand) {
        if (near[size_t(u)] == mark) continue;
        auto [f, l] = rows(u);
        spend(l - f);
        for (auto p = f; p != l; p++) {
          const int w = int(*p - base);
          if (in_cand[size_t(w)] == in && w != u) inner[size_t(w)]--;
        }
      }
      cand.swap(kept);
    }
  };
  // Entries (size, fresh, -v): the largest size first, a remembered one
  // before one that must be grown again, then the lowest number. A stale
  // entry (a size since changed) is skipped when it comes up.
  using Entry = std::tuple<int, int, int>;
  std::priority_queue<Entry> heap;
  for (int v = 0; v < n; v++) {
    auto [first, last] = rows(v);
    size[size_t(v)] = int(last - first) + 1;  // no clique from v is larger
    heap.push({size[size_t(v)], 0, -v});
  }
  int count = 0;
  while (!heap.empty()) {
    if (gave_up) return -1;
    auto [s, is_fresh, neg] = heap.top();
    heap.pop();
    const int v = -neg;
    if (clique_of[size_t(v)] >= 0 || s != size[size_t(v)] ||
        is_fresh != fresh[size_t(v)])
      continue;
    grow(v);
    if (gave_up) return -1;
    if (!is_fresh) {
      // Its size now; taken when it comes up again unless a neighbour
      // leaves first.
      size[size_t(v)] = int(clique.size());
      fresh[size_t(v)] = 1;
      heap.push({size[size_t(v)], 1, -v});
      continue;
    }
    for (int u : clique) clique_of[size_t(u)] = count;
    count++;
    for (int u : clique) {
      auto [first, last] = rows(u);
      spend(last - first);
      for (auto p = first; p != last; p++) {
        const int w = int(*p - base);
        if (clique_of[size_t(w)] >= 0 || !fresh[size_t(w)]) continue;
        fresh[size_t(w)] = 0;
        heap.push({size[size_t(w)], 0, -w});
      }
    }
  }
  return gave_up ? -1 : count;
}

}  // namespace vcexact
