#include "search/local_search.h"

#include <unistd.h>

#include <cassert>
#include <cstdlib>

#include "cover/cover_state.h"
#include "cover/debug_check.h"
#include "cover/removal_choice.h"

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
  if (search_on_poll) {
    store_member_scores();
    search_on_poll(ticks);
  }
  int64_t elapsed = ticks / int64_t(sysconf(_SC_CLK_TCK));
  bool up = double(elapsed) >= cutoff_time || search_stop_requested;
  if (up) store_member_scores();
  return up;
}

void reset_search_state() {
  step = 0;
  tabu_remove = 0;
  ave_weight = 1;
  delta_total_weight = 0;
  try_step = 100;
  search_stop_requested = 0;
  search_on_poll = nullptr;
  search_on_record = nullptr;
}

int choose_add_vertex(int e) {
  assert(e >= 0 && e < e_num);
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

// The lowest-numbered member with the largest score: what a scan from a
// floor of -100000000 picks, and, should every score lie below that floor,
// still the member with the largest score. The first pass, free of
// branches, is vectorised; the second stops at the first member that
// holds the top score (none when C is empty).
void update_target_size() {
  c_size--;
  const int *in_c = v_in_c, *score = dscore;
  const int n = v_num;
  int top = INT32_MIN;
  for (int v = 1; v <= n; v++) {
    // A mask rather than a condition, which the compiler would turn into
    // a branch around the read of the score.
    int member = -int(in_c[v] != 0);
    int s = (score[v] & member) | (INT32_MIN & ~member);
    top = s > top ? s : top;
  }
  int best = 0;
  for (int v = 1; v <= n; v++)
    if ((in_c[v] != 0) & (score[v] == top)) {
      best = v;
      break;
    }
  // C is never empty here (at_smallest_possible()), and every member has
  // a score above INT32_MIN.
  assert(best >= 1);
  remove(best);
  reset_remove_cand();
}

// The first step from `from` at which step % try_step is 0.
static int64_t next_poll(int64_t from) {
  int64_t rest = from % try_step;
  return rest == 0 ? from : from + (try_step - rest);
}

void cover_LS() {
  step = 1;
  // The search keeps the listed members' scores itself from here on.
  sync_member_scores();
  for (;;) {
    int64_t poll_at = next_poll(step);
    bool chosen = false;
    while (uncov_stack_fill_pointer != 0) {
      if (step == poll_at) {
        if (time_is_up()) return;
        poll_at = next_poll(step + 1);
        if (search_on_poll) chosen = false;
      }

      if (!chosen) choose_removal();
      int removed = best_cov_v;
      int slot = remove_listed(removed);

      int e = uncov_stack[rand() % uncov_stack_fill_pointer];
      int added = choose_add_vertex(e);
      add_listed(added, slot);

      time_stamp[removed] = time_stamp[added] = step;
      tabu_remove = added;
      // The weight update changes no member's score, so the next removal
      // can be chosen before it and that vertex's lists fetched while it
      // runs. A poll hook, a forgetting or a recorded cover make it
      // choose again.
      chosen = uncov_stack_fill_pointer != 0;
      if (chosen) {
        choose_removal();
        prefetch_lists(best_cov_v);
      }
      if (raise_uncovered_weights()) {
        sync_member_scores();
        chosen = false;
      }
      step++;
      VCOVER_EXPENSIVE_CHECK(debug_check_search_state(), "after an exchange");
    }
    store_member_scores();
    update_best_sol();
    VCOVER_EXPENSIVE_CHECK(debug_check_best_cover(), "after a record");
    if (search_on_record) search_on_record();
    // A front end's stop, heard between the shrinks that follow one
    // another without a step (each O(n)), as on a large greedy cover
    // with many redundant members. vcover sets no stop.
    if (search_stop_requested) return;
    if (c_size == optimal_size || at_smallest_possible()) return;
    update_target_size();
    VCOVER_EXPENSIVE_CHECK(debug_check_search_state(), "after a shrink");
  }
}
