// The portfolio: the members that try to solve the installed graph, each
// a method and a seed. One member runs in this process; several run side
// by side, each in a process of its own (the engine keeps one state per
// process), forked once the graph is installed (the children share its
// pages) and reporting back through a pipe. Either way the outcome is the
// same list of reports.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "vcsolve/progress.h"
#include "vcsolve/solve.h"

struct Member {
  enum class Method { search, exact };
  Method method = Method::search;
  int seed = 1;
};

struct JobReport {
  enum class Status { finished, stopped, died };
  int seed = 0;
  Status status = Status::finished;
  std::string death;  // how a child that died ended, e.g. "killed by signal 9"
  bool has_result = false;
  SearchResult result;
};

struct JobsOutcome {
  std::vector<JobReport> jobs;  // in the order of the members
  int best = -1;                // index of the best result; -1 if none
  bool interrupted = false;     // SIGINT or SIGTERM reached this process
  // From the exact stage (vcsolve/exact_stage.h), when it ran: no cover of
  // the installed graph is smaller than lower_bound; its figures for the
  // report, else null.
  int64_t lower_bound = 0;
  nlohmann::ordered_json exact;
  // The exact stage's cover where it is smaller than every search's: the
  // answer, with its own figures; `jobs` keeps each search's result.
  bool answered = false;
  SearchResult answer;
  // The best result is a cover of the graph the reduction was given, not
  // of the kernel (the graph's first cover, after a stop before any
  // search): not to be lifted; its sizes are less the reduction's offset,
  // which the report adds.
  bool of_given_graph = false;
};

const char *status_name(JobReport::Status status);

// The answer's result: the exact stage's, else the best search's (`best`
// must be set).
const SearchResult &answer_of(const JobsOutcome &jobs);

using TraceRow = std::function<void(double cpu, int64_t step, int size,
                                    int seed)>;

struct PortfolioGoal {
  int target = 0;       // on the installed graph; 0: none
  double seconds = 60;  // CPU seconds per member
  const EdgeGraph *graph = nullptr;  // the installed graph, for exact members
};

// Runs the members on the installed graph. When one records a cover of
// the target size, or this process is asked to stop, every other member
// is stopped and reports its best so far. Every child is waited for before
// this returns.
// What runs beside several members in this process (the exact stage): told
// once every member is forked, and asked at each poll whether the members
// may stop because the answer is settled. A single member ignores them.
struct PortfolioHooks {
  std::function<void()> started;
  std::function<bool()> done;
};

JobsOutcome run_portfolio(const std::vector<Member> &members,
                          const PortfolioGoal &goal, Progress &progress,
                          const TraceRow &trace,
                          const PortfolioHooks &hooks = {});
