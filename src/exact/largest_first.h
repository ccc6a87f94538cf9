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
#include <climits>
#include <cstdint>
#include <queue>
#include <tuple>
#include <utility>
#include <vector>

namespace vcexact {

// Where the partition is tried, and for how long. Below an average degree
// of 16 the cliques are small and the packed and greedy partitions do
// better (road networks: 127995 against 152570 on USA-road-d.BAY, in 0.23
// s against 0.17). BHOSLIB's graphs numbered at random (average degree 79
// to 286) need 14 to 17 row entries read an edge end; social graphs with
// hubs need hundreds (MIT8 448) and gain nothing, so they give up at 32
// (and where a vertex has more than four times the average degree, or as
// soon as they grow many cliques for each one taken, below).
// The largest BHOSLIB graph has 4000 vertices; past 2^16 a sparse random
// graph of average degree 20 (cliques of four at most) would spend
// seconds for a worse partition than the greedy's.
constexpr int kLargestFirstMaxVertices = 1 << 16;
inline bool largest_first_worth(int n, int64_t entries) {
  return n > 0 && n <= kLargestFirstMaxVertices && entries >= 16 * int64_t(n);
}
inline int64_t largest_first_budget(int64_t entries) {
  return 32 * entries + (int64_t(1) << 16);
}

// Grows the cliques on rows(v) = [first, last) of neighbour numbers from
// which `base` is taken away (vertices 0..n-1; loops and repeated entries
// are harmless). Each vertex's clique is remembered until a neighbour of it
// leaves, so after a removal only the vertices beside it are grown again,
// and then only while their old size could still be the largest (a clique
// grown from v depends only on v's neighbours left and the edges among
// them). `work` counts the row entries read; past `max_work`, or when
// stop() says so (asked first and every 2^16 entries), the partition
// gives up: -1. It gives up as well, whatever `max_work`, on hubs and
// when it grows many cliques for each one taken (both below). With `beat`
// (the count of a partition held), it gives up too as soon as the cliques
// taken and the vertices left in cliques no larger than the last one taken
// reach it. That is a cut-off, not a proof: a clique grown greedily once
// others have left is not bound to be smaller than the last one taken, so
// it may give up on a partition that would have ended with fewer cliques.
// It only ever gives up, and then the partition held stands (BHOSLIB's
// graphs as numbered, whose greedy pass in number order meets the groups,
// end after the first few cliques grown). With `spent`, the work a partition
// completed took. Otherwise clique_of[v] in [0, count) and count is
// returned.
template <class Rows, class Stop>
int largest_first_partition(int n, const Rows &rows, int base,
                            std::vector<int> &clique_of, int64_t max_work,
                            const Stop &stop, int beat = INT32_MAX,
                            int64_t *spent = nullptr) {
  clique_of.assign(size_t(n), -1);
  if (stop()) return -1;
  if (n == 0) return 0;
  std::vector<int> in_cand(size_t(n), 0), near(size_t(n), 0);
  std::vector<int> inner(size_t(n), 0), size(size_t(n), 0);
  std::vector<char> fresh(size_t(n), 0);
  int stamp = 0;
  int64_t work = 0, next_poll = int64_t(1) << 16;
  bool gave_up = false;
  auto spend = [&](int64_t read) {
    work += read;
    if (work > max_work) gave_up = true;
    if (work >= next_poll) {
      next_poll = work + (int64_t(1) << 16);
      if (stop()) gave_up = true;
    }
  };
  std::vector<int> cand, clique, kept;
  // The clique grown from v among the vertices left, into `clique`.
  auto grow = [&](int v) {
    if (stamp > INT32_MAX - n - 2) {  // the marks start over, never wrap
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
  // Hubs: the first cliques grown are theirs, each as slow as their
  // neighbours' lists are long, and the cliques around them of every size
  // (MIT8: maximum degree 18 times the average). BHOSLIB's degrees are
  // within a fifth of the average.
  int64_t entries = 0, max_degree = 0;
  for (int v = 0; v < n; v++) {
    auto [first, last] = rows(v);
    entries += last - first;
    max_degree = std::max<int64_t>(max_degree, last - first);
  }
  if (max_degree > 4 * (entries / n) + 16) return -1;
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
  // A clique grown at least as large as the last one taken (at first, as
  // the largest of the first kWarmUp grown) is taken at once: on graphs of
  // equal cliques the partition then grows about one clique per clique
  // taken, not one from every vertex left.
  constexpr int kWarmUp = 16;
  // On BHOSLIB's graphs about one clique is grown per clique taken; on
  // MIT8 fifty (10394 grown for the first 200 taken), for a partition
  // with 162 more cliques than the greedy's.
  constexpr int64_t kGrownPerTaken = 8;
  int count = 0, grown = 0, bar = INT32_MAX, largest = 0, left = n;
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
    const int got = int(clique.size());
    if (!is_fresh) {
      largest = std::max(largest, got);
      if (++grown == std::min(kWarmUp, n)) bar = largest;
      // Many grown for each taken: cliques of every size overlapping
      // (social graphs' hubs), where the greedy partitions do as well.
      if (grown > 2 * kWarmUp + kGrownPerTaken * int64_t(count)) return -1;
    }
    if (!is_fresh && got < bar) {
      // Its size now; taken when it comes up again unless a neighbour
      // leaves first.
      size[size_t(v)] = got;
      fresh[size_t(v)] = 1;
      heap.push({got, 1, -v});
      continue;
    }
    bar = got;
    left -= got;
    if (int64_t(count) + 1 + (int64_t(left) + bar - 1) / bar >= beat) return -1;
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
  if (spent) *spent = work;
  return gave_up ? -1 : count;
}

// The partition above where largest_first_worth says it may pay, within
// its budget, when it has fewer cliques than `held` (a partition already
// found): its count, clique_of holding it. Otherwise -1 (not tried, given
// up, or no fewer), and `held` stands.
template <class Rows, class Stop>
int largest_first_if_fewer(int n, const Rows &rows, int base, int64_t entries,
                           std::vector<int> &clique_of, const Stop &stop,
                           int held = INT32_MAX) {
  if (!largest_first_worth(n, entries)) return -1;
  const int count =
      largest_first_partition(n, rows, base, clique_of,
                              largest_first_budget(entries), stop, held);
  return count >= 0 && count < held ? count : -1;
}

}  // namespace vcexact
