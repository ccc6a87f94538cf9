// Many seeds at once: the engine keeps one state per process, so each
// seed's search runs in a process of its own, forked once the graph is
// installed (the children share its pages) and reporting back through a
// pipe.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vcsolve/progress.h"
#include "vcsolve/solve.h"

struct JobReport {
  enum class Status { finished, stopped, died };
  int seed = 0;
  Status status = Status::finished;
  std::string death;  // how a child that died ended, e.g. "killed by signal 9"
  bool has_result = false;
  SearchResult result;
};

struct JobsOutcome {
  std::vector<JobReport> jobs;  // in seed order
  int best = -1;                // index of the best result; -1 if none
  bool interrupted = false;     // SIGINT or SIGTERM reached this process
};

const char *status_name(JobReport::Status status);

using TraceRow = std::function<void(double cpu, int64_t step, int size,
                                    int seed)>;

// Runs count searches with seeds first_seed.. on the installed graph. When
// one records a cover of the target size, or this process is asked to
// stop, every other search is stopped and reports its best so far. Every
// child is waited for before this returns.
JobsOutcome run_jobs(int count, int target, int seconds, int first_seed,
                     Progress &progress, const TraceRow &trace);
