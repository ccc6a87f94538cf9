/*
 * Gathers the facts of a solve or of a verification into an ordered JSON object, then writes that
 * object either as one line of JSON or as lines starting with "c ". The text printers see only the
 * object, so the builders steer them through it: an optional key that is missing means its line is
 * not printed. Sizes and lower bounds in the run report count the vertices the reduction forced
 * into the cover, so figures that come from a search on the kernel have them added here.
 */
#include "vcsolve/report.h"

#include <cinttypes>
#include <cmath>

#include "vcsolve/files.h"

namespace {

Report reduction_json(const Reduction &r) {
  const vcreduce::ReduceStats &s = r.stats;
  Report j;
  j["enabled"] = r.exact_rules;
  j["kernel_n"] = s.kernel_n;
  j["kernel_m"] = s.kernel_m;
  // A partition that was found brings its own offset; otherwise the offset is the number of
  // vertices forced into the cover.
  j["offset"] = r.partition.found ? r.partition.offset : r.forced;
  j["lp_bound"] = r.lp_bound;
  j["clique_bound"] = r.clique_bound;
  j["parallel_edges"] = s.parallel_edges;
  j["lp_rounds"] = s.lp_rounds;
  Report rules = Report::object();
  // The index serves both as position in the statistics and as Rule value, so the rules must be
  // numbered from 0 without gaps, in the order of s.rule.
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

// To the microsecond, the clocks' resolution.
double micro(double seconds) { return std::round(seconds * 1e6) / 1e6; }

// Strings are returned bare because dump() would put them in quotes; numbers come out as JSON
// writes them. The key must exist: operator[] on a const object does not add a missing one, so
// callers test optional keys with contains() first.
std::string text(const Report &j, const char *key) {
  return j[key].is_string() ? j[key].get<std::string>() : j[key].dump();
}

}  // namespace

void print_json(const Report &report) {
  // Indent -1 keeps the object on one line. The replace handler puts U+FFFD where the default one
  // would throw on invalid UTF-8.
  write_stdout(
      report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
      "\n");
}

Report build_run_report(const RunFacts &f) {
  const Options &o = *f.options;
  const EdgeGraph &input = *f.input;
  const Reduction &reduction = *f.reduction;
  const SearchResult &best = *f.best;
  Report j;
  j["instance"] = printable(o.graph);
  j["format"] = format_name(input.format);
  j["n"] = input.n;
  j["m"] = input.m();
  j["target"] = o.target;
  j["seed"] = best.seed;
  j["method"] = best.method;
  j["search"] = best.large ? "large" : "classic";
  // The search's size is the kernel's: a first cover of 40 with 10 vertices forced is reported as
  // 50. f.size below already includes the forced ones.
  j["initial_size"] = best.initial_size + reduction.forced;
  j["size"] = f.size;
  // The vertices outside a cover of the complement are pairwise adjacent in the input: with n =
  // 100 and a cover of 88, the clique has 12.
  if (o.complement) j["clique_size"] = input.n - f.size;
  j["step"] = best.step;
  j["cpu_time"] = micro(best.cpu_time);
  j["wall_time"] = micro(best.wall_time);
  j["verified"] = f.check.valid;
  j["optimal"] = f.optimal;
  j["lower_bound"] = f.lower_bound;
  j["gap"] = f.size - f.lower_bound;
  if (f.solve_method) j["solve_method"] = f.solve_method;
  if (f.exact) j["exact"] = *f.exact;
  j["stop_reason"] = stop_reason_name(f.stop);
  j["reduction"] = reduction_json(reduction);
  j["interrupted"] = f.stop == StopReason::interrupted;
  j["self_loops"] = input.self_loops;
  if (input.self_loops > 0)
    j["self_loop_vertices"] = input.loop_vertices.size();
  if (o.complement) j["complement_m"] = f.solved->m();
  j["time_limit"] = o.time;
  if (o.wall_limit) j["wall_limit"] = *o.wall_limit;
  j["total_cpu"] = micro(f.total_cpu);
  j["total_wall"] = micro(f.total_wall);
  j["total_steps"] = f.total_steps;
  j["version"] = vcsolve_version;
  j["commit"] = vcsolve_commit;
  if (!f.check.valid) j["fault"] = f.check.fault;
  // Set only beside a failed check, so that the text report can tell a cover that could not be
  // verified from a wrong one.
  if (!f.check.valid && f.check.unverified) j["unverified"] = true;
  if (f.vertices) j["vertices"] = *f.vertices;
  // Shares its key with the line above and comes second, so names replace numbers when both are
  // given.
  if (f.vertex_names) j["vertices"] = *f.vertex_names;
  // f.jobs is dereferenced only in this branch.
  if (o.jobs_given) {
    j["jobs"] = o.jobs;
    Report list = Report::array();
    for (const JobReport &r : f.jobs->jobs) {
      Report e;
      e["seed"] = r.seed;
      e["status"] = status_name(r.status);
      // A job has either the result keys or "death"; print_run_report() tells the two apart by
      // "size".
      if (r.has_result) {
        e["method"] = r.result.method;
        e["size"] = r.result.size + reduction.forced;
        e["step"] = r.result.step;
        e["cpu_time"] = micro(r.result.cpu_time);
      } else {
        e["death"] = r.death;
      }
      list.push_back(e);
    }
    j["job_results"] = list;
  }
  return j;
}

void print_run_report(FILE *out, const Report &j) {
  fprintf(out, "c instance = %s\n", text(j, "instance").c_str());
  fprintf(out, "c format = %s\n", text(j, "format").c_str());
  fprintf(out, "c vertices = %s, edges = %s\n", text(j, "n").c_str(),
          text(j, "m").c_str());
  // Tests the vertex count because "self_loops" is present in each run report, even when it is 0.
  if (j.contains("self_loop_vertices"))
    fprintf(out, "c self-loops = %s at %s vertices\n",
            text(j, "self_loops").c_str(), text(j, "self_loop_vertices").c_str());
  if (j.contains("complement_m"))
    fprintf(out, "c complement edges = %s\n", text(j, "complement_m").c_str());
  if (j.contains("job_results"))
    for (const Report &r : j["job_results"]) {
      if (r.contains("size"))
        fprintf(out, "c job seed %s: %s, size %s at step %s\n",
                text(r, "seed").c_str(), text(r, "status").c_str(),
                text(r, "size").c_str(), text(r, "step").c_str());
      else
        fprintf(out, "c job seed %s: died, %s\n", text(r, "seed").c_str(),
                text(r, "death").c_str());
    }
  fprintf(out, "c seed = %s\n", text(j, "seed").c_str());
  // Only a method other than the plain search gets a line.
  if (j["method"] != "search")
    fprintf(out, "c method = %s\n", text(j, "method").c_str());
  fprintf(out, "c initial solution size = %s\n",
          text(j, "initial_size").c_str());
  fprintf(out, "c Best found vertex cover size = %s\n", text(j, "size").c_str());
  if (j.contains("clique_size"))
    fprintf(out, "c Best found clique size = %s\n",
            text(j, "clique_size").c_str());
  fprintf(out, "c searchSteps = %s\n", text(j, "step").c_str());
  fprintf(out, "c solveTime = %g\n", j["cpu_time"].get<double>());
  fprintf(out, "c wallTime = %.3f\n", j["wall_time"].get<double>());
  fprintf(out, "c lower bound = %s\n", text(j, "lower_bound").c_str());
  // Besides "components", the figures read here without a test must be in the object; "note" alone
  // may be missing.
  if (j.contains("exact")) {
    const Report &e = j["exact"];
    fprintf(out,
            "c exact: %zu components, %s nodes, %.3f s, lower bound %s%s\n",
            e["components"].size(), text(e, "nodes").c_str(),
            e["seconds"].get<double>(), text(e, "lower_bound").c_str(),
            e["stopped"] == true ? ", stopped" : "");
    if (e.contains("note"))
      fprintf(out, "c exact: %s\n", text(e, "note").c_str());
  }
  // Goes by the flag and not by a gap of zero, since judge() sets the flag only for a cover that
  // passed its check.
  if (j["optimal"] == true)
    fprintf(out, "c optimal: the cover meets the lower bound\n");
  else
    fprintf(out, "c gap to the lower bound = %" PRId64 "\n",
            j["size"].get<int64_t>() - j["lower_bound"].get<int64_t>());
  const Report &r = j["reduction"];
  if (r["enabled"] == true)
    fprintf(out, "c kernel = %s vertices, %s edges, offset %s\n",
            text(r, "kernel_n").c_str(), text(r, "kernel_m").c_str(),
            text(r, "offset").c_str());
  fprintf(out, "c stop reason = %s\n", text(j, "stop_reason").c_str());
  if (j["interrupted"] == true)
    fprintf(out, "c interrupted: the best cover found before the stop\n");
  fprintf(out, "c total = %.6f s cpu, %.6f s wall, %s steps\n",
          j["total_cpu"].get<double>(), j["total_wall"].get<double>(),
          text(j, "total_steps").c_str());
  // Three outcomes: valid, not verified, wrong. The last two print "fault", which the builder
  // stores whenever the check is not valid.
  if (j["verified"] == true)
    fprintf(out, "c verified: every edge is covered\n");
  else if (j.contains("unverified"))
    fprintf(out, "c the cover is not verified: %s\n", text(j, "fault").c_str());
  else
    fprintf(out, "c the solution is wrong: %s\n", text(j, "fault").c_str());
}

// Format, n and m describe the graph as read, even when the list was checked against its
// complement.
Report build_verify_report(const VerifyFacts &f) {
  const Options &o = *f.options;
  Report j;
  j["instance"] = printable(o.graph);
  j["format"] = format_name(f.input->format);
  j["n"] = f.input->n;
  j["m"] = f.input->m();
  j["cover_file"] = printable(o.verify);
  // What was checked, in the graph's terms: under --complement a set is a
  // clique of the graph as read, a cover one of its complement.
  const bool complement = o.complement;
  j["lists"] = f.independent_set ? (complement ? "clique" : "independent-set")
                                 : "cover";
  j["complement"] = complement;
  // A refused file has no size to report, and print_verify_report() then leaves out the size line.
  if (!f.check.file_refused) j["size"] = f.check.size;
  j["verified"] = f.check.valid;
  if (!f.check.valid) j["fault"] = f.check.fault;
  j["version"] = vcsolve_version;
  return j;
}

void print_verify_report(FILE *out, const Report &j) {
  // "cover" in the object stands for two cases, which "complement" separates, so it is looked at
  // last.
  const char *what = j["lists"] == "clique"            ? "clique"
                     : j["lists"] == "independent-set" ? "independent set"
                     : j["complement"] == true ? "cover of the complement"
                                               : "cover";
  fprintf(out, "c cover file = %s\n", text(j, "cover_file").c_str());
  if (j.contains("size"))
    fprintf(out, "c %s size = %s\n", what, text(j, "size").c_str());
  if (j["verified"] == true)
    fprintf(out, "c the %s is valid\n", what);
  else
    fprintf(out, "c the %s is not valid: %s\n", what, text(j, "fault").c_str());
}
