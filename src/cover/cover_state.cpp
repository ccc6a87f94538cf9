#include "cover/cover_state.h"

#include "cover/removal_choice.h"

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

// The weight update reads the ends of every uncovered edge at the end of
// the step; asking for them now hides a miss of the edge list on large
// graphs (frb100-40: 11% more steps per second).
static inline void uncover(int e) {
  assert(e >= 0 && e < e_num && uncov_stack_fill_pointer < e_num);
  __builtin_prefetch(edge + e);
  index_in_uncov_stack[e] = uncov_stack_fill_pointer;
  uncov_stack[uncov_stack_fill_pointer++] = e;
}

// Swap-with-last: which edge lands in which slot decides the random draws
// of the search, so this order is part of its course.
static inline void cover_edge(int e) {
  assert(e >= 0 && e < e_num && uncov_stack_fill_pointer > 0 &&
         uncov_stack[index_in_uncov_stack[e]] == e);
  int last = uncov_stack[--uncov_stack_fill_pointer];
  int slot = index_in_uncov_stack[e];
  uncov_stack[slot] = last;
  index_in_uncov_stack[last] = slot;
}

// The weights of a vertex's incidences are scattered over edge_weight.
// Once it outgrows what the caches keep close (measured: a prefetch costs
// about a tenth of the step rate on a 2 MB weight array and gains as much
// from 7 MB on), the moves ask for the weight this many incidences ahead,
// reading into the next list, or the padding after the last one, at the
// end of a list.
constexpr int weight_lookahead = 16;
static_assert(weight_lookahead <= list_padding);
constexpr int64_t prefetch_from_edges = int64_t(6) << 18;  // 6 MB of weights

// The pass over v's incidences that a move makes, once v has joined C
// (joining) or left it. Edge by edge: a neighbour in C gains (when v
// leaves) or loses what the edge weighs, through member_score; one
// outside C is the other way round in dscore and marked changed, and the
// edge is covered or uncovered. is_member and member_score say where a
// member's score is kept; rise sees a member's score after it grew.
template <bool joining, bool prefetch, typename IsMember, typename MemberScore,
          typename Rise>
static inline void move_incidences_at(int v, IsMember is_member,
                                      MemberScore member_score, Rise rise) {
  int *score = dscore, *weight = edge_weight;
  const int *adj = v_adj[v], *edges = v_edges[v];
  // Most neighbours of a moving vertex are members.
#pragma GCC unroll 2
  for (int i = 0, degree = v_edge_count[v]; i < degree; i++) {
    if (prefetch) __builtin_prefetch(weight + edges[i + weight_lookahead]);
    int n = adj[i], e = edges[i], w = weight[e];
    if (__builtin_expect(is_member(n), 1)) {
      int &mine = member_score(n);
      mine += joining ? w : -w;
      if (joining) rise(n, mine);
    } else {
      score[n] += joining ? -w : w;
      conf_change[n] = 1;
      if (joining) cover_edge(e);
      else uncover(e);
    }
  }
}

template <bool joining, typename IsMember, typename MemberScore, typename Rise>
static inline void move_incidences(int v, IsMember is_member,
                                   MemberScore member_score, Rise rise) {
  if (e_num >= prefetch_from_edges)
    move_incidences_at<joining, true>(v, is_member, member_score, rise);
  else
    move_incidences_at<joining, false>(v, is_member, member_score, rise);
}

// The public moves keep dscore exact for every vertex.
template <bool joining> static inline void move(int v) {
  assert(v >= 1 && v <= v_num && v_in_c[v] == (joining ? 0 : 1));
  int *in_c = v_in_c, *score = dscore;
  in_c[v] = joining ? 1 : 0;
  score[v] = -score[v];
  if (!joining) conf_change[v] = 0;
  move_incidences<joining>(
      v, [in_c](int n) { return in_c[n] != 0; },
      [score](int n) -> int & { return score[n]; }, [](int, int) {});
}

// A move reads both lists from the start; fetched ahead, their lines
// arrive together instead of one miss at a time.
void prefetch_lists(int v) {
  const char *a = reinterpret_cast<const char *>(v_adj[v]),
             *b = reinterpret_cast<const char *>(v_edges[v]);
  int bytes = v_edge_count[v] * int(sizeof(int));
  for (int o = 0; o < bytes; o += 64) {
    __builtin_prefetch(a + o);
    __builtin_prefetch(b + o);
  }
}

void add(int v) { move<true>(v); }
void remove(int v) { move<false>(v); }

// The search's moves. Most neighbours of a moving vertex are members (a
// near-optimal cover holds most vertices), and for a member only its
// entry in member_score changes: its dscore is left behind until
// store_member_scores(). member_score also says who is a member (a
// non-member's entry is no_member), so a member neighbour costs one read
// and one write of one vertex array. The moving vertex's own entry is set
// before its loop.

// A vertex's member_score entry: a mask, not a condition, which the
// compiler turns into a branch around the read of the score.
static inline int member_entry(int in_c, int score) {
  int member = -int(in_c != 0);
  return (score & member) | (no_member & ~member);
}

template <bool joining> static inline void move_listed(int v) {
  int *mine = member_score;
  const int floor = near_floor;
  auto is_member = [mine](int n) { return mine[n] != no_member; };
  auto score_of = [mine](int n) -> int & { return mine[n]; };
  if (joining && floor != INT32_MAX)
    move_incidences<joining>(v, is_member, score_of, [floor](int n, int score) {
      if (__builtin_expect(score >= floor, 0)) list_near_top(n);
    });
  else
    move_incidences<joining>(v, is_member, score_of, [](int, int) {});
}

int remove_listed(int v) {
  assert(v >= 1 && v <= v_num && v_in_c[v] == 1);
  int slot = index_in_remove_cand[v];
  v_in_c[v] = 0;
  dscore[v] = -member_score[v];
  member_score[v] = no_member;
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
  member_score[v] = dscore[v];
  if (dscore[v] >= near_floor) list_near_top(v);
  remove_cand[slot] = v;
  index_in_remove_cand[v] = slot;
  move_listed<true>(v);
}

void store_member_scores() {
  const int *__restrict mine = member_score;
  int *__restrict score = dscore;
  for (int v = 1, n = v_num; v <= n; v++) {
    int member = -int(mine[v] != no_member);
    score[v] = (mine[v] & member) | (score[v] & ~member);
  }
}

// Free of branches, so that it costs the same whatever the cover looks
// like: masks, not conditions, which the compiler turns into branches
// around the reads and writes of one side.
void reset_remove_cand() {
  const int *__restrict in_c = v_in_c, *__restrict score = dscore;
  int *__restrict list = remove_cand, *__restrict slot_of = index_in_remove_cand,
      *__restrict mine = member_score;
  int k = 0;
  mine[0] = no_member;
  for (int v = 1, n = v_num; v <= n; v++) {
    int in = in_c[v] != 0, member = -in;
    list[k] = v;
    slot_of[v] = k & member;
    mine[v] = member_entry(in, score[v]);
    k += in;
  }
  remove_cand_size = k;
  clear_near_top();
}

void sync_member_scores() {
  member_score[0] = no_member;
  for (int v = 1; v <= v_num; v++)
    member_score[v] = member_entry(v_in_c[v], dscore[v]);
  reset_removal_choice();
}

void record_best_members() {
  memcpy(best_v_in_c + 1, v_in_c + 1, sizeof(int) * size_t(v_num));
}

void record_best_size_and_time() {
  best_c_size = c_size;
  double ticks = double(cpu_ticks_since_start());
  best_comp_time =
      round(ticks / double(sysconf(_SC_CLK_TCK)) * 100.0) / 100.0;
  best_step = step;
}

void update_best_sol() {
  // Only a cover is recorded.
  assert(uncov_stack_fill_pointer == 0);
  record_best_members();
  record_best_size_and_time();
}
