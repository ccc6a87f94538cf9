#include "vcsolve/solve.h"

#include <signal.h>
#include <sys/times.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cover/cover_state.h"
#include "cover/report_stream.h"
#include "driver/run.h"
#include "graph/instance.h"
#include "search/local_search.h"

namespace {

const SearchWatch *active_watch = nullptr;
double start_wall = 0;
double best_wall = 0;
int last_reported = 0;

void on_poll(int64_t) {
  if (active_watch && active_watch->on_poll) active_watch->on_poll();
}

// The search records the greedy cover once more at its first step; the
// watch hears of improvements only.
void on_record() {
  if (best_c_size >= last_reported) return;
  last_reported = best_c_size;
  best_wall = monotonic_seconds() - start_wall;
  if (active_watch && active_watch->on_record) active_watch->on_record();
}

void request_stop(int) { search_stop_requested = 1; }

void take_start_wall() { start_wall = monotonic_seconds(); }

}  // namespace

double monotonic_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double seconds_since_start() { return monotonic_seconds() - start_wall; }
int64_t current_step() { return step; }
int current_best_size() { return best_c_size; }
int64_t current_best_step() { return best_step; }
double current_best_cpu() { return best_comp_time; }
bool stop_requested() { return search_stop_requested != 0; }

void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = request_stop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void restore_stop_signals() {
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
}

bool install_graph(const EdgeGraph &g, std::string &why) {
  if (build_instance_from_edges(g.n, g.m(), g.edges.data()) != 1) {
    why = instance_error();
    return false;
  }
  return true;
}

SearchResult run_search(int target, int seconds, int seed,
                        const SearchWatch &watch) {
  active_watch = &watch;
  search_on_poll = on_poll;
  search_on_record = on_record;

  // vcover's run, so one seed gives vcover's result; the greedy
  // construction's two lines stay off standard output, which belongs to
  // vcsolve's report.
  report_stream = nullptr;
  RunSettings settings;
  settings.target = target;
  settings.seconds = seconds;
  settings.seed = seed;
  settings.before_greedy = take_start_wall;
  start_run(settings);
  SearchResult r;
  r.seed = seed;
  r.initial_size = c_size;
  best_wall = monotonic_seconds() - start_wall;
  last_reported = c_size;
  if (watch.on_record) watch.on_record();
  finish_run();

  r.size = best_c_size;
  r.step = best_step;
  r.cpu_time = best_comp_time;
  r.wall_time = best_wall;
  r.total_cpu = double(cpu_ticks_since_start()) / double(sysconf(_SC_CLK_TCK));
  r.interrupted = search_stop_requested != 0;
  r.in_cover.assign(size_t(v_num) + 1, 0);
  for (int v = 1; v <= v_num; v++) r.in_cover[v] = best_v_in_c[v] == 1;

  search_on_poll = nullptr;
  search_on_record = nullptr;
  active_watch = nullptr;
  return r;
}
