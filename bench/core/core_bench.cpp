// Measurements of the engine core. run.py builds this file of the working
// tree, and the same file of the baseline commit against that commit's
// engine, and prints every figure of the two as a ratio in the same run;
// the modes and their output below are what the two must share.
//
//   core_bench load FILE REPS            seconds to read and build the store
//   core_bench steps FILE STEPS SEED     a fixed number of search steps
//   core_bench target FILE TARGET SEED   CPU time to a cover of TARGET
//   core_bench mem FILE STEPS            peak resident size after a short run
//   core_bench gbench FILE STEPS [google benchmark flags]
//   core_bench phases FILE               vcover's run to its first report,
//                                        phase by phase (wall and CPU)
//
// Every mode prints one JSON object on stdout. The search modes also print
// a fingerprint of the end state (best size and step, weight sum, mean
// weight) so that run.py can tell that both engines made the same moves.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/times.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "cover/cover_state.h"
#include "cover/report_stream.h"
#include "driver/report.h"
#include "driver/run.h"
#include "graph/instance.h"
#include "search/local_search.h"

namespace {

double seconds_of(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double cpu_seconds() { return seconds_of(CLOCK_PROCESS_CPUTIME_ID); }

// The calling thread's CPU time: unlike the wall clock, not lengthened by
// other jobs that take the core, only by what they do to the caches.
double thread_cpu_seconds() { return seconds_of(CLOCK_THREAD_CPUTIME_ID); }

double wall_seconds() { return seconds_of(CLOCK_MONOTONIC); }

// VmHWM, the peak of this process image: getrusage's ru_maxrss would carry
// over the peak of the process that started the benchmark, across exec.
int64_t peak_rss_bytes() {
  FILE *status = fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  long long kb = 0;
  while (fgets(line, sizeof line, status))
    if (sscanf(line, "VmHWM: %lld kB", &kb) == 1) break;
  fclose(status);
  return int64_t(kb) * 1024;
}

void load_or_die(const char *path) {
  if (build_instance(path) != 1) {
    fprintf(stderr, "core_bench: %s: line %lld: %s\n", path,
            (long long)instance_fault().line, instance_fault().reason.c_str());
    exit(2);
  }
}

// The driver's start of a run, the report dropped, the search state as at
// process start.
void start_search(int seed, int target) {
  reset_search_state();
  report_stream = nullptr;
  RunSettings settings;
  settings.target = target;
  settings.seed = seed;
  settings.seconds = 1 << 30;
  start_run(settings);
}

int64_t stop_after;
void stop_at_step(int64_t) {
  if (step >= stop_after) search_stop_requested = 1;
}

// Runs the search to step `steps` (a multiple of try_step) or to target.
void run_steps(int64_t steps) {
  stop_after = steps;
  search_on_poll = stop_at_step;
  finish_run();
  search_on_poll = nullptr;
}

void print_fingerprint() {
  int64_t weight_sum = 0;
  for (int e = 0; e < e_num; e++) weight_sum += edge_weight[e];
  printf("\"best_size\": %d, \"best_step\": %" PRId64 ", \"end_step\": %" PRId64
         ", \"ave_weight\": %d, \"weight_sum\": %" PRId64,
         best_c_size, best_step, step, ave_weight, weight_sum);
}

int mode_load(const char *path, int reps) {
  double best = 1e30;
  int n = 0;
  int64_t m = 0;
  for (int r = 0; r < reps; r++) {
    double t0 = wall_seconds();
    load_or_die(path);
    double t = wall_seconds() - t0;
    if (t < best) best = t;
    n = v_num;
    m = e_num;
    free_memory();
  }
  printf("{\"seconds\": %.6f, \"n\": %d, \"m\": %" PRId64 "}\n", best, n, m);
  return 0;
}

int mode_steps(const char *path, int64_t steps, int seed) {
  load_or_die(path);
  start_search(seed, 0);
  double t0 = cpu_seconds();
  run_steps(steps);
  double t = cpu_seconds() - t0;
  printf("{\"seconds\": %.6f, \"steps\": %" PRId64 ", ", t, step);
  print_fingerprint();
  printf("}\n");
  free_memory();
  return 0;
}

int mode_target(const char *path, int target, int seed) {
  load_or_die(path);
  start_search(seed, target);
  double t0 = cpu_seconds();
  // A cap keeps a lost run from going on for ever; 2^40 steps is hours.
  run_steps(int64_t(1) << 40);
  double t = cpu_seconds() - t0;
  printf("{\"seconds\": %.6f, \"reached\": %s, ", t,
         best_c_size <= target ? "true" : "false");
  print_fingerprint();
  printf("}\n");
  free_memory();
  return 0;
}

int mode_mem(const char *path, int64_t steps) {
  int64_t before = peak_rss_bytes();
  load_or_die(path);
  start_search(1, 0);
  run_steps(steps);
  printf("{\"peak_rss\": %" PRId64 ", \"rss_before_load\": %" PRId64
         ", \"n\": %d, \"m\": %d}\n",
         peak_rss_bytes(), before, v_num, e_num);
  free_memory();
  return 0;
}

// Google Benchmark: the step rate, each iteration a fresh search from the
// greedy cover; the greedy construction is not timed.
int mode_gbench(const char *path, int64_t steps, int argc, char **argv) {
  load_or_die(path);
  benchmark::RegisterBenchmark("steps", [steps](benchmark::State &state) {
    for (auto _ : state) {
      state.PauseTiming();
      start_search(1, 0);
      state.ResumeTiming();
      run_steps(steps);
    }
    state.counters["steps_per_s"] = benchmark::Counter(
        double(steps), benchmark::Counter::kIsIterationInvariantRate);
  })->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
  benchmark::RegisterBenchmark("greedy", [](benchmark::State &state) {
    for (auto _ : state) start_search(1, 0);
  })->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  free_memory();
  return 0;
}

// The wall clock when the second report line ("c initial solution time")
// reached the report stream: vcover's first report, which init_sol()
// writes before the work it leaves until after the report (the members'
// scores, the weights, the member list).
double report_wall = 0, report_thread_cpu = 0, report_system = 0;

// The system CPU time of every thread of the process so far: on this
// machine's virtual machine mostly the first touch of fresh pages, which
// costs several times more on memory the host has taken back.
double system_seconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
}

ssize_t note_report(void *, const char *text, size_t length) {
  if (std::string_view(text, length).find("initial solution time") !=
      std::string_view::npos) {
    report_wall = wall_seconds();
    report_thread_cpu = thread_cpu_seconds();
    report_system = system_seconds();
  }
  return ssize_t(length);
}

// vcover's course up to its report with a target no cover reaches below
// (so no search), each phase timed by the wall clock and by the process's
// CPU clock, which counts every thread: the reader's CPU over its wall
// time says how much of the machine its threads take. "greedy" ends at
// the report, "after_report" is the rest of init_sol(), whose CPU time
// (every thread) is "init_sol_cpu"; "greedy_thread_cpu" is the CPU time of
// the construction's own thread up to the report; "read_system" and
// "greedy_system" the system CPU time (every thread) of the read and of
// the greedy phase up to the report.
int mode_phases(const char *path) {
  // As vcover reads.
  incidence_lists_later = true;
  double w0 = wall_seconds(), c0 = cpu_seconds(), s0 = system_seconds();
  load_or_die(path);
  double w1 = wall_seconds(), c1 = cpu_seconds(), t1 = thread_cpu_seconds(),
         s1 = system_seconds();
  cookie_io_functions_t io = {nullptr, note_report, nullptr, nullptr};
  FILE *report = fopencookie(nullptr, "w", io);
  report_stream = report;
  RunSettings settings;
  settings.target = INT32_MAX;
  settings.seed = 1;
  start_run(settings);
  double w2 = wall_seconds(), c2 = cpu_seconds();
  report_stream = nullptr;
  if (report) fclose(report);
  // Without a stream the report's time is unknown: the end of init_sol().
  if (report_wall == 0) {
    report_wall = w2;
    report_thread_cpu = thread_cpu_seconds();
    report_system = system_seconds();
  }
  finish_run();
  int checked = check_solution();
  double w3 = wall_seconds();
  int size = best_c_size;
  free_memory();
  double w4 = wall_seconds();
  printf("{\"read_wall\": %.4f, \"read_cpu\": %.4f, \"read_system\": %.4f, "
         "\"greedy_system\": %.4f, \"greedy_wall\": %.4f, "
         "\"greedy_thread_cpu\": %.4f, \"init_sol_cpu\": %.4f, "
         "\"first_report\": %.4f, "
         "\"after_report\": %.4f, \"check_wall\": %.4f, "
         "\"free_wall\": %.4f, \"cover\": %d, \"verified\": %s}\n",
         w1 - w0, c1 - c0, s1 - s0, report_system - s1, report_wall - w1, report_thread_cpu - t1, c2 - c1,
         report_wall - w0,
         w2 - report_wall, w3 - w2, w4 - w3, size,
         checked == 1 ? "true" : "false");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 4 && !strcmp(argv[1], "load"))
    return mode_load(argv[2], atoi(argv[3]));
  if (argc >= 5 && !strcmp(argv[1], "steps"))
    return mode_steps(argv[2], atoll(argv[3]), atoi(argv[4]));
  if (argc >= 5 && !strcmp(argv[1], "target"))
    return mode_target(argv[2], atoi(argv[3]), atoi(argv[4]));
  if (argc >= 4 && !strcmp(argv[1], "mem"))
    return mode_mem(argv[2], atoll(argv[3]));
  if (argc >= 3 && !strcmp(argv[1], "phases")) return mode_phases(argv[2]);
  if (argc >= 4 && !strcmp(argv[1], "gbench")) {
    // Google Benchmark sees the program name and the flags after STEPS.
    int64_t steps = atoll(argv[3]);
    argv[3] = argv[0];
    return mode_gbench(argv[2], steps, argc - 3, argv + 3);
  }
  fprintf(stderr,
          "usage: core_bench load FILE REPS | steps FILE STEPS SEED |\n"
          "       target FILE TARGET SEED | mem FILE STEPS |\n"
          "       gbench FILE STEPS [benchmark flags] | phases FILE\n");
  return 1;
}
