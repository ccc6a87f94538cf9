// vcsolve: the everyday front end of the engine. Reads the graph formats
// users have, solves with one seed or many, and gives the cover itself,
// verified, as files, JSON and a report.
#include <malloc.h>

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
#include "vcsolve/early_cover.h"
#include "vcsolve/files.h"
#include "vcsolve/late_bound.h"
#include "vcsolve/options.h"
#include "vcsolve/output.h"
#include "vcsolve/portfolio.h"
#include "vcsolve/problem.h"
#include "vcsolve/progress.h"
#include "vcsolve/reduction_report.h"
#include "vcsolve/report.h"
#include "vcsolve/run_files.h"
#include "vcsolve/exact_stage.h"
#include "vcsolve/stages.h"
#include "vcsolve/stop.h"
#include "vcsolve/verify.h"

// Every allocation of the program comes here, so that running out of
// memory anywhere (the reader, the reductions, the complement) ends in a
// message naming the size, not in an abort. Every plain form of new and
// delete is replaced, so that each pair is malloc and free.
namespace {
std::atomic<size_t> failed_allocation{0};
void *allocate(size_t size) {
  if (void *p = malloc(size ? size : 1)) return p;
  failed_allocation = size;
  return nullptr;
}
}  // namespace
void *operator new(size_t size) {
  if (void *p = allocate(size)) return p;
  throw std::bad_alloc();
}
void *operator new[](size_t size) { return operator new(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept {
  return allocate(size);
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
  return allocate(size);
}
void operator delete(void *p) noexcept { free(p); }
void operator delete[](void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }
void operator delete[](void *p, size_t) noexcept { free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { free(p); }

namespace {

int run(const Options &o, double started) {
  Outputs files;
  if (int status = files.open(o); status >= 0) return status;
  Progress progress(Progress::choose(o.quiet, o.progress), started);

  // Read.
  auto input = std::make_shared<EdgeGraph>();
  if (int status = read_input(o, progress, *input); status >= 0) return status;

  // Transform: the graph or its complement.
  std::shared_ptr<const EdgeGraph> solved_graph;
  if (int status = transform(o, input, solved_graph); status >= 0)
    return status;
  if (!o.verify.empty()) return verify_mode(o, *input, *solved_graph);
  std::string why;
  if (files.output.is_open() && o.write == WriteKind::cover &&
      !fits_pace_form(*solved_graph, why))
    return refuse(o.graph + ": " + why);

  // Reduce.
  set_phase(Phase::reducing);
  // On a large graph the bounds are computed beside the first cover and
  // the search; the exact stage and a kernel file want them first.
  const bool bounds_may_wait = solved_graph->m() >= late_bound_from &&
                               o.method != "exact" && !files.kernel.is_open();
  // A graph the search for large covers is likely for has its first cover
  // before the reduction, on the rows the reduction then takes over: on
  // the 10-million-edge uniform graph 0.8 s after the read, where the
  // reduction and the kernel's own first cover took 2.6 s.
  vcreduce::InputRows rows;
  CoverFlags early;
  if (bounds_may_wait &&
      early_cover_wanted(*solved_graph, search_kind != SearchKind::classic)) {
    rows = vcreduce::input_rows(solved_graph->n, solved_graph->edges);
    early = early_cover(*solved_graph, rows);
    if (!early.empty()) {
      int64_t size = 0;
      for (char member : early) size += member;
      progress.first_cover_of_graph(size);
      set_cover_at_hand();
    }
  }
  Reduction reduction =
      reduce(solved_graph, !o.no_reduce, bounds_may_wait,
             rows.start.empty() ? nullptr : &rows, !early.empty());
  const EdgeGraph &kernel = *reduction.graph;
  progress.phase("reduction",
                 "kernel " + std::to_string(kernel.n) + " vertices, " +
                     std::to_string(reduction.m) + " edges, offset " +
                     std::to_string(reduction.forced) + ", lower bound " +
                     std::to_string(reduction.lower_bound) +
                     (reduction.bounds_pending ? " so far" : ""));
  if (o.progress) print_reduction(stderr, reduction, *solved_graph);
  if (files.kernel.is_open()) {
    write_kernel(files.kernel.stream(), o.graph, reduction);
    if (!files.kernel.finish(why))
      return refuse("cannot write " + files.kernel.name() + ": " + why);
  }

  // A cover at the graph's own clique-partition bound, where that bound
  // beats the reductions'.
  settle_at_partition_bound(o, *solved_graph, reduction);

  // The graph as read waits for the final verification beside the
  // search's arrays, 8 bytes an edge (a fifth of them on the 10-million-
  // edge graphs), unless its file can be read again then. After a stop
  // the answer comes at once: the edges stay for a check in memory, not a
  // second read of the file.
  ReleasedInput released;
  if (reduction.graph.get() != solved_graph.get() &&
      solved_graph.get() == input.get() && stop_cause() == StopCause::none) {
    release_input_edges(o.graph, read_options_of(o), late_bound_from, *input,
                        released);
  }

  // Search.
  set_phase(Phase::searching);
  JobsOutcome jobs;
  if (int status = search(o, reduction, progress, files, jobs, &early);
      status >= 0)
    return status;
  early = CoverFlags();

  // Lift, verify.
  set_phase(Phase::writing);
  CoverFlags cover;
  RunFacts facts = judge(o, reduction, *solved_graph, jobs, cover, &released);
  facts.input = input.get();

  // Write.
  const SearchResult &best = *facts.best;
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
  if (int status = files.finish(); status >= 0) return status;

  // Report.
  facts.total_cpu = total_cpu_seconds();
  facts.total_wall = monotonic_seconds() - started;
  Report report = build_run_report(facts);
  if (o.json) print_json(report);
  // With the answer on standard output, the text report moves to standard
  // error so the output can be piped to a validator.
  else print_run_report(o.output == "-" ? stderr : stdout, report);
  if (!finish_stdout(why))
    return refuse("cannot write standard output: " + why);
  if (!facts.check.valid) return verification_failed;
  return files.commit();
}

}  // namespace

int main(int argc, char **argv) {
  double started = monotonic_seconds();
  // glibc raises its threshold for mapping a block on its own each time
  // such a block is freed, so that the reduction's working arrays, freed,
  // stayed in the heap under the engine's: on the 10-million-edge uniform
  // graph 576 MB at the peak against 463 MB with the threshold held at
  // its default.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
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
