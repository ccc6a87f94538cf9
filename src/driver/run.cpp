#include "driver/run.h"

#include <sys/times.h>

#include <cstdlib>

#include "cover/cover_state.h"
#include "cover/greedy.h"
#include "search/local_search.h"

void prepare_run(const RunSettings &settings) {
  optimal_size = settings.target;
  cutoff_time = settings.seconds;
  threshold = static_cast<int>(v_num * 0.5);
  srand(settings.seed);
  times(&start);
  start_time = static_cast<int>(start.tms_utime + start.tms_stime);
}

void start_run(const RunSettings &settings) {
  prepare_run(settings);
  if (settings.before_greedy) settings.before_greedy();
  init_sol();
}

void finish_run() {
  // After the greedy construction no edge is uncovered, so the search runs
  // exactly when the greedy cover is larger than the target.
  // The search is the first to read the incidences, which vcover's read
  // may have left until now (after the first report).
  if (c_size + uncov_stack_fill_pointer > optimal_size) {
    fill_incidences();
    cover_LS();
  }
}

void run_engine(const RunSettings &settings) {
  start_run(settings);
  finish_run();
}
