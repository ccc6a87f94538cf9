// vcsolve: the everyday front end of the engine. Reads the graph formats
// users have, solves with one seed or many, and gives the cover itself,
// verified, as files, JSON and a report.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "formats/graph_formats.h"
#include "graph/instance.h"
#include "vcsolve/jobs.h"
#include "vcsolve/output.h"
#include "vcsolve/problem.h"
#include "vcsolve/progress.h"
#include "vcsolve/reduction_report.h"
#include "vcsolve/solve.h"
#include "vcsolve/verify.h"

#ifndef VCSOLVE_VERSION
#define VCSOLVE_VERSION "unknown"
#endif

namespace {

enum Exit { solved = 0, usage = 1, bad_input = 2, verification_failed = 3 };

struct Options {
  std::string graph;
  std::string format;
  int target = 0;
  int time = 60;
  int seed = 1;
  std::string output;
  std::string write = "cover";
  bool complement = false;
  bool json = false;
  std::string trace;
  std::string verify;
  bool quiet = false;
  bool progress = false;
  int jobs = 1;
  bool jobs_given = false;
  bool write_given = false;
  bool no_reduce = false;
  std::string kernel;
};

const char *exit_help =
    "Formats: dimacs (p edge N M / e U V), metis (N M [FMT [NCON]] then\n"
    "neighbour lists), edgelist (U V per line, # or % comments, any integer\n"
    "ids), mtx (Matrix Market coordinate), pace (p td N M). Detected from\n"
    "the header and the extension unless --format is given; .gz files are\n"
    "read compressed; - is standard input.\n"
    "\n"
    "Exit status: 0 solved (cover found and verified; with --verify: the\n"
    "cover is valid), 1 usage error, 2 bad input, 3 verification failed.\n";

// Returns -1 to go on, else the exit status.
int parse_options(int argc, char **argv, Options &o) {
  CLI::App app{"vcsolve: minimum vertex cover by edge-weighted local search",
               "vcsolve"};
  app.footer(exit_help);
  app.set_version_flag("--version", std::string("vcsolve ") + VCSOLVE_VERSION);
  app.add_option("graph", o.graph, "graph file, - for standard input")
      ->required();
  app.add_option("--format", o.format, "input format (default: detected)")
      ->check(CLI::IsMember({"dimacs", "metis", "edgelist", "mtx", "pace"}));
  app.add_option("--target", o.target,
                 "stop at a cover of this size (0: as small as the time "
                 "allows)")
      ->default_val(0)
      ->check(CLI::NonNegativeNumber);
  app.add_option("--time", o.time, "CPU seconds per search")
      ->default_val(60)
      ->check(CLI::NonNegativeNumber);
  app.add_option("--seed", o.seed, "random seed (with --jobs, the first)")
      ->default_val(1);
  app.add_option("--output", o.output,
                 "write the answer to FILE (- : standard output, or the "
                 "\"vertices\" key with --json)");
  app.add_option("--write", o.write,
                 "what --output holds (or the --verify file): cover (PACE "
                 "\"s vc\" format), independent-set or clique (needs "
                 "--complement)")
      ->default_val("cover")
      ->check(CLI::IsMember({"cover", "independent-set", "clique"}));
  app.add_flag("--complement", o.complement,
               "solve on the complement graph (maximum clique via --write "
               "clique)");
  app.add_flag("--json", o.json, "print one JSON object as the report");
  app.add_option("--trace", o.trace,
                 "write every improvement as CSV: cpu_seconds,step,size,seed");
  app.add_option("--verify", o.verify,
                 "check COVER_FILE against the graph instead of solving");
  auto *quiet = app.add_flag("--quiet", o.quiet, "no progress display");
  app.add_flag("--progress", o.progress,
               "progress lines every second even when standard error is not "
               "a terminal")
      ->excludes(quiet);
  app.add_option("--jobs", o.jobs,
                 "run this many seeds in parallel processes")
      ->default_val(1)
      ->check(CLI::Range(1, 4096));
  auto *no_reduce = app.add_flag(
      "--no-reduce", o.no_reduce,
      "search the whole graph, without the exact reductions (for "
      "comparing; the lower bound is still given)");
  app.add_option("--kernel", o.kernel,
                 "write the reduced graph (the kernel) as DIMACS, the offset "
                 "in a comment line")
      ->excludes(no_reduce);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &e) {
    app.exit(e);
    return solved;
  } catch (const CLI::CallForVersion &e) {
    app.exit(e);
    return solved;
  } catch (const CLI::ParseError &e) {
    app.exit(e);
    return usage;
  }
  o.jobs_given = app.count("--jobs") > 0;
  o.write_given = app.count("--write") > 0;
  if (o.write == "clique" && !o.complement) {
    fprintf(stderr, "vcsolve: --write clique needs --complement: a clique of "
                    "the graph is an independent set of its complement\n");
    return usage;
  }
  if (o.write_given && o.output.empty() && o.verify.empty()) {
    fprintf(stderr, "vcsolve: --write needs --output\n");
    return usage;
  }
  return -1;
}

WriteKind write_kind(const std::string &name) {
  if (name == "independent-set") return WriteKind::independent_set;
  if (name == "clique") return WriteKind::clique;
  return WriteKind::cover;
}

nlohmann::ordered_json reduction_json(const Reduction &r) {
  const vcreduce::ReduceStats &s = r.stats;
  nlohmann::ordered_json j;
  j["enabled"] = r.exact_rules;
  j["kernel_n"] = s.kernel_n;
  j["kernel_m"] = s.kernel_m;
  j["offset"] = r.forced;
  j["lp_bound"] = r.lp_bound;
  j["clique_bound"] = r.clique_bound;
  j["parallel_edges"] = s.parallel_edges;
  j["lp_rounds"] = s.lp_rounds;
  nlohmann::ordered_json rules = nlohmann::ordered_json::object();
  for (int i = 0; i < vcreduce::kRuleCount; i++) {
    const vcreduce::RuleStats &x = s.rule[i];
    rules[vcreduce::rule_name(static_cast<vcreduce::Rule>(i))] = {
        {"applications", x.applications},
        {"vertices_removed", x.vertices_removed},
        {"edges_removed", x.edges_removed}};
  }
  j["rules"] = rules;
  j["seconds"] = s.seconds_total;
  j["seconds_lp"] = s.seconds_lp;
  return j;
}

void print_json(const nlohmann::ordered_json &j) {
  std::string text = j.dump();
  printf("%s\n", text.c_str());
  fflush(stdout);
}

int verify_mode(const Options &o, const EdgeGraph &input, const EdgeGraph &g) {
  CoverFile file;
  try {
    file = read_cover_file(o.verify, g);
  } catch (const FormatError &e) {
    fprintf(stderr, "vcsolve: %s: %s%s\n", o.verify.c_str(),
            e.line > 0 ? ("line " + std::to_string(e.line) + ": ").c_str() : "",
            e.what());
    return bad_input;
  }
  // What the file lists: as --write says when given, else as the file's
  // own comment lines say.
  bool independent_set = o.write_given ? o.write != "cover"
                                       : file.lists_independent_set;
  CoverCheck check = verify_cover_file(file, g, independent_set);
  if (o.json) {
    nlohmann::ordered_json j;
    j["instance"] = o.graph;
    j["format"] = format_name(input.format);
    j["n"] = input.n;
    j["m"] = input.m();
    j["cover_file"] = o.verify;
    j["lists"] = independent_set ? "independent-set" : "cover";
    j["size"] = check.size;
    j["verified"] = check.valid;
    if (!check.valid) j["fault"] = check.fault;
    print_json(j);
  } else {
    printf("c cover file = %s\n", o.verify.c_str());
    printf("c %s size = %" PRId64 "\n",
           independent_set ? "independent set" : "cover", check.size);
    const char *what = independent_set ? "independent set" : "cover";
    if (check.valid)
      printf("c the %s is valid\n", what);
    else
      printf("c the %s is not valid: %s\n", what, check.fault.c_str());
  }
  if (file.duplicates > 0)
    fprintf(stderr, "vcsolve: %s lists %" PRId64 " vertices more than once\n",
            o.verify.c_str(), file.duplicates);
  return check.valid ? solved : verification_failed;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  if (int status = parse_options(argc, argv, o); status >= 0) return status;

  // Read.
  std::optional<GraphFormat> forced;
  if (!o.format.empty()) forced = parse_format_name(o.format);
  auto input = std::make_shared<EdgeGraph>();
  try {
    *input = read_graph(o.graph, forced);
  } catch (const FormatError &e) {
    fprintf(stderr, "vcsolve: %s: %s%s\n", o.graph.c_str(),
            e.line > 0 ? ("line " + std::to_string(e.line) + ": ").c_str() : "",
            e.what());
    return bad_input;
  }
  if (input->announced_edges > input->m())
    fprintf(stderr,
            "vcsolve: warning: %s: the problem line announces %" PRId64
            " edges, the file holds %" PRId64 "; solving the %" PRId64
            " present\n",
            o.graph.c_str(), input->announced_edges, input->m(), input->m());
  if (input->self_loops > 0 && !o.quiet)
    fprintf(stderr,
            "vcsolve: %s: %" PRId64 " self-loops at %zu vertices, which are "
            "in every cover\n",
            o.graph.c_str(), input->self_loops, input->loop_vertices.size());

  // What is solved: the graph or its complement, then the reduction stage.
  std::shared_ptr<const EdgeGraph> solved_graph = input;
  if (o.complement) {
    try {
      solved_graph = std::make_shared<EdgeGraph>(complement_of(*input));
    } catch (const std::exception &e) {
      fprintf(stderr, "vcsolve: %s: cannot solve on the complement: %s\n",
              o.graph.c_str(), e.what());
      return bad_input;
    }
  }
  if (!o.verify.empty()) return verify_mode(o, *input, *solved_graph);
  Reduction reduction = reduce(solved_graph, !o.no_reduce);
  const EdgeGraph &search_graph = *reduction.graph;
  if (o.progress) print_reduction(stderr, reduction, *solved_graph);
  if (!o.kernel.empty()) {
    std::string why;
    if (!write_kernel(o.kernel, o.graph, reduction, why)) {
      fprintf(stderr, "vcsolve: cannot write %s: %s\n", o.kernel.c_str(),
              why.c_str());
      return usage;
    }
  }

  // Files the run writes are opened first, so a bad path costs no search.
  bool output_in_json = o.json && o.output == "-";
  FILE *output = nullptr;
  if (!o.output.empty() && !output_in_json) {
    output = o.output == "-" ? stdout : fopen(o.output.c_str(), "w");
    if (!output) {
      fprintf(stderr, "vcsolve: cannot write %s: %s\n", o.output.c_str(),
              strerror(errno));
      return usage;
    }
  }
  FILE *trace = nullptr;
  if (!o.trace.empty()) {
    trace = fopen(o.trace.c_str(), "w");
    if (!trace) {
      fprintf(stderr, "vcsolve: cannot write %s: %s\n", o.trace.c_str(),
              strerror(errno));
      return usage;
    }
    fprintf(trace, "cpu_seconds,step,size,seed\n");
  }
  // With the answer on standard output, the text report moves to standard
  // error so the output can be piped to a validator.
  FILE *report = output == stdout ? stderr : stdout;

  std::string why;
  // An empty kernel: the reductions alone decided every vertex.
  const bool decided = search_graph.n == 0;
  if (!decided && !install_graph(search_graph, why)) {
    fprintf(stderr, "vcsolve: %s: %s\n", o.graph.c_str(), why.c_str());
    return bad_input;
  }

  // Search. A cover at the lower bound is optimal, so the search stops
  // there even when no target is given.
  int64_t goal = std::max<int64_t>(o.target, reduction.lower_bound);
  int target = goal > 0 ? static_cast<int>(std::max<int64_t>(
                              1, goal - reduction.forced))
                        : 0;
  Progress progress(Progress::choose(o.quiet, o.progress));
  SearchResult best;
  JobsOutcome jobs;
  bool interrupted = false;
  if (decided) {
    best.seed = o.seed;
    best.in_cover.assign(1, 0);
    if (trace) fprintf(trace, "0,0,%d,%d\n", reduction.forced, o.seed);
  } else if (o.jobs == 1) {
    SearchWatch watch;
    watch.on_poll = [&] {
      progress.update(seconds_since_start(), current_best_size(), o.target,
                      current_step());
    };
    watch.on_record = [&] {
      if (trace)
        fprintf(trace, "%g,%" PRId64 ",%d,%d\n", current_best_cpu(),
                current_best_step(), current_best_size() + reduction.forced,
                o.seed);
    };
    catch_stop_signals();
    best = run_search(target, o.time, o.seed, watch);
    restore_stop_signals();
    progress.finish();
    interrupted = best.interrupted;
  } else {
    jobs = run_jobs(o.jobs, target, o.time, o.seed, progress,
                    [&](double cpu, int64_t step, int size, int seed) {
                      if (trace)
                        fprintf(trace, "%g,%" PRId64 ",%d,%d\n", cpu, step,
                                size + reduction.forced, seed);
                    });
    interrupted = jobs.interrupted;
    for (const JobReport &j : jobs.jobs)
      if (j.status == JobReport::Status::died)
        fprintf(stderr, "vcsolve: the search with seed %d %s\n", j.seed,
                j.death.c_str());
    if (jobs.best < 0) {
      fprintf(stderr, "vcsolve: no search returned a cover\n");
      free_memory();
      return verification_failed;
    }
    best = jobs.jobs[jobs.best].result;
  }
  if (o.jobs_given && jobs.jobs.empty()) {
    // One search, or none: the JSON still lists it as --jobs asked.
    JobReport job;
    job.seed = o.seed;
    job.has_result = true;
    job.result = best;
    jobs.jobs.push_back(job);
    jobs.best = 0;
  }
  if (!decided) free_memory();
  if (trace) fclose(trace);

  // Lift, verify, write.
  CoverFlags cover = reduction.lift(best.in_cover);
  CoverCheck check = check_cover(*solved_graph, cover);
  int size = best.size + reduction.forced;
  if (check.valid && check.size != size) {
    check.valid = false;
    check.fault = "the search reports " + std::to_string(size) +
                  " vertices but the cover has " + std::to_string(check.size);
  }
  const bool optimal = check.valid && size == reduction.lower_bound;
  WriteKind kind = write_kind(o.write);
  if (output) {
    SolutionHeader header{o.graph, best.seed, size, o.complement};
    if (!check.valid) {
      fprintf(stderr, "vcsolve: the cover failed verification; not written\n");
    } else if (!write_solution(output, kind, *solved_graph, cover, header,
                               why)) {
      fprintf(stderr, "vcsolve: cannot write %s: %s\n", o.output.c_str(),
              why.c_str());
      return usage;
    }
    if (output != stdout && fclose(output) != 0) {
      fprintf(stderr, "vcsolve: cannot write %s: %s\n", o.output.c_str(),
              strerror(errno));
      return usage;
    }
  }

  // Report.
  if (o.json) {
    nlohmann::ordered_json j;
    j["instance"] = o.graph;
    j["format"] = format_name(input->format);
    j["n"] = input->n;
    j["m"] = input->m();
    j["target"] = o.target;
    j["seed"] = best.seed;
    j["size"] = size;
    j["step"] = best.step;
    j["cpu_time"] = best.cpu_time;
    j["wall_time"] = best.wall_time;
    j["verified"] = check.valid;
    j["optimal"] = optimal;
    j["lower_bound"] = reduction.lower_bound;
    j["reduction"] = reduction_json(reduction);
    j["interrupted"] = interrupted;
    j["self_loops"] = input->self_loops;
    if (o.complement) j["complement_m"] = solved_graph->m();
    if (!check.valid) j["fault"] = check.fault;
    if (output_in_json) j["vertices"] = chosen_vertices(kind, *solved_graph, cover);
    if (o.jobs_given) {
      j["jobs"] = o.jobs;
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (const JobReport &r : jobs.jobs) {
        nlohmann::ordered_json e;
        e["seed"] = r.seed;
        e["status"] = status_name(r.status);
        if (r.has_result) {
          e["size"] = r.result.size + reduction.forced;
          e["step"] = r.result.step;
          e["cpu_time"] = r.result.cpu_time;
        } else {
          e["death"] = r.death;
        }
        list.push_back(e);
      }
      j["job_results"] = list;
    }
    print_json(j);
  } else {
    fprintf(report, "c instance = %s\n", o.graph.c_str());
    fprintf(report, "c format = %s\n", format_name(input->format));
    fprintf(report, "c vertices = %d, edges = %" PRId64 "\n", input->n,
            input->m());
    if (input->self_loops > 0)
      fprintf(report, "c self-loops = %" PRId64 " at %zu vertices\n",
              input->self_loops, input->loop_vertices.size());
    if (o.complement)
      fprintf(report, "c complement edges = %" PRId64 "\n", solved_graph->m());
    for (const JobReport &r : jobs.jobs) {
      if (r.has_result)
        fprintf(report, "c job seed %d: %s, size %d at step %" PRId64 "\n",
                r.seed, status_name(r.status), r.result.size + reduction.forced,
                r.result.step);
      else
        fprintf(report, "c job seed %d: died, %s\n", r.seed, r.death.c_str());
    }
    fprintf(report, "c seed = %d\n", best.seed);
    fprintf(report, "c initial solution size = %d\n",
            best.initial_size + reduction.forced);
    fprintf(report, "c Best found vertex cover size = %d\n", size);
    if (o.complement)
      fprintf(report, "c Best found clique size = %d\n", input->n - size);
    fprintf(report, "c searchSteps = %" PRId64 "\n", best.step);
    fprintf(report, "c solveTime = %g\n", best.cpu_time);
    fprintf(report, "c wallTime = %.3f\n", best.wall_time);
    fprintf(report, "c lower bound = %" PRId64 "\n", reduction.lower_bound);
    if (optimal)
      fprintf(report, "c optimal: the cover meets the lower bound\n");
    else
      fprintf(report, "c gap to the lower bound = %" PRId64 "\n",
              size - reduction.lower_bound);
    if (reduction.exact_rules)
      fprintf(report, "c kernel = %d vertices, %" PRId64 " edges, offset %d\n",
              reduction.stats.kernel_n, reduction.stats.kernel_m,
              reduction.forced);
    if (interrupted)
      fprintf(report, "c interrupted: the best cover found before the stop\n");
    if (check.valid)
      fprintf(report, "c verified: every edge is covered\n");
    else
      fprintf(report, "c the solution is wrong: %s\n", check.fault.c_str());
    fflush(report);
  }
  return check.valid ? solved : verification_failed;
}
