// The run of the engine once an instance is loaded: the settings, the
// generator's seed, the start snapshot, the greedy cover and the search.
// vcover's main() runs it, and so does every other caller that wants
// vcover's course (vcsolve, the tests, the benchmark, the fuzz target), so
// that one seed gives one course everywhere.
#pragma once

struct RunSettings {
  int target = 0;   // optimal_size
  int seed = 0;     // handed to srand
  int seconds = 0;  // cutoff_time: CPU seconds after the start snapshot
  // Called once the settings are in place and the start snapshot is
  // taken, right before the greedy construction: where a caller lowers
  // threshold or try_step, or starts a clock of its own. vcover sets none.
  void (*before_greedy)() = nullptr;
};

// optimal_size, cutoff_time and threshold (v_num * 0.5, truncated), the
// seed, the start snapshot (start, start_time): the state before the
// greedy construction. Tests that build a cover by hand start here.
void prepare_run(const RunSettings &settings);

// prepare_run(), the before_greedy hook, then init_sol(), which prints its
// two lines to report_stream.
void start_run(const RunSettings &settings);

// The search, when the greedy cover is larger than the target.
void finish_run();

// start_run() then finish_run(): everything vcover does between reading
// its arguments and verifying the best cover.
void run_engine(const RunSettings &settings);
