#include "large/first_cover.h"

#include <vector>

#include "graph/instance.h"

static_assert(list_padding >= 8);

bool (*first_cover_stop)() = nullptr;

namespace {

// The installed graph's lists, or compressed rows given by a caller; both
// may be read 8 entries past a list's end (the prefetches).
struct StoreRows {
  int n() const { return v_num; }
  const int *list(int v) const { return v_adj[v]; }
  int degree(int v) const { return v_edge_count[v]; }
};
struct GivenRows {
  int count;
  const int64_t *start;
  const int *adj;
  int n() const { return count; }
  const int *list(int v) const { return adj + start[v]; }
  int degree(int v) const { return int(start[v + 1] - start[v]); }
};

// The vertices outside C stand in `order` sorted by their count of
// uncovered incidences, each count's run starting at run_start[count]
// (Batagelj and Zaversnik's layout for core numbers). The last vertex of
// the unfinished part has the largest count; a neighbour's count drops by
// one when it swaps with the first vertex of its run and that run starts
// one place later. Counts only fall, so every step is O(1) and the whole
// construction O(n + m).
template <class Rows>
int bucket_greedy(const Rows &rows, int *in_c, std::vector<int> &count) {
  const int n = rows.n();
  int top = 0;
  for (int v = 1; v <= n; v++) {
    in_c[v] = 0;
    count[v] = rows.degree(v);
    if (count[v] > top) top = count[v];
  }
  std::vector<int> run_start(size_t(top) + 2, 0), order(size_t(n) + 1),
      place(size_t(n) + 1);
  for (int v = 1; v <= n; v++) run_start[count[v] + 1]++;
  for (int c = 0; c <= top; c++) run_start[c + 1] += run_start[c];
  {
    std::vector<int> fill(run_start.begin(), run_start.end() - 1);
    for (int v = 1; v <= n; v++) {
      place[v] = fill[count[v]]++;
      order[place[v]] = v;
    }
  }
  int members = 0;
  for (int end = n; end > 0; end--) {
    const int v = order[end - 1];
    if (count[v] == 0) break;
    if ((members & 4095) == 4095 && first_cover_stop && first_cover_stop()) {
      // The counts are exact and `order` sorted by them: the vertices
      // left with uncovered incidences are the ones from here down.
      for (int e = end; e > 0 && count[order[e - 1]] > 0; e--) {
        in_c[order[e - 1]] = 1;
        members++;
      }
      break;
    }
    in_c[v] = 1;
    members++;
    // The next vertex is most likely the one now below v: its list is
    // fetched while v's neighbours are moved, and each neighbour's entries
    // a few places ahead (the padding covers the read past the end).
    if (end > 1) __builtin_prefetch(rows.list(order[end - 2]));
    const int *adj = rows.list(v);
    for (int i = 0, degree = rows.degree(v); i < degree; i++) {
      __builtin_prefetch(in_c + adj[i + 8]);
      __builtin_prefetch(&count[adj[i + 8]]);
      __builtin_prefetch(&place[adj[i + 8]]);
      const int u = adj[i];
      if (in_c[u]) continue;
      const int first = run_start[count[u]]++;
      const int w = order[first];
      order[first] = u;
      order[place[u]] = w;
      place[w] = place[u];
      place[u] = first;
      count[u]--;
    }
  }
  return members;
}

// From a cover of `members` members to one without a redundant member.
// count[v] becomes, for a member, the incidences it alone covers; a
// member at 0 is redundant. Low degrees leave first, so the members that
// stay are the ones that cover much.
template <class Rows>
int drop_redundant(const Rows &rows, int *in_c, std::vector<int> &count,
                   int members, int *alone) {
  const int n = rows.n();
  int most = 0;
  for (int v = 1; v <= n; v++) {
    if (!in_c[v]) continue;
    int own = 0;
    const int *adj = rows.list(v);
    for (int i = 0, degree = rows.degree(v); i < degree; i++) {
      __builtin_prefetch(in_c + adj[i + 8]);
      own += !in_c[adj[i]] || adj[i] == v;
    }
    count[v] = own;
    if (rows.degree(v) > most) most = rows.degree(v);
  }
  std::vector<int> first(size_t(most) + 2, 0);
  std::vector<int> by_degree(static_cast<size_t>(members));
  for (int v = 1; v <= n; v++)
    if (in_c[v]) first[rows.degree(v) + 1]++;
  for (int d = 0; d <= most; d++) first[d + 1] += first[d];
  for (int v = 1; v <= n; v++)
    if (in_c[v]) by_degree[first[rows.degree(v)]++] = v;
  for (int v : by_degree) {
    if (count[v] != 0) continue;
    in_c[v] = 0;
    members--;
    const int *adj = rows.list(v);
    for (int i = 0, degree = rows.degree(v); i < degree; i++) count[adj[i]]++;
  }
  if (alone)
    for (int v = 1; v <= n; v++) alone[v] = in_c[v] ? count[v] : 0;
  return members;
}

template <class Rows>
int linear_cover(const Rows &rows, int *in_c, int *alone) {
  std::vector<int> count(size_t(rows.n()) + 1);
  int members = bucket_greedy(rows, in_c, count);
  return drop_redundant(rows, in_c, count, members, alone);
}

}  // namespace

int linear_first_cover(int *in_c, int *alone) {
  return linear_cover(StoreRows{}, in_c, alone);
}

int linear_cover_of_rows(int n, const int64_t *start, const int *adj,
                         int *in_c) {
  return linear_cover(GivenRows{n, start, adj}, in_c, nullptr);
}

int complete_first_cover(int *in_c, int *alone) {
  const StoreRows rows;
  const int n = rows.n();
  int members = 0;
  for (int v = 1; v <= n; v++) {
    in_c[v] = in_c[v] != 0;
    members += in_c[v];
  }
  // An edge the start leaves uncovered takes its end of larger degree,
  // the end the greedy would more likely have taken.
  for (int v = 1; v <= n; v++) {
    if (in_c[v]) continue;
    const int *adj = rows.list(v);
    for (int i = 0, degree = rows.degree(v); i < degree; i++) {
      const int u = adj[i];
      if (in_c[u]) continue;
      if (u == v || rows.degree(v) >= rows.degree(u)) {
        in_c[v] = 1;
        members++;
        break;
      }
      in_c[u] = 1;
      members++;
    }
  }
  std::vector<int> count(size_t(n) + 1);
  return drop_redundant(rows, in_c, count, members, alone);
}
