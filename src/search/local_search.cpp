#include "search/local_search.h"

#include <unistd.h>

#include <cstdlib>

#include "cover/cover_state.h"

int optimal_size;
int cutoff_time;
int start_time;
int try_step = 100;

volatile sig_atomic_t search_stop_requested = 0;
void (*search_on_poll)(int64_t ticks) = nullptr;
void (*search_on_record)() = nullptr;

static bool time_is_up() {
  times(&finish);
  int64_t ticks = int64_t(finish.tms_utime) + int64_t(finish.tms_stime) -
                  int64_t(start_time);
  if (search_on_poll) search_on_poll(ticks);
  int64_t elapsed = ticks / int64_t(sysconf(_SC_CLK_TCK));
  return double(elapsed) >= cutoff_time || search_stop_requested;
}

int choose_add_vertex(int e) {
  int a = edge[e].end1, b = edge[e].end2;
  if (conf_change[a] == 0) return b;
  if (conf_change[b] == 0) return a;
  if (dscore[a] > dscore[b]) return a;
  if (dscore[a] == dscore[b] && time_stamp[a] < time_stamp[b]) return a;
  return b;
}

// No smaller cover can exist: C is empty, or one vertex with an edge left.
static bool at_smallest_possible() {
  return c_size == 0 || (c_size == 1 && e_num > 0);
}

void update_target_size() {
  c_size--;
  int best = 0, best_score = -100000000;
  for (int v = 1; v <= v_num; v++)
    if (v_in_c[v] && dscore[v] > best_score) {
      best = v;
      best_score = dscore[v];
    }
  // Scores this low need weights the forgetting keeps far away; should
  // they come, the largest score still decides.
  if (best == 0)
    for (int v = 1; v <= v_num; v++)
      if (v_in_c[v] && (best == 0 || dscore[v] > dscore[best])) best = v;
  remove(best);
  reset_remove_cand();
}

void cover_LS() {
  step = 1;
  for (;;) {
    while (uncov_stack_fill_pointer != 0) {
      if (step % try_step == 0 && time_is_up()) return;

      update_best_cov_v();
      int removed = best_cov_v;
      remove(removed);

      int e = uncov_stack[rand() % uncov_stack_fill_pointer];
      int added = choose_add_vertex(e);
      add(added);

      int slot = index_in_remove_cand[removed];
      index_in_remove_cand[removed] = 0;
      remove_cand[slot] = added;
      index_in_remove_cand[added] = slot;

      time_stamp[removed] = time_stamp[added] = step;
      tabu_remove = added;
      update_edge_weight();
      step++;
    }
    update_best_sol();
    if (search_on_record) search_on_record();
    if (c_size == optimal_size || at_smallest_possible()) return;
    update_target_size();
  }
}
