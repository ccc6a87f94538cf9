#include "cover/cover_state.h"

#include <unistd.h>

#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

int c_size;
int uncov_stack_fill_pointer;
int remove_cand_size;
int best_cov_v;
int tabu_remove = 0;
int64_t step;

int best_c_size;
int64_t best_step;
double best_comp_time;

struct tms start;
struct tms finish;

int64_t cpu_ticks_since_start() {
  times(&finish);
  return (int64_t(finish.tms_utime) - int64_t(start.tms_utime)) +
         (int64_t(finish.tms_stime) - int64_t(start.tms_stime));
}

static inline void uncover(int e) {
  index_in_uncov_stack[e] = uncov_stack_fill_pointer;
  uncov_stack[uncov_stack_fill_pointer++] = e;
}

// Swap-with-last: which edge lands in which slot decides the random draws
// of the search, so this order is part of its course.
static inline void cover_edge(int e) {
  int last = uncov_stack[--uncov_stack_fill_pointer];
  int slot = index_in_uncov_stack[e];
  uncov_stack[slot] = last;
  index_in_uncov_stack[last] = slot;
}

// The weights of a vertex's incidences are scattered over edge_weight,
// which outgrows the caches on large graphs: the moves ask for the weight
// this many incidences ahead (reading into the next list, or the padding
// after the last one, at the end of a list).
constexpr int weight_lookahead = 16;
static_assert(weight_lookahead <= list_padding);

// The pass over v's incidences that a move makes, once v has joined C
// (joining) or left it. Edge by edge: a neighbour in C gains (when v
// leaves) or loses what the edge weighs, through member_score; one
// outside C is the other way round in dscore and marked changed, and the
// edge is covered or uncovered. is_member and member_score say where a
// member's score is kept.
template <bool joining, typename IsMember, typename MemberScore>
static inline void move_incidences(int v, IsMember is_member,
                                   MemberScore member_score) {
  int *score = dscore, *weight = edge_weight;
  const int *adj = v_adj[v], *edges = v_edges[v];
  for (int i = 0, degree = v_edge_count[v]; i < degree; i++) {
    __builtin_prefetch(weight + edges[i + weight_lookahead]);
    int n = adj[i], e = edges[i], w = weight[e];
    int k;
    if (is_member(n, k)) {
      member_score(n, k) += joining ? w : -w;
    } else {
      score[n] += joining ? -w : w;
      conf_change[n] = 1;
      if (joining) cover_edge(e);
      else uncover(e);
    }
  }
}

// The public moves keep dscore exact for every vertex.
template <bool joining> static inline void move(int v) {
  assert(v >= 1 && v <= v_num && v_in_c[v] == (joining ? 0 : 1));
  int *in_c = v_in_c, *score = dscore;
  in_c[v] = joining ? 1 : 0;
  score[v] = -score[v];
  if (!joining) conf_change[v] = 0;
  move_incidences<joining>(
      v, [in_c](int n, int &) { return in_c[n] != 0; },
      [score](int n, int) -> int & { return score[n]; });
}

void add(int v) { move<true>(v); }
void remove(int v) { move<false>(v); }

// The search's moves. Most neighbours of a moving vertex are members (a
// near-optimal cover holds most vertices), and for a member only its
// listed score changes: its dscore is left behind until
// store_member_scores(), which halves the vertex arrays a move touches.
// Membership is read from the list itself: index_in_remove_cand is 0 for
// a non-member, so slot 0 is told apart by remove_cand[0]. That reading
// holds at every incidence because the moving vertex's slot is emptied
// (vertex 0) before the removal's loop and filled before the addition's.
template <bool joining> static inline void move_listed(int v) {
  const int *list = remove_cand, *slot_of = index_in_remove_cand;
  int *listed = remove_cand_score;
  move_incidences<joining>(
      v,
      [list, slot_of](int n, int &k) {
        k = slot_of[n];
        return k != 0 || list[0] == n;
      },
      [listed](int, int k) -> int & { return listed[k]; });
}

int remove_listed(int v) {
  assert(v >= 1 && v <= v_num && v_in_c[v] == 1);
  int slot = index_in_remove_cand[v];
  v_in_c[v] = 0;
  dscore[v] = -remove_cand_score[slot];
  conf_change[v] = 0;
  index_in_remove_cand[v] = 0;
  remove_cand[slot] = 0;
  move_listed<false>(v);
  return slot;
}

void add_listed(int v, int slot) {
  assert(v >= 1 && v <= v_num && v_in_c[v] == 0);
  assert(slot >= 0 && slot < remove_cand_size && remove_cand[slot] == 0);
  v_in_c[v] = 1;
  dscore[v] = -dscore[v];
  remove_cand_score[slot] = dscore[v];
  remove_cand[slot] = v;
  index_in_remove_cand[v] = slot;
  move_listed<true>(v);
}

void store_member_scores() {
  for (int i = 0; i < remove_cand_size; i++)
    dscore[remove_cand[i]] = remove_cand_score[i];
}

typedef int lanes __attribute__((vector_size(32)));
typedef long long words __attribute__((vector_size(32)));
constexpr int block = 64;  // slots per block of the choice
constexpr int block_lanes = int(sizeof(lanes) / sizeof(int));

// Per block of the score list, the lane-wise maximum of its scores: the
// first pass leaves them here so that the second finds the blocks holding
// the top score without reading the list again. Sized by
// sync_remove_cand_score(), which every search calls before its first
// choice.
static std::vector<int> block_top;

// Branch-free, so that it costs the same whatever the cover looks like.
void reset_remove_cand() {
  const int *in_c = v_in_c, *score = dscore;
  int *list = remove_cand, *listed = remove_cand_score,
      *slot_of = index_in_remove_cand;
  int k = 0;
  for (int v = 1, n = v_num; v <= n; v++) {
    int in = in_c[v];
    list[k] = v;
    listed[k] = score[v];
    slot_of[v] = in ? k : 0;
    k += in;
  }
  remove_cand_size = k;
}

void sync_remove_cand_score() {
  size_t blocks = size_t(v_num) / block + 1;
  if (block_top.size() < blocks * block_lanes)
    block_top.resize(blocks * block_lanes);
  for (int i = 0; i < remove_cand_size; i++)
    remove_cand_score[i] = dscore[remove_cand[i]];
}

// Slot 0 is taken without the tabu test: a lone member, or a tabu vertex in
// slot 0 that nothing beats, is still chosen.
void update_best_cov_v() {
  best_cov_v = remove_cand[0];
  for (int i = 1; i < remove_cand_size; i++) {
    int v = remove_cand[i];
    if (v == tabu_remove) continue;
    if (dscore[v] > dscore[best_cov_v] ||
        (dscore[v] == dscore[best_cov_v] &&
         time_stamp[v] < time_stamp[best_cov_v]))
      best_cov_v = v;
  }
}

// The rule of update_best_cov_v() is the lexicographic maximum of (score,
// -time stamp) over slot 0 and the non-tabu slots from 1, the earliest
// slot on a full tie. So: the largest score first, over the contiguous
// score list (vectorised), then, among the few slots that hold it, the
// oldest stamp.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define VCOVER_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VCOVER_CLONES
#endif

// The slot of the lexicographic maximum of (score, -stamp) over every slot
// but `skip`, the earliest on a full tie. The skipped slot reads as the
// lowest score while the maxima are taken.
VCOVER_CLONES static int oldest_top_slot(int *score, int size, int skip) {
  const int *list = remove_cand;
  const int64_t *stamp = time_stamp;
  int *tops = block_top.data();
  int saved = 0;
  if (skip >= 0) {
    saved = score[skip];
    score[skip] = INT32_MIN;
  }
  const int blocks = size / block;
  lanes all = lanes{} + INT32_MIN, m, x;
  for (int b = 0; b < blocks; b++) {
    const int *p = score + b * block;
    memcpy(&m, p, sizeof m);
    for (int k = block_lanes; k < block; k += block_lanes) {
      memcpy(&x, p + k, sizeof x);
      m = m > x ? m : x;
    }
    memcpy(tops + b * block_lanes, &m, sizeof m);
    all = all > m ? all : m;
  }
  int top = score[0];
  for (int k = 0; k < block_lanes; k++)
    top = all[k] > top ? all[k] : top;
  for (int i = blocks * block; i < size; i++)
    top = score[i] > top ? score[i] : top;
  if (skip >= 0) score[skip] = saved;

  int best = -1;
  int64_t best_stamp = 0;
  // Without branches: whether a slot holds the top score is a coin toss
  // inside the blocks that hold it at all.
  auto consider = [&](int i) {
    int64_t t = stamp[list[i]];
    bool take = (score[i] == top) & (i != skip) & ((best < 0) | (t < best_stamp));
    best = take ? i : best;
    best_stamp = take ? t : best_stamp;
  };
  for (int b = 0; b < blocks; b++) {
    memcpy(&m, tops + b * block_lanes, sizeof m);
    words hit = words(m == top);
    if ((hit[0] | hit[1] | hit[2] | hit[3]) == 0) continue;
    for (int k = b * block; k < (b + 1) * block; k += block_lanes) {
      memcpy(&x, score + k, sizeof x);
      words sub = words(x == top);
      if ((sub[0] | sub[1] | sub[2] | sub[3]) == 0) continue;
      for (int i = k; i < k + block_lanes; i++) consider(i);
    }
  }
  for (int i = blocks * block; i < size; i++) consider(i);
  return best;
}

void choose_removal() {
  int size = remove_cand_size;
  if (size <= 1) {
    best_cov_v = remove_cand[0];
    return;
  }
  int skip = -1;  // the tabu vertex's slot, when it is 1 or later
  if (tabu_remove >= 1 && tabu_remove <= v_num) {
    int k = index_in_remove_cand[tabu_remove];
    if (k >= 1 && k < size && remove_cand[k] == tabu_remove) skip = k;
  }
  best_cov_v = remove_cand[oldest_top_slot(remove_cand_score, size, skip)];
}

void update_best_sol() {
  memcpy(best_v_in_c + 1, v_in_c + 1, sizeof(int) * size_t(v_num));
  best_c_size = c_size;
  double ticks = double(cpu_ticks_since_start());
  best_comp_time =
      round(ticks / double(sysconf(_SC_CLK_TCK)) * 100.0) / 100.0;
  best_step = step;
}
