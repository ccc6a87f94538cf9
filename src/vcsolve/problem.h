// What is solved, between reading and searching: the graph as read or its
// complement, then a reduction stage that may shrink it. A reduction hands
// the search a smaller graph and lifts the cover found there back to a
// cover of the graph it was given.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "formats/graph_formats.h"
#include "reduce/reduce.h"

// The complement on the same vertices, edges in increasing order of their
// ends. Throws std::runtime_error, naming the sizes, when it would not fit
// in memory or in the 32-bit graph store.
EdgeGraph complement_of(const EdgeGraph &g);

using CoverFlags = std::vector<char>;  // [1, n]: 1 for cover members

struct Reduction {
  std::shared_ptr<const EdgeGraph> graph;  // handed to the search
  // Vertices the reduction has already put in every cover it lifts to: a
  // target for the whole graph is target - forced on the reduced one.
  int forced = 0;
  // A cover of `graph` to a cover of the graph reduce() was given.
  std::function<CoverFlags(const CoverFlags &)> lift;
  // A cover of the graph reduce() was given to a set of `graph`'s
  // vertices, each standing for the input vertex it keeps the id of: a
  // start for a search, not always a cover of `graph` (a fold's vertex
  // stands for three).
  std::function<CoverFlags(const CoverFlags &)> restrict;

  // From the exact reduction stage (src/reduce).
  bool exact_rules = false;  // the rules ran (not --no-reduce)
  // No cover of the given graph is smaller: a cover this size is optimal.
  int64_t lower_bound = 0;
  int64_t lp_bound = 0, clique_bound = 0;
  vcreduce::ReduceStats stats;
  // The bounds are left for later (vcsolve/late_bound.h): lower_bound and
  // lp_bound hold what is known without them (the LP's, when the last LP
  // round found it), clique_bound 0.
  bool bounds_pending = false;
  int64_t kernel_twice_lp = -1;  // as vcreduce::Reduction has it
  // The kernel went straight into the engine's graph store (installed),
  // so `graph` holds its vertex count but no edges; m counts them either
  // way.
  bool installed = false;
  int64_t m = 0;
  // A stop came during the reduction, which was given up: `graph` is the
  // graph as given, lift and restrict the identity, no bound known.
  bool abandoned = false;

  // A cover of the given graph at its own clique-partition bound, looked
  // for before the kernel is searched (vcsolve/exact_stage.h).
  struct Partition {
    bool ran = false;
    // Found: `graph` is then empty, `forced` the cover's size and `lift`
    // gives the cover; `offset` keeps the reductions' own.
    bool found = false;
    bool on_kernel = false;  // else on the given graph
    int64_t bound = 0;       // no cover of the given graph is smaller
    int n = 0, cliques = 0, slack = 0, offset = 0;
    int64_t m = 0;
    double seconds = 0;
  } partition;
};

// With exact_rules, the exact reductions (degree 0/1, triangle, fold,
// domination, LP crown) shrink g to a kernel; otherwise, and also when the
// rules remove nothing, the search gets g itself, edges in file order, so
// it runs exactly as vcover would. The lower bound is computed either way;
// with bounds_may_wait, when the search gets a kernel (not g itself), it is
// left pending for vcsolve/late_bound.h to compute beside the search, and a
// large kernel is written straight into the engine's graph store, which
// then holds it installed, instead of into a list the store would copy.
// rows, when given, are vcreduce::input_rows(g->n, g->edges), taken over
// by the reduction when g has no loops. With stoppable (a cover is at
// hand), a stop (vcsolve/stop.h) gives the reduction up where it is
// (Reduction::abandoned), and leaves out the bounds not yet known.
Reduction reduce(std::shared_ptr<const EdgeGraph> g, bool exact_rules = true,
                 bool bounds_may_wait = false,
                 vcreduce::InputRows *rows = nullptr, bool stoppable = false);
