#include "large/first_cover.h"

#include <new>
#include <vector>

#include "graph/big_array.h"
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
// construction O(n + m). A vertex's count and place share one entry, its
// count -1 once it is a member: a neighbour costs two misses, not four.
// member[v] is set to 1 for the members, left as it is otherwise.
template <class Rows>
int bucket_greedy(const Rows &rows, char *member) {
  const int n = rows.n();
  struct Slot {
    int count, place;
  };
  // In huge pages when large (graph/big_array.h): every access is random
  // (the 10-million-edge uniform graph's cover in 0.32 to 0.55 s against
  // 0.36 to 0.77).
  struct Mapped {
    Slot *slot;
    int *order;
    int64_t count;
    explicit Mapped(int64_t c)
        : slot(allocate_big<Slot>(c)), order(allocate_big<int>(c)), count(c) {
      if (!slot || !order) {
        release_big(slot, count);
        release_big(order, count);
        throw std::bad_alloc();
      }
    }
    ~Mapped() {
      release_big(slot, count);
      release_big(order, count);
    }
  } mapped(int64_t(n) + 1);
  Slot *slot = mapped.slot;
  int *order = mapped.order;
  int top = 0;
  for (int v = 1; v <= n; v++) {
    slot[v].count = rows.degree(v);
    if (slot[v].count > top) top = slot[v].count;
  }
  std::vector<int> run_start(size_t(top) + 2, 0);
  for (int v = 1; v <= n; v++) run_start[slot[v].count + 1]++;
  for (int c = 0; c <= top; c++) run_start[c + 1] += run_start[c];
  {
    std::vector<int> fill(run_start.begin(), run_start.end() - 1);
    for (int v = 1; v <= n; v++) {
      slot[v].place = fill[slot[v].count]++;
      order[slot[v].place] = v;
    }
  }
  int members = 0;
  for (int end = n; end > 0; end--) {
    const int v = order[end - 1];
    if (slot[v].count == 0) break;
    if ((members & 4095) == 4095 && first_cover_stop && first_cover_stop()) {
      // The counts are exact and `order` sorted by them: the vertices
      // left with uncovered incidences are the ones from here down.
      for (int e = end; e > 0 && slot[order[e - 1]].count > 0; e--) {
        member[order[e - 1]] = 1;
        members++;
      }
      break;
    }
    member[v] = 1;
    slot[v].count = -1;
    members++;
    // The next vertex is most likely the one now below v: its list is
    // fetched while v's neighbours are moved, and each neighbour's entry
    // a few places ahead (the padding covers the read past the end).
    if (end > 1) __builtin_prefetch(rows.list(order[end - 2]));
    const int *adj = rows.list(v);
    Slot *at = slot;
    for (int i = 0, degree = rows.degree(v); i < degree; i++) {
      __builtin_prefetch(at + adj[i + 8]);
      Slot &u = at[adj[i]];
      if (u.count < 0) continue;
      const int first = run_start[u.count]++;
      const int w = order[first];
      order[first] = adj[i];
      order[u.place] = w;
      at[w].place = u.place;
      u.place = first;
      u.count--;
    }
  }
  return members;
}

// From a cover of `members` members to one without a redundant member.
// count[v] becomes, for a member, the incidences it alone covers; a
// member at 0 is redundant. Low degrees leave first, so the members that
// stay are the ones that cover much.
template <class Rows>
int drop_redundant(const Rows &rows, char *member, int members, int *alone) {
  const int n = rows.n();
  std::vector<int> count(size_t(n) + 1, 0);
  int most = 0;
  for (int v = 1; v <= n; v++) {
    if (!member[v]) continue;
    int own = 0;
    const int *adj = rows.list(v);
    for (int i = 0, degree = rows.degree(v); i < degree; i++) {
      __builtin_prefetch(member + adj[i + 8]);
      own += !member[adj[i]] || adj[i] == v;
    }
    count[v] = own;
    if (rows.degree(v) > most) most = rows.degree(v);
  }
  std::vector<int> first(size_t(most) + 2, 0);
  std::vector<int> by_degree(static_cast<size_t>(members));
  for (int v = 1; v <= n; v++)
    if (member[v]) first[rows.degree(v) + 1]++;
  for (int d = 0; d <= most; d++) first[d + 1] += first[d];
  for (int v = 1; v <= n; v++)
    if (member[v]) by_degree[first[rows.degree(v)]++] = v;
  for (int v : by_degree) {
    if (count[v] != 0) continue;
    member[v] = 0;
    members--;
    const int *adj = rows.list(v);
    for (int i = 0, degree = rows.degree(v); i < degree; i++) count[adj[i]]++;
  }
  if (alone)
    for (int v = 1; v <= n; v++) alone[v] = member[v] ? count[v] : 0;
  return members;
}

// Membership one byte a vertex while it is built (the redundancy pass
// reads it at every incidence), then into in_c.
template <class Rows>
int linear_cover(const Rows &rows, int *in_c, int *alone) {
  const int n = rows.n();
  std::vector<char> member(size_t(n) + 1, 0);
  int members = bucket_greedy(rows, member.data());
  members = drop_redundant(rows, member.data(), members, alone);
  for (int v = 1; v <= n; v++) in_c[v] = member[v];
  return members;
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
  std::vector<char> member(size_t(n) + 1, 0);
  int members = 0;
  for (int v = 1; v <= n; v++) {
    member[v] = in_c[v] != 0;
    members += member[v];
  }
  // An edge the start leaves uncovered takes its end of larger degree,
  // the end the greedy would more likely have taken.
  for (int v = 1; v <= n; v++) {
    if (member[v]) continue;
    const int *adj = rows.list(v);
    for (int i = 0, degree = rows.degree(v); i < degree; i++) {
      const int u = adj[i];
      if (member[u]) continue;
      if (u == v || rows.degree(v) >= rows.degree(u)) {
        member[v] = 1;
        members++;
        break;
      }
      member[u] = 1;
      members++;
    }
  }
  members = drop_redundant(rows, member.data(), members, alone);
  for (int v = 1; v <= n; v++) in_c[v] = member[v];
  return members;
}
