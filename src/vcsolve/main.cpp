// vcsolve: the everyday front end of the engine. Reads the graph formats
// users have, solves with one seed or many, and gives the cover itself,
// verified, as files, JSON and a report.
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "formats/graph_formats.h"
#include "graph/instance.h"
#include "vcsolve/clock.h"
#include "vcsolve/files.h"
#include "vcsolve/options.h"
#include "vcsolve/output.h"
#include "vcsolve/portfolio.h"
#include "vcsolve/problem.h"
#include "vcsolve/progress.h"
#include "vcsolve/reduction_report.h"
#include "vcsolve/report.h"
#include "vcsolve/small_exact.h"
#include "vcsolve/stop.h"
#include "vcsolve/verify.h"

// Every allocation of the program comes here, so that running out of
// memory anywhere (the reader, the reductions, the complement) ends in a
// message naming the size, not in an abort.
namespace {
std::atomic<size_t> failed_allocation{0};
}
void *operator new(size_t size) {
  if (void *p = malloc(size ? size : 1)) return p;
  failed_allocation = size;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }

namespace {

// The files a run writes, opened before anything is read so that a bad
// path costs no work, and committed together only once all is well.
struct Outputs {
  OutputFile output, trace, kernel;

  int open(const Options &o) {
    struct Named {
      const char *option;
      const std::string &path;
    };
    const Named named[] = {{"--output", o.output},
                           {"--trace", o.trace},
                           {"--kernel", o.kernel}};
    for (const Named &a : named) {
      for (const std::string &input : {o.graph, o.verify})
        if (same_file(a.path, input))
          return refuse(std::string(a.option) + " " + a.path +
                        " is an input of the run; it would be overwritten");
      for (const Named &b : named)
        if (&a < &b && same_file(a.path, b.path))
          return refuse(std::string(a.option) + " and " + b.option +
                        " name the same file " + a.path);
    }
    if (!o.verify.empty()) return -1;
    std::string why;
    bool output_in_json = o.json && o.output == "-";
    if (!o.output.empty() && !output_in_json && !output.open(o.output, why))
      return refuse("cannot write " + o.output + ": " + why);
    if (!o.trace.empty()) {
      if (!trace.open(o.trace, why))
        return refuse("cannot write " + o.trace + ": " + why);
      fprintf(trace.stream(), "cpu_seconds,step,size,seed\n");
    }
    if (!o.kernel.empty() && !kernel.open(o.kernel, why))
      return refuse("cannot write " + o.kernel + ": " + why);
    return -1;
  }

  // Every file checked before the report, then all renamed into place
  // after it: a failure leaves every old file as it was.
  int finish() {
    std::string why;
    for (OutputFile *f : {&output, &trace, &kernel})
      if (!f->finish(why)) return refuse("cannot write " + f->name() + ": " + why);
    return -1;
  }
  int commit() {
    std::string why;
    for (OutputFile *f : {&output, &trace, &kernel})
      if (!f->commit(why)) return refuse("cannot write " + f->name() + ": " + why);
    return solved;
  }

  static int refuse(const std::string &message) {
    fprintf(stderr, "vcsolve: %s\n", printable(message).c_str());
    return usage;
  }
};

int bad(const std::string &path, const Fault &fault) {
  fprintf(stderr, "vcsolve: %s\n", printable(fault_message(path, fault)).c_str());
  return bad_input;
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
  facts.check = verify_cover_file(file, g, facts.independent_set);
  if (facts.check.fault_line > 0)
    facts.check.fault = "line " + std::to_string(facts.check.fault_line) +
                        ": " + facts.check.fault;
  Report report = build_verify_report(facts);
  if (o.json) print_json(report);
  else print_verify_report(stdout, report);
  if (file.duplicates > 0)
    fprintf(stderr, "vcsolve: %s lists %" PRId64 " vertices more than once\n",
            printable(o.verify).c_str(), file.duplicates);
  std::string why;
  if (!finish_stdout(why)) return Outputs::refuse("cannot write standard output: " + why);
  return facts.check.valid ? solved : verification_failed;
}

// Tiny kernels are answered exactly; otherwise one search per seed.
std::vector<Member> plan_portfolio(const Options &o, const EdgeGraph &kernel) {
  if (!o.no_reduce && kernel.n <= small_exact_limit)
    return {Member{Member::Method::exact, o.seed}};
  std::vector<Member> members;
  for (int i = 0; i < o.jobs; i++)
    members.push_back(Member{Member::Method::search, o.seed + i});
  return members;
}

int run(const Options &o, double started) {
  Outputs files;
  if (int status = files.open(o); status >= 0) return status;
  Progress progress(Progress::choose(o.quiet, o.progress), started);
  const std::string name = printable(o.graph);

  // Read.
  std::optional<GraphFormat> forced;
  if (!o.format.empty()) forced = parse_format_name(o.format);
  auto input = std::make_shared<EdgeGraph>();
  ReadOptions read_options;
  read_options.ignore_weights = o.ignore_weights;
  try {
    *input = read_graph(o.graph, forced, read_options);
  } catch (const FormatError &e) {
    return bad(o.graph, e.fault());
  }
  progress.phase("reading", std::to_string(input->n) + " vertices, " +
                                std::to_string(input->m()) + " edges");
  if (input->announced_edges > input->m())
    fprintf(stderr,
            "vcsolve: warning: %s: the problem line announces %" PRId64
            " edges, the file holds %" PRId64 "; solving the %" PRId64
            " present\n",
            name.c_str(), input->announced_edges, input->m(), input->m());
  if (input->self_loops > 0 && !o.quiet)
    fprintf(stderr,
            "vcsolve: %s: %" PRId64 " self-loops at %zu vertices, which are "
            "in every cover\n",
            name.c_str(), input->self_loops, input->loop_vertices.size());

  // Transform: the graph or its complement.
  std::shared_ptr<const EdgeGraph> solved_graph = input;
  if (o.complement) {
    try {
      solved_graph = std::make_shared<EdgeGraph>(complement_of(*input));
    } catch (const std::runtime_error &e) {
      fprintf(stderr, "vcsolve: %s: cannot solve on the complement: %s\n",
              name.c_str(), e.what());
      return bad_input;
    }
  }
  if (!o.verify.empty()) return verify_mode(o, *input, *solved_graph);
  std::string why;
  if (files.output.is_open() && o.write == WriteKind::cover &&
      !fits_pace_form(*solved_graph, why))
    return Outputs::refuse(o.graph + ": " + why);

  // Reduce.
  set_phase(Phase::reducing);
  Reduction reduction = reduce(solved_graph, !o.no_reduce);
  const EdgeGraph &kernel = *reduction.graph;
  progress.phase("reduction",
                 "kernel " + std::to_string(kernel.n) + " vertices, " +
                     std::to_string(kernel.m()) + " edges, offset " +
                     std::to_string(reduction.forced) + ", lower bound " +
                     std::to_string(reduction.lower_bound));
  if (o.progress) print_reduction(stderr, reduction, *solved_graph);
  if (files.kernel.is_open()) {
    write_kernel(files.kernel.stream(), o.graph, reduction);
    if (!files.kernel.finish(why))
      return Outputs::refuse("cannot write " + files.kernel.name() + ": " + why);
  }

  // Search, on the kernel. A cover at the lower bound is optimal, so the
  // search stops there even when no target is given.
  set_phase(Phase::searching);
  const bool installed = kernel.n > 0;
  if (installed && !install_graph(kernel, why)) {
    fprintf(stderr, "vcsolve: %s: %s\n", name.c_str(), why.c_str());
    return bad_input;
  }
  int64_t goal = std::max<int64_t>(o.target, reduction.lower_bound);
  PortfolioGoal aim;
  aim.target = goal > 0 ? int(std::max<int64_t>(1, goal - reduction.forced)) : 0;
  aim.seconds = o.time;
  aim.graph = &kernel;
  progress.set_goal(reduction.forced, reduction.lower_bound, o.target, o.time);
  JobsOutcome jobs = run_portfolio(
      plan_portfolio(o, kernel), aim, progress,
      [&](double cpu, int64_t step, int size, int seed) {
        if (files.trace.is_open())
          fprintf(files.trace.stream(), "%g,%" PRId64 ",%d,%d\n", cpu, step,
                  size + reduction.forced, seed);
      });
  if (installed) free_memory();
  for (const JobReport &j : jobs.jobs)
    if (j.status == JobReport::Status::died)
      fprintf(stderr, "vcsolve: the search with seed %d %s\n", j.seed,
              j.death.c_str());
  if (jobs.best < 0) {
    fprintf(stderr, "vcsolve: no search returned a cover\n");
    return verification_failed;
  }
  const SearchResult &best = jobs.jobs[size_t(jobs.best)].result;

  // Lift, verify.
  set_phase(Phase::writing);
  RunFacts facts;
  CoverFlags cover = reduction.lift(best.in_cover);
  facts.check = check_cover(*solved_graph, cover);
  facts.size = best.size + reduction.forced;
  if (facts.check.valid && facts.check.size != facts.size) {
    facts.check.valid = false;
    facts.check.fault = "the search reports " + std::to_string(facts.size) +
                        " vertices but the cover has " +
                        std::to_string(facts.check.size);
  }
  facts.lower_bound = best.proven && facts.check.valid ? facts.size
                                                       : reduction.lower_bound;
  facts.optimal = facts.check.valid && facts.size == facts.lower_bound;
  facts.stop = facts.optimal         ? StopReason::optimal
               : jobs.interrupted    ? StopReason::interrupted
               : o.target > 0 && facts.size <= o.target ? StopReason::target
                                                        : StopReason::time;

  // Write, report.
  if (files.output.is_open() && facts.check.valid)
    write_solution(files.output.stream(), o.write, *solved_graph, cover,
                   SolutionHeader{o.graph, best.seed, facts.size, o.complement});
  else if (files.output.is_open())
    fprintf(stderr, "vcsolve: the cover failed verification; not written\n");
  std::vector<int64_t> vertices;
  std::vector<std::string> vertex_names;
  if (o.json && o.output == "-" && solved_graph->names.empty()) {
    vertices = chosen_vertices(o.write, *solved_graph, cover);
    facts.vertices = &vertices;
  } else if (o.json && o.output == "-") {
    vertex_names = chosen_ids(o.write, *solved_graph, cover);
    facts.vertex_names = &vertex_names;
  }
  facts.options = &o;
  facts.input = input.get();
  facts.solved = solved_graph.get();
  facts.reduction = &reduction;
  facts.jobs = &jobs;
  facts.best = &best;
  for (const JobReport &j : jobs.jobs) facts.total_steps += j.result.steps;
  facts.total_cpu = total_cpu_seconds();
  facts.total_wall = monotonic_seconds() - started;
  if (int status = files.finish(); status >= 0) return status;
  Report report = build_run_report(facts);
  if (o.json) print_json(report);
  // With the answer on standard output, the text report moves to standard
  // error so the output can be piped to a validator.
  else print_run_report(o.output == "-" ? stderr : stdout, report);
  if (!finish_stdout(why))
    return Outputs::refuse("cannot write standard output: " + why);
  if (!facts.check.valid) return verification_failed;
  return files.commit();
}

}  // namespace

int main(int argc, char **argv) {
  double started = monotonic_seconds();
  Options o;
  if (int status = parse_options(argc, argv, o); status >= 0) return status;
  start_stop_handling(o.wall_limit ? *o.wall_limit : -1);
  try {
    return run(o, started);
  } catch (const std::bad_alloc &) {
    fprintf(stderr, "vcsolve: %s: out of memory: %zu bytes could not be "
                    "allocated\n",
            printable(o.graph).c_str(), size_t(failed_allocation));
  } catch (const std::length_error &e) {
    fprintf(stderr, "vcsolve: %s: out of memory: %s\n",
            printable(o.graph).c_str(), e.what());
  }
  return bad_input;
}
