#include "large/large_search.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "cover/cover_state.h"
#include "graph/instance.h"
#include "large/first_cover.h"
#include "large/regions.h"
#include "search/local_search.h"

int large_sample = 256;
int large_shrink_sample = 256;
int large_uncovered_limit = 100;
int64_t large_region_budget = 200000;
int64_t large_region_slices = 0, large_region_gain = 0;

namespace {

// splitmix64 to spread the seed, then xorshift64*: a draw costs a few
// instructions where rand() takes a lock.
struct Generator {
  uint64_t state;
  explicit Generator(uint64_t seed) {
    uint64_t z = seed + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    state = (z ^ (z >> 31)) | 1;
  }
  uint32_t next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return uint32_t((state * 0x2545f4914f6cdd1dull) >> 32);
  }
  // Uniform enough in [0, bound) for bounds far below 2^32.
  uint32_t below(uint32_t bound) {
    return uint32_t((uint64_t(next()) * bound) >> 32);
  }
};

// The vertices moved since the last record: the record is brought up to
// date by copying only their membership. Past `limit` entries a copy of
// every vertex is cheaper, and the log stops growing until then.
std::vector<int> moved;
size_t moved_limit = 0;
bool moved_overflow = false;

inline void log_move(int v) {
  if (moved.size() < moved_limit)
    moved.push_back(v);
  else
    moved_overflow = true;
}

void record_best() {
  if (moved_overflow) {
    memcpy(best_v_in_c + 1, v_in_c + 1, sizeof(int) * size_t(v_num));
  } else {
    for (int v : moved) best_v_in_c[v] = v_in_c[v];
  }
  moved.clear();
  moved_overflow = false;
  best_c_size = c_size;
  double ticks = double(cpu_ticks_since_start());
  best_comp_time = round(ticks / double(sysconf(_SC_CLK_TCK)) * 100.0) / 100.0;
  best_step = step;
}

// Members whose score rose to the level of the last choice, most recent
// first out: what an addition does to its neighbours (they share its
// edges now) is where the next good removal usually is, and a sample far
// away would miss it.
constexpr int pool_size = 32;
int pool[pool_size];
int pool_next = 0;
int last_top = 0;

inline void pool_neighbours(int v) {
  const int *adj = v_adj[v];
  const int *in_c = v_in_c, *score = dscore;
  const int level = last_top;
  for (int i = 0, degree = v_edge_count[v]; i < degree; i++) {
    int n = adj[i];
    if (in_c[n] && score[n] >= level) {
      pool[pool_next] = n;
      pool_next = (pool_next + 1) & (pool_size - 1);
    }
  }
}

// The best member among the vertices of a window of consecutive numbers
// at a random place, sized so that it holds about `members` members, and
// the pool: the window is read as three sequential streams (membership,
// score, stamp) where as many independent draws would each wait on three
// misses. The vertex just added (skip) is passed over unless it is all
// there is. A window without a member is doubled until it has one.
int sample_member(Generator &random, int members, int skip) {
  const int n = v_num;
  int64_t width = int64_t(members) * n / (c_size > 0 ? c_size : 1);
  if (width < members) width = members;
  if (width > n) width = n;
  for (;;) {
    const int from = 1 + int(random.below(uint32_t(n - width + 1)));
    const int to = from + int(width);
    const int *in_c = v_in_c, *score = dscore;
    const int64_t *stamp = time_stamp;
    int top = INT32_MIN;
    for (int v = from; v < to; v++) {
      int member = -int((in_c[v] != 0) & (v != skip));
      int key = (score[v] & member) | (INT32_MIN & ~member);
      top = key > top ? key : top;
    }
    int best = 0;
    for (int v = from; v < to; v++)
      if (in_c[v] && v != skip && score[v] == top &&
          (best == 0 || stamp[v] < stamp[best]))
        best = v;
    for (int i = 0; i < pool_size; i++) {
      int v = pool[i];
      if (v != 0 && in_c[v] && v != skip &&
          (best == 0 || score[v] > score[best] ||
           (score[v] == score[best] && stamp[v] < stamp[best])))
        best = v;
    }
    if (best != 0) {
      last_top = score[best];
      return best;
    }
    if (width == n) return skip;
    width = width * 2 > n ? n : width * 2;
  }
}

// Back to the recorded best cover, by undoing the logged moves (all of
// them: a vertex logged twice is back where it was after the first
// undo), or vertex by vertex when the log overflowed.
void return_to_best() {
  auto undo = [](int v) {
    if (v_in_c[v] == best_v_in_c[v]) return;
    if (v_in_c[v]) remove(v); else add(v);
  };
  if (moved_overflow) {
    for (int v = 1; v <= v_num; v++) undo(v);
  } else {
    for (size_t i = moved.size(); i-- > 0;) undo(moved[i]);
  }
  moved.clear();
  moved_overflow = false;
  c_size = best_c_size;
}

bool time_is_up() {
  times(&finish);
  int64_t ticks = int64_t(finish.tms_utime) + int64_t(finish.tms_stime) -
                  int64_t(start_time);
  if (search_on_poll) search_on_poll(ticks);
  int64_t elapsed = ticks / int64_t(sysconf(_SC_CLK_TCK));
  return double(elapsed) >= cutoff_time || search_stop_requested;
}

bool regions_stop() { return time_is_up(); }

// Slices of region improvement (large/regions.h) between runs of the
// exchange search, from the best cover (the walk goes back to it). Their
// share follows what each gains for its work: after a slice that gained
// more than twice what the search did per step since the last one, the
// search runs half as long before the next, otherwise twice as long, and
// the slices after a losing one are short probes. Deterministic (steps
// and counted work, not the clock), so a seed still makes one run. On
// the 10-million-edge geometric graph the regions win once the search's
// first rush is over (20 to 60 vertices a slice of about 0.17 s, where
// the search gains none to two in the same time); on the uniform and
// power-law graphs their balls are nearly all boundary and the probes
// (0.01 to 0.1 s, then twice as far apart each time) cost under 1% of a
// minute.
int64_t region_at = 0, region_interval = 0, region_max_interval = 0;
int region_mark = 0;  // the best cover's size after the last slice
bool region_won = false;

void region_slice() {
  const int search_gain = region_mark - best_c_size;
  const int64_t budget =
      region_won ? large_region_budget : large_region_budget / 16;
  const RegionOutcome r = improve_regions(budget, log_move, regions_stop);
  large_region_slices++;
  large_region_gain += r.gain;
  const int64_t work = r.work > 0 ? r.work : 1;
  region_won =
      int64_t(r.gain) * region_interval > 2 * int64_t(search_gain) * work;
  if (region_won)
    region_interval = std::max(large_region_budget / 16, region_interval / 2);
  else
    region_interval = std::min(region_max_interval, region_interval * 2);
  region_at = step + region_interval;
  region_mark = c_size;
}

}  // namespace

void large_init_sol(const char *start) {
  const int n = v_num;
  // Every edge is covered and weighs 1, so a member's score is minus the
  // number of its incidences to non-members, which the first cover
  // counts anyway, and a non-member's is 0.
  if (start) {
    for (int v = 1; v <= n; v++) v_in_c[v] = start[v] != 0;
    c_size = complete_first_cover(v_in_c, dscore);
  } else {
    c_size = linear_first_cover(v_in_c, dscore);
  }
  for (int v = 1; v <= n; v++) {
    dscore[v] = -dscore[v];
    conf_change[v] = 1;
    time_stamp[v] = 0;
  }
  for (int e = 0; e < e_num; e++) edge_weight[e] = 1;
  uncov_stack_fill_pointer = 0;
  // The search samples members by vertex number and keeps no list.
  remove_cand_size = 0;
  memcpy(best_v_in_c + 1, v_in_c + 1, sizeof(int) * size_t(n));
  best_c_size = c_size;
  best_step = 0;
  double ticks = double(cpu_ticks_since_start());
  best_comp_time = round(ticks / double(sysconf(_SC_CLK_TCK)) * 100.0) / 100.0;
  for (int &v : pool) v = 0;
  pool_next = 0;
  last_top = 0;
  moved.clear();
  moved_overflow = false;
  moved_limit = size_t(n) / 8 + 16;
  moved.reserve(moved_limit);
}

void large_LS(uint64_t seed) {
  Generator random(seed);
  step = 1;
  int64_t poll_at = try_step;
  regions_seed(seed);
  region_interval = std::max<int64_t>(v_num, large_region_budget);
  region_max_interval = 64 * region_interval;
  region_at = region_interval;
  region_mark = best_c_size;
  region_won = false;
  large_region_slices = large_region_gain = 0;
  for (;;) {
    while (uncov_stack_fill_pointer != 0) {
      if (step == poll_at) {
        if (time_is_up()) return;
        poll_at += try_step;
      }

      int removed = sample_member(random, large_sample, tabu_remove);
      remove(removed);
      int e = uncov_stack[random.below(uint32_t(uncov_stack_fill_pointer))];
      int added = choose_add_vertex(e);
      add(added);
      pool_neighbours(added);
      log_move(removed);
      log_move(added);

      time_stamp[removed] = time_stamp[added] = step;
      tabu_remove = added;
      raise_uncovered_weights();
      step++;
      if (uncov_stack_fill_pointer > large_uncovered_limit) {
        return_to_best();
        break;
      }
      if (step >= region_at) {
        return_to_best();
        region_slice();
        break;
      }
    }
    // Every cover reached is a new best (the first the first cover again,
    // at step 1), unless the walk went back to the best (and the regions
    // did not improve it).
    if (c_size < best_c_size || step == 1) record_best();
    if (search_on_record) search_on_record();
    if (c_size == optimal_size || c_size == 0 || (c_size == 1 && e_num > 0))
      return;
    // Shrink: the member whose removal uncovers least among those drawn.
    int v = sample_member(random, large_shrink_sample, 0);
    remove(v);
    log_move(v);
    c_size--;
  }
}
