#include "vcsolve/solve.h"

#include <sys/times.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "cover/cover_state.h"
#include "cover/report_stream.h"
#include "driver/poll_pace.h"
#include "driver/run.h"
#include "graph/instance.h"
#include "large/first_cover.h"
#include "large/large_search.h"
#include "search/local_search.h"
#include "vcsolve/clock.h"
#include "vcsolve/stop.h"

namespace {

// What one search keeps besides the engine's state.
struct Run {
  const SearchWatch *watch = nullptr;
  double cpu_limit = 0;
  double start_wall = 0, start_cpu = 0;
  double best_wall = 0, best_cpu = 0;
  int last_reported = 0;
  bool time_up = false;
  PollPace pace;
  double poll_cpu = 0;  // the search's CPU seconds at the last poll
} run;

// Polls this far apart: a stop takes effect this soon, and the poll's
// own cost (it refreshes every member's score, O(n)) stays a few percent
// of the step time on a million-vertex graph.
constexpr double poll_interval = 0.02;

void on_poll(int64_t) {
  run.pace.pace(monotonic_seconds(), poll_interval);
  if (const int raised = search_target_raised; raised > optimal_size) {
    // Below the bound is no cover: one of its size ends the search.
    optimal_size = raised;
    if (best_c_size <= optimal_size) search_stop_requested = 1;
  }
  run.poll_cpu = thread_cpu_seconds() - run.start_cpu;
  if (run.poll_cpu >= run.cpu_limit) {
    run.time_up = true;
    search_stop_requested = 1;
  }
  if (run.watch && run.watch->on_poll) run.watch->on_poll();
}

// The search records the greedy cover once more at its first step; the
// watch hears of improvements only.
void on_record() {
  // Records can follow one another without a step (and so without a
  // poll), each costing O(n): the limit is checked here too.
  if (thread_cpu_seconds() - run.start_cpu >= run.cpu_limit) {
    run.time_up = true;
    search_stop_requested = 1;
  }
  if (best_c_size >= run.last_reported) return;
  run.last_reported = best_c_size;
  run.best_wall = monotonic_seconds() - run.start_wall;
  run.best_cpu = thread_cpu_seconds() - run.start_cpu;
  if (run.watch && run.watch->on_record) run.watch->on_record();
}

// The first cover of the large search is cut short by a stop, so that a
// limit holds there too: on a huge graph it takes seconds.
bool first_cover_should_stop() {
  if (thread_cpu_seconds() - run.start_cpu >= run.cpu_limit) {
    run.time_up = true;
    search_stop_requested = 1;
  }
  return search_stop_requested != 0;
}

void take_start_clocks() {
  run.start_wall = run.pace.last_wall = monotonic_seconds();
  run.start_cpu = thread_cpu_seconds();
}

}  // namespace

SearchKind search_kind = SearchKind::automatic;
const std::vector<char> *search_start = nullptr;
std::atomic<int> search_target_raised{0};

double seconds_since_start() { return monotonic_seconds() - run.start_wall; }
int64_t current_step() { return step; }
int current_best_size() { return best_c_size; }
int64_t current_best_step() { return best_step; }
double current_best_cpu() { return run.best_cpu; }
double current_cpu() { return run.poll_cpu; }

bool install_graph(const EdgeGraph &g, std::string &why) {
  if (build_instance_from_edges(g.n, g.m(), g.edges.data()) != 1) {
    why = instance_fault().reason;
    return false;
  }
  return true;
}

SearchResult run_search(int target, double seconds, int seed,
                        const SearchWatch &watch) {
  run = Run{};
  run.watch = &watch;
  run.cpu_limit = seconds;
  // A search before this one in the process (the exact stage's short
  // search) left its time-up in the flag, its steps in the counter, its
  // tabu vertex and its weighting's average: this one starts from the
  // engine's state at process start, so that its moves are vcover's for
  // the seed wherever the one before stopped. A stop that was asked for
  // stays.
  const bool stop_asked = stop_cause() != StopCause::none;
  reset_search_state();
  if (stop_asked) search_stop_requested = 1;
  search_on_poll = on_poll;
  search_on_record = on_record;
  // The first poll after the first step, whose rate sets the interval
  // from then on: on a large graph the first steps can be slow.
  try_step = 1;

  // vcover's run, so one seed gives vcover's result; the greedy
  // construction's two lines stay off standard output, which belongs to
  // vcsolve's report. The time limit is kept here, to the microsecond,
  // not by the engine's whole-second clock. The large search's first
  // cover is built after the same settings; when the classic search is
  // kept after all, its run starts afresh, clocks included.
  report_stream = nullptr;
  RunSettings settings;
  settings.target = target;
  settings.seconds = INT_MAX;
  settings.seed = seed;
  settings.before_greedy = take_start_clocks;
  prepare_run(settings);
  take_start_clocks();
  first_cover_stop = first_cover_should_stop;
  const bool start_fits =
      search_start && search_start->size() == size_t(v_num) + 1;
  const bool large = prepare_large_search(
      search_kind, start_fits ? search_start->data() : nullptr);
  first_cover_stop = nullptr;
  if (!large) start_run(settings);
  SearchResult r;
  r.seed = seed;
  r.large = large;
  r.initial_size = c_size;
  run.best_wall = monotonic_seconds() - run.start_wall;
  run.best_cpu = thread_cpu_seconds() - run.start_cpu;
  run.last_reported = c_size;
  if (watch.on_record) watch.on_record();
  if (const int raised = search_target_raised; raised > optimal_size)
    optimal_size = raised;
  bool searched = c_size + uncov_stack_fill_pointer > optimal_size;
  if (searched && !search_stop_requested) {
    if (large)
      large_LS(uint64_t(uint32_t(seed)));
    else
      finish_run();
  }

  r.size = best_c_size;
  r.step = best_step;
  r.steps = searched ? step : 0;
  r.cpu_time = run.best_cpu;
  r.wall_time = run.best_wall;
  r.total_cpu = thread_cpu_seconds() - run.start_cpu;
  if (!searched || (optimal_size > 0 && best_c_size <= optimal_size))
    r.stop = StopReason::target;
  else if (run.time_up || stop_cause() == StopCause::wall_limit)
    r.stop = StopReason::time;
  else if (search_stop_requested)
    r.stop = StopReason::interrupted;
  else
    r.stop = StopReason::target;  // the search ends on its own only there
  r.in_cover.assign(size_t(v_num) + 1, 0);
  for (int v = 1; v <= v_num; v++) r.in_cover[v] = best_v_in_c[v] == 1;

  search_on_poll = nullptr;
  search_on_record = nullptr;
  run.watch = nullptr;
  return r;
}
