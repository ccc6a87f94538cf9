// The stages of a run between the command line and the report, in their
// order: read, transform, reduce (src/reduce, through problem.h), search,
// lift and verify. Each that can fail returns -1 to go on, else the exit
// status after its message.
#pragma once

#include <memory>

#include "vcsolve/options.h"
#include "vcsolve/portfolio.h"
#include "vcsolve/problem.h"
#include "vcsolve/progress.h"
#include "vcsolve/report.h"
#include "vcsolve/run_files.h"
#include "vcsolve/verify.h"

// How --ignore-weights and the like read the graph file, for every read
// of it: the first and the one that verifies the cover.
ReadOptions read_options_of(const Options &o);

// The graph file as read, with its warnings.
int read_input(const Options &o, Progress &progress, EdgeGraph &input);

// The graph the run solves: the input or, with --complement, its
// complement.
int transform(const Options &o, std::shared_ptr<const EdgeGraph> input,
              std::shared_ptr<const EdgeGraph> &solved);

// --verify: the cover file checked against the solved graph and reported.
int verify_mode(const Options &o, const EdgeGraph &input, const EdgeGraph &g);

// The portfolio on the kernel. A cover at the lower bound is optimal, so
// the search stops there even when no target is given.
// Bounds the reduction left pending are computed beside it and written
// into `reduction` before it returns. With early, a cover of the graph the
// reduction was given, the search for large covers starts from it.
int search(const Options &o, Reduction &reduction, Progress &progress,
           Outputs &files, JobsOutcome &jobs,
           const CoverFlags *early = nullptr);

// The best cover lifted to the solved graph and verified there, with what
// the report says of it. cover receives the lifted cover.
// With `released`, the solved graph's edges were let go and are read
// again from its file.
RunFacts judge(const Options &o, const Reduction &reduction,
               const EdgeGraph &solved, const JobsOutcome &jobs,
               CoverFlags &cover, const ReleasedInput *released = nullptr);
