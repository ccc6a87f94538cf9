#include "vcsolve/exact_stage.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cinttypes>
#include <cstdio>
#include <new>
#include <thread>

#include "vcsolve/clock.h"
#include "vcsolve/stop.h"

const char *solve_method_name(SolveMethod method) {
  switch (method) {
    case SolveMethod::search: return "search";
    case SolveMethod::exact: return "exact";
    case SolveMethod::automatic: break;
  }
  return "auto";
}

SolveMethod parse_solve_method(const std::string &name) {
  if (name == "search") return SolveMethod::search;
  if (name == "exact") return SolveMethod::exact;
  return SolveMethod::automatic;
}

bool exact_wanted(SolveMethod method, const EdgeGraph &kernel) {
  if (kernel.n == 0 || method == SolveMethod::search) return false;
  return method == SolveMethod::exact || kernel.n <= kAutoExactMaxN;
}

double search_share(double seconds) {
  return std::min(seconds, std::max(1.0, seconds / 10));
}

double probe_share(double seconds) { return std::min(1.0, seconds / 20); }

ExactOutcome run_exact_stage(const EdgeGraph &kernel,
                             const std::vector<char> &cover, double seconds,
                             bool progress, int64_t forced,
                             std::function<int64_t()> upper,
                             std::function<bool()> stop) {
  ExactOutcome out;
  const double deadline = monotonic_seconds() + seconds;
  vcexact::Options options;
  options.upper = std::move(upper);
  // By its cause, not by the engine's flag, which a search that reached
  // its time limit leaves set.
  options.stop = [deadline, stop] {
    return stop_cause() != StopCause::none ||
           monotonic_seconds() >= deadline || (stop && stop());
  };
  double shown = -1;
  if (progress)
    options.progress = [&](const vcexact::Figures &f) {
      if (f.seconds - shown < 1.0) return;
      shown = f.seconds;
      fprintf(stderr,
              "c exact %.1fs lower %" PRId64 " upper %" PRId64 " gap %" PRId64
              " nodes %" PRId64 " nodes/s %.3g\n",
              f.seconds, f.lower + forced, f.upper + forced, f.upper - f.lower,
              f.nodes, f.seconds > 0 ? double(f.nodes) / f.seconds : 0.0);
      fflush(stderr);
    };
  try {
    out.result = vcexact::solve(kernel.n, kernel.edges, cover, options);
    out.ran = true;
  } catch (const std::bad_alloc &) {
    out.note = "the exact search ran out of memory; the search's cover "
               "stands";
  }
  for (const auto &c : out.result.components)
    if (!c.note.empty() && out.note.empty()) out.note = c.note;
  return out;
}

Report exact_report(const ExactOutcome &e, int64_t forced) {
  const vcexact::Result &r = e.result;
  Report j;
  j["optimal"] = r.optimal;
  j["size"] = r.size + forced;
  j["lower_bound"] = r.lower_bound + forced;
  j["nodes"] = r.nodes;
  j["seconds"] = r.seconds;
  j["stopped"] = r.stopped;
  if (!e.note.empty()) j["note"] = e.note;
  Report list = Report::array();
  for (const vcexact::ComponentReport &c : r.components) {
    Report x;
    x["n"] = c.n;
    x["m"] = c.m;
    // A component the stage never reached keeps the search's cover.
    x["method"] = c.method == vcexact::Method::none
                      ? "search"
                      : vcexact::method_name(c.method);
    x["optimal"] = c.optimal;
    x["size"] = c.size;
    x["lower_bound"] = c.lower_bound;
    x["nodes"] = c.nodes;
    x["seconds"] = c.seconds;
    if (!c.note.empty()) x["note"] = c.note;
    list.push_back(x);
  }
  j["components"] = list;
  return j;
}

JobsOutcome run_portfolio_with_exact(const Options &o,
                                     const Reduction &reduction,
                                     const std::vector<Member> &members,
                                     PortfolioGoal aim, Progress &progress,
                                     const TraceRow &trace) {
  const EdgeGraph &kernel = *reduction.graph;
  const int64_t forced = reduction.forced;
  // A kernel small enough for the small exact member needs nothing more.
  const bool small =
      members.size() == 1 && members[0].method == Member::Method::exact;
  if (small || !exact_wanted(parse_solve_method(o.method), kernel))
    return run_portfolio(members, aim, progress, trace);

  const bool beside = members.size() > 1;
  const double start = monotonic_seconds();
  // The shares are of the time the run may take, whichever limit is less.
  const double budget = o.wall_limit ? std::min(o.time, *o.wall_limit) : o.time;
  ExactOutcome exact;
  // With --target the search comes first, as in vcover: a cover of the
  // target size ends the run with the search's own answer.
  if (!beside && o.target == 0) {
    exact = run_exact_stage(kernel, {}, probe_share(budget), progress.on(),
                            forced);
    // Proven: the search only has to reach that size.
    if (exact.ran && exact.result.optimal)
      aim.target = int(std::max<int64_t>(o.target - forced,
                                         exact.result.size));
  }
  if (!beside) aim.seconds = search_share(budget);

  std::atomic<int64_t> searches_best{INT64_MAX};
  std::atomic<bool> exact_finished{false}, searches_over{false};
  std::thread beside_thread;
  PortfolioHooks hooks;
  if (beside) {
    hooks.started = [&] {
      beside_thread = std::thread([&] {
        exact = run_exact_stage(kernel, {}, budget, progress.on(), forced,
                                [&] { return searches_best.load(); },
                                [&] { return searches_over.load(); });
        exact_finished = true;
      });
    };
    // Settled: the tree ended and no search can beat what it proved.
    hooks.done = [&] {
      return exact_finished && exact.ran &&
             exact.result.lower_bound >=
                 std::min<int64_t>(exact.result.size, searches_best.load());
    };
  }
  JobsOutcome jobs = run_portfolio(
      members, aim, progress,
      [&](double cpu, int64_t step, int size, int seed) {
        if (size < searches_best) searches_best = size;
        if (trace) trace(cpu, step, size, seed);
      },
      hooks);
  // The searches end at the target or the time limit; the tree with them.
  searches_over = true;
  if (beside_thread.joinable()) beside_thread.join();
  if (jobs.best < 0) return jobs;

  SearchResult &best = jobs.jobs[size_t(jobs.best)].result;
  const bool target_met = o.target > 0 && best.size + forced <= o.target;
  if (!beside && !(exact.ran && exact.result.optimal) && !best.proven &&
      !jobs.interrupted && !target_met &&
      best.size + forced > reduction.lower_bound) {
    double left = budget - (monotonic_seconds() - start);
    exact = run_exact_stage(kernel, best.in_cover, std::max(0.0, left),
                            progress.on(), forced);
    if (stop_cause() == StopCause::signal) jobs.interrupted = true;
  }
  if (!exact.note.empty() && !o.quiet)
    fprintf(stderr, "vcsolve: %s\n", exact.note.c_str());
  if (!exact.ran || target_met) return jobs;
  const vcexact::Result &r = exact.result;
  if (r.size < best.size) {
    best.in_cover = r.cover;
    best.size = int(r.size);
    best.method = "exact";
    if (trace) trace(best.cpu_time, 0, best.size, best.seed);
  }
  jobs.lower_bound = r.lower_bound;
  jobs.exact = exact_report(exact, forced);
  return jobs;
}
