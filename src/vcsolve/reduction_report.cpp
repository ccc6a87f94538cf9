/*
 * Reports a finished reduction in two forms: statistics in prose, and the kernel as DIMACS text.
 * Both read the Reduction without changing it, and print_bounds() words the bounds for either
 * outcome of the rules.
 */
#include "vcsolve/reduction_report.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "vcsolve/files.h"

namespace {

// "lower bound B (LP L, cliques C)", or with so_far what is known of it
// so far.
void print_bounds(FILE *out, const Reduction &r, bool so_far) {
  // While the clique bound is pending its field holds 0, so the text says it is still being
  // computed instead of printing that 0.
  if (so_far)
    fprintf(out, "lower bound %" PRId64 " so far (LP %" PRId64
                 ", cliques beside the search)",
            r.lower_bound, r.lp_bound);
  else
    fprintf(out, "lower bound %" PRId64 " (LP %" PRId64 ", cliques %" PRId64
                 ")",
            r.lower_bound, r.lp_bound, r.clique_bound);
}

}  // namespace

void print_reduction(FILE *out, const Reduction &r, const EdgeGraph &given) {
  const vcreduce::ReduceStats &s = r.stats;
  if (!r.exact_rules) {
    fprintf(out, "vcsolve: reduction off; ");
    print_bounds(out, r, false);
    fprintf(out, " in %.3fs\n", s.seconds_total);
    return;
  }
  // The kernel's sizes come from the statistics: a kernel written straight into the engine's store
  // leaves r.graph without edges.
  fprintf(out,
          "vcsolve: reduction: %d vertices, %" PRId64 " edges -> kernel %d "
          "vertices, %" PRId64 " edges; offset %d; ",
          given.n, given.m(), s.kernel_n, s.kernel_m, r.forced);
  print_bounds(out, r, r.bounds_pending);
  fprintf(out, "; %.3fs\n", s.seconds_total);
  fprintf(out, "vcsolve: reduction rules:");
  for (int i = 0; i < vcreduce::kRuleCount; i++) {
    const vcreduce::RuleStats &x = s.rule[i];
    // Rules that never applied are left out of the line.
    if (x.applications == 0) continue;
    fprintf(out, " %s %" PRId64 "x -%" PRId64 "v -%" PRId64 "e;",
            vcreduce::rule_name(static_cast<vcreduce::Rule>(i)),
            x.applications, x.vertices_removed, x.edges_removed);
  }
  if (s.parallel_edges > 0)
    fprintf(out, " parallel edges -%" PRId64 "e;", s.parallel_edges);
  fprintf(out, " LP rounds %d\n", s.lp_rounds);
  fflush(out);
}

// Needs the kernel's edges in r.graph; with r.installed set, no edge lines would be written.
void write_kernel(FILE *f, const std::string &instance, const Reduction &r) {
  const EdgeGraph &k = *r.graph;
  fprintf(f, "c kernel of %s by vcsolve's exact reductions\n",
          printable(instance).c_str());
  fprintf(f, "c offset %d\n", r.forced);
  // With offset 3, a kernel cover of 5 means 8 for the graph.
  fprintf(f, "c minimum cover of the graph = offset + minimum cover of "
             "this kernel\n");
  fprintf(f, "c lower bound %" PRId64 "\n", r.lower_bound);
  fprintf(f, "p edge %d %" PRId64 "\n", k.n, k.m());
  for (const Edge &e : k.edges) fprintf(f, "e %d %d\n", e.end1, e.end2);
}
