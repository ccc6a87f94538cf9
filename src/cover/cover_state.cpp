#include "cover/cover_state.h"

#include <unistd.h>

#include <cassert>
#include <cmath>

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

void add(int v) {
  assert(v >= 1 && v <= v_num && v_in_c[v] == 0);
  v_in_c[v] = 1;
  dscore[v] = -dscore[v];
  const int *adj = v_adj[v], *edges = v_edges[v];
  for (int i = 0, degree = v_edge_count[v]; i < degree; i++) {
    int n = adj[i], e = edges[i];
    if (v_in_c[n]) {
      dscore[n] += edge_weight[e];
    } else {
      dscore[n] -= edge_weight[e];
      conf_change[n] = 1;
      cover_edge(e);
    }
  }
}

void remove(int v) {
  assert(v >= 1 && v <= v_num && v_in_c[v] == 1);
  v_in_c[v] = 0;
  dscore[v] = -dscore[v];
  conf_change[v] = 0;
  const int *adj = v_adj[v], *edges = v_edges[v];
  for (int i = 0, degree = v_edge_count[v]; i < degree; i++) {
    int n = adj[i], e = edges[i];
    if (v_in_c[n]) {
      dscore[n] -= edge_weight[e];
    } else {
      dscore[n] += edge_weight[e];
      conf_change[n] = 1;
      uncover(e);
    }
  }
}

void reset_remove_cand() {
  int k = 0;
  for (int v = 1; v <= v_num; v++) {
    if (v_in_c[v] == 1) {
      remove_cand[k] = v;
      index_in_remove_cand[v] = k++;
    } else {
      index_in_remove_cand[v] = 0;
    }
  }
  remove_cand_size = k;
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

void update_best_sol() {
  for (int v = 1; v <= v_num; v++) best_v_in_c[v] = v_in_c[v];
  best_c_size = c_size;
  double ticks = double(cpu_ticks_since_start());
  best_comp_time =
      round(ticks / double(sysconf(_SC_CLK_TCK)) * 100.0) / 100.0;
  best_step = step;
}
