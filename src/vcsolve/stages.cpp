#include "vcsolve/stages.h"

#include <cinttypes>
#include <cstdio>

#include "graph/instance.h"
#include "vcsolve/exact_stage.h"
#include "vcsolve/files.h"
#include "vcsolve/late_bound.h"
#include "vcsolve/small_exact.h"
#include "vcsolve/stop.h"
#include "vcsolve/verify.h"

namespace {

int bad(const std::string &path, const Fault &fault) {
  fprintf(stderr, "vcsolve: %s\n", printable(fault_message(path, fault)).c_str());
  return bad_input;
}

// Tiny kernels are answered exactly; otherwise one search per seed. An
// empty graph (a cover found before the search, --no-reduce or not) never
// reaches the engine, whose arrays need a vertex.
std::vector<Member> plan_portfolio(const Options &o, const EdgeGraph &kernel) {
  if ((!o.no_reduce || kernel.n == 0) && kernel.n <= small_exact_limit)
    return {Member{Member::Method::exact, o.seed}};
  std::vector<Member> members;
  for (int i = 0; i < o.jobs; i++)
    members.push_back(Member{Member::Method::search, o.seed + i});
  return members;
}

}  // namespace

ReadOptions read_options_of(const Options &o) {
  ReadOptions read_options;
  read_options.ignore_weights = o.ignore_weights;
  return read_options;
}

int read_input(const Options &o, Progress &progress, EdgeGraph &input) {
  std::optional<GraphFormat> forced;
  if (!o.format.empty()) forced = parse_format_name(o.format);
  try {
    input = read_graph(o.graph, forced, read_options_of(o));
  } catch (const FormatError &e) {
    return bad(o.graph, e.fault());
  }
  progress.phase("reading", std::to_string(input.n) + " vertices, " +
                                std::to_string(input.m()) + " edges");
  const std::string name = printable(o.graph);
  if (input.announced_edges > input.m())
    fprintf(stderr,
            "vcsolve: warning: %s: the problem line announces %" PRId64
            " edges, the file holds %" PRId64 "; solving the %" PRId64
            " present\n",
            name.c_str(), input.announced_edges, input.m(), input.m());
  if (input.self_loops > 0 && !o.quiet)
    fprintf(stderr,
            "vcsolve: %s: %" PRId64 " self-loops at %zu vertices, which are "
            "in every cover\n",
            name.c_str(), input.self_loops, input.loop_vertices.size());
  return -1;
}

int transform(const Options &o, std::shared_ptr<const EdgeGraph> input,
              std::shared_ptr<const EdgeGraph> &solved) {
  solved = input;
  if (!o.complement) return -1;
  try {
    solved = std::make_shared<EdgeGraph>(complement_of(*input));
  } catch (const std::runtime_error &e) {
    fprintf(stderr, "vcsolve: %s: cannot solve on the complement: %s\n",
            printable(o.graph).c_str(), e.what());
    return bad_input;
  }
  return -1;
}

int verify_mode(const Options &o, const EdgeGraph &input, const EdgeGraph &g) {
  CoverFile file;
  try {
    file = read_cover_file(o.verify, g);
  } catch (const FormatError &e) {
    return bad(o.verify, e.fault());
  }
  // What the file lists: as --write says when given, else as the file's
  // own comment lines say.
  CoverReading reading = cover_reading(
      file, o.complement,
      o.write_given ? std::optional<std::string>(write_kind_info(o.write).name)
                    : std::nullopt);
  if (reading.refusal) return bad(o.verify, *reading.refusal);
  if (!reading.warning.empty())
    fprintf(stderr, "vcsolve: warning: %s: %s\n", printable(o.verify).c_str(),
            reading.warning.c_str());
  VerifyFacts facts{&o, &input, reading.independent_set, {}};
  facts.check = verify_cover_file(file, g, facts.independent_set,
                                  o.complement);
  if (facts.check.fault_line > 0)
    facts.check.fault = "line " + std::to_string(facts.check.fault_line) +
                        ": " + facts.check.fault;
  Report report = build_verify_report(facts);
  if (o.json) print_json(report);
  else print_verify_report(stdout, report);
  if (file.repeated > 0)
    fprintf(stderr,
            "vcsolve: %s lists %" PRId64
            " %s more than once (%s%s, again on line %" PRId64 ")\n",
            printable(o.verify).c_str(), file.repeated,
            file.repeated == 1 ? "vertex" : "vertices",
            file.repeated == 1 ? "vertex " : "the first: vertex ",
            printable(file.first_repeat).c_str(), file.first_repeat_line);
  std::string why;
  if (!finish_stdout(why)) return refuse("cannot write standard output: " + why);
  return facts.check.valid ? solved : verification_failed;
}


namespace {

// The graph's first cover as the answer, when a stop came before any
// search: installing the graph for a search that would end at once cost
// more than the rest of the answer (0.4 s on u10m, 1.5 s on a 40-million-
// edge graph).
JobsOutcome outcome_of_first_cover(const Options &o, const CoverFlags &early,
                                   int forced) {
  JobsOutcome jobs;
  jobs.of_given_graph = true;
  jobs.jobs.resize(1);
  JobReport &job = jobs.jobs[0];
  job.seed = o.seed;
  job.has_result = true;
  job.status = JobReport::Status::stopped;
  SearchResult &r = job.result;
  r.seed = o.seed;
  r.large = true;
  for (char member : early) r.size += member;
  r.size -= forced;
  r.initial_size = r.size;
  r.stop = stop_cause() == StopCause::wall_limit ? StopReason::time
                                                 : StopReason::interrupted;
  r.in_cover = early;
  jobs.best = 0;
  jobs.interrupted = stop_cause() == StopCause::signal;
  return jobs;
}

// Stopped before the search: the answer is wanted now, not the bounds left
// for later. What is known stands; the offset is in every cover.
void give_up_pending_bounds(Reduction &reduction) {
  reduction.bounds_pending = false;
  reduction.lower_bound =
      std::max<int64_t>(reduction.lower_bound, reduction.forced);
}

}  // namespace

int search(const Options &o, Reduction &reduction, Progress &progress,
           Outputs &files, JobsOutcome &jobs, const CoverFlags *early) {
  const TraceRow trace = [&](double cpu, int64_t step, int size, int seed) {
    if (files.trace.is_open())
      fprintf(files.trace.stream(), "%g,%" PRId64 ",%d,%d\n", cpu, step,
              size + reduction.forced, seed);
  };
  // Not where the reduction or the partition look answered already: their
  // cover is optimal. A reduction given up always has a stop behind it.
  if (stop_cause() != StopCause::none && early && !early->empty() &&
      reduction.graph->n > 0 && !reduction.partition.found) {
    jobs = outcome_of_first_cover(o, *early, reduction.forced);
    if (reduction.bounds_pending) give_up_pending_bounds(reduction);
    if (reduction.installed) free_memory();
    trace(0, 0, jobs.jobs[0].result.size, o.seed);
    progress.finish();
    return -1;
  }
  const EdgeGraph &kernel = *reduction.graph;
  const bool installed = kernel.n > 0;
  // Where the reduction took out much, the graph's cover carried over
  // starts behind the kernel's own (geometric 10M-edge graph, a fifth of
  // the vertices out: 899,541 against 897,999); where it took out little
  // it is as good and saves building one (uniform: 814,501 against
  // 814,686; power-law, 2% out: 626,654 against 626,500). After a stop
  // there is no time for the kernel's own, which would be cut short.
  CoverFlags start;
  if (early && !early->empty() &&
      (int64_t(kernel.n) * 20 >= int64_t(early->size() - 1) * 19 ||
       stop_cause() != StopCause::none))
    start = reduction.restrict(*early);
  std::string why;
  if (installed && !reduction.installed && !install_graph(kernel, why)) {
    fprintf(stderr, "vcsolve: %s: %s\n", printable(o.graph).c_str(),
            why.c_str());
    return bad_input;
  }
  int64_t goal = std::max<int64_t>(o.target, reduction.lower_bound);
  PortfolioGoal aim;
  aim.target = goal > 0 ? int(std::max<int64_t>(1, goal - reduction.forced)) : 0;
  aim.seconds = o.time;
  aim.graph = &kernel;
  search_target_raised = 0;
  search_start = start.empty() ? nullptr : &start;
  if (installed && stop_cause() != StopCause::none && reduction.bounds_pending) {
    // A kernel cut short has no LP value yet, which the bounds would
    // compute first (20 s on the 100-million-edge graph).
    give_up_pending_bounds(reduction);
  } else if (installed) {
    start_late_bound(reduction, aim.target);
  }
  progress.set_goal(reduction.forced, reduction.lower_bound, o.target, o.time);
  jobs = run_portfolio_with_exact(o, reduction, plan_portfolio(o, kernel), aim,
                                  progress, trace);
  search_start = nullptr;
  // On an interrupt the answer is wanted now, not the clique-cover bound.
  finish_late_bound(reduction, stop_cause() != StopCause::none);
  if (installed) free_memory();
  for (const JobReport &j : jobs.jobs)
    if (j.status == JobReport::Status::died)
      fprintf(stderr, "vcsolve: the search with seed %d %s\n", j.seed,
              j.death.c_str());
  if (jobs.best < 0) {
    fprintf(stderr, "vcsolve: no search returned a cover\n");
    return verification_failed;
  }
  return -1;
}

RunFacts judge(const Options &o, const Reduction &reduction,
               const EdgeGraph &solved, const JobsOutcome &jobs,
               CoverFlags &cover, const ReleasedInput *released) {
  const SearchResult &best = answer_of(jobs);
  RunFacts facts;
  facts.options = &o;
  facts.solved = &solved;
  facts.reduction = &reduction;
  facts.jobs = &jobs;
  facts.best = &best;
  cover = jobs.of_given_graph ? best.in_cover : reduction.lift(best.in_cover);
  facts.check = released && released->released
                    ? check_cover_read_again(*released, solved, cover)
                    : check_cover(solved, cover);
  facts.size = best.size + reduction.forced;
  if (facts.check.valid && facts.check.size != facts.size) {
    facts.check.valid = false;
    facts.check.fault = "the search reports " + std::to_string(facts.size) +
                        " vertices but the cover has " +
                        std::to_string(facts.check.size);
  }
  // An exact member proves its answer; otherwise only the bound can.
  facts.lower_bound =
      best.proven && facts.check.valid
          ? facts.size
          : std::max<int64_t>(reduction.lower_bound,
                              jobs.exact.is_null()
                                  ? 0
                                  : jobs.lower_bound + reduction.forced);
  facts.solve_method = o.method.c_str();
  if (!jobs.exact.is_null()) facts.exact = &jobs.exact;
  facts.optimal = facts.check.valid && facts.size == facts.lower_bound;
  facts.stop = facts.optimal         ? StopReason::optimal
               : jobs.interrupted    ? StopReason::interrupted
               : o.target > 0 && facts.size <= o.target ? StopReason::target
                                                        : StopReason::time;
  for (const JobReport &j : jobs.jobs) facts.total_steps += j.result.steps;
  return facts;
}
