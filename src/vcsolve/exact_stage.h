// The exact stage in vcsolve's portfolio: the kernel's components solved
// to proven optimality (src/exact). With one search it runs as a short
// probe first, then after the search with its best cover as the first
// incumbent; with several it runs beside them in this process, pruning
// against the best cover any of them holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "exact/exact.h"
#include "formats/graph_formats.h"
#include "vcsolve/options.h"
#include "vcsolve/portfolio.h"
#include "vcsolve/problem.h"
#include "vcsolve/report.h"

enum class SolveMethod { automatic, search, exact };
SolveMethod parse_solve_method(const std::string &name);

// auto's rule, per kernel: the exact stage takes a kernel of at most
// kAutoExactMaxN vertices, and a sparse one (density 2m / (n(n-1)) below
// kAutoSparseDensity, which branch-and-reduce gets) of at most
// kAutoSparseMaxN. Any other stays with the search alone, which then runs
// exactly as it would without this stage: on BHOSLIB (1150 vertices and
// more, density 0.06 and more) the tree proves nothing. The sparse PACE
// kernels (2955 to 120695 vertices) are proven by the tree or not at all:
// vc-exact_115 in 0.1 s, 191 in 9 s, where the search alone stays 2 to 8
// above the optimum for 60 s.
constexpr int kAutoExactMaxN = 1100;
constexpr double kAutoSparseDensity = 0.01;
constexpr int kAutoSparseMaxN = 200000;
bool exact_wanted(SolveMethod method, const Reduction &reduction);
// A kernel above kAutoExactMaxN that auto gives the exact stage: never one
// held only in the engine's graph store or whose bounds are still pending
// (a graph of a million edges or more), which stays the search's.
bool large_sparse(const Reduction &reduction);

// The short search before the tree: a twentieth, at most a second.
double probe_share(double seconds);
// The tree's look at a kernel whose cover is close to the bound: a
// hundredth, at most a tenth of a second (san400_0.7_3's complement is
// proven from the search's cover in one node, 2 ms).
double glimpse_share(double seconds);
// A cover this close to the lower bound is left to the search, which finds
// covers better than the tree, after the tree's glimpse: within a vertex,
// or a fiftieth of the kernel's vertices (not on a large sparse kernel,
// where the tree finds what the search misses, nor with --method exact).
bool bound_is_close(int64_t best, int64_t lower_bound, int kernel_n);

// Before the kernel is searched: a cover at the clique-partition bound
// (vcexact::clique_partition) asked of the SAT solver at slack 0, 1, ...,
// on the kernel or on the graph as read, whichever has the higher bound
// (the kernel on a tie). The reductions can fold away what makes that
// bound tight: on a 3-SAT formula encoded as a cover (vc-exact_099: an
// edge per variable, a triangle per clause) the graph as read has a
// partition whose bound is the optimum, 16300, where the reductions' is
// 16200 and the tree's reaches 16294 in a minute; CaDiCaL finds the cover
// in 0.05 s. Elsewhere the kernel's packed partition is the better one
// (vc-exact_183, 153). auto runs it (with --target as without) where
// the solved graph is sparse (density
// below kAutoSparseDensity: the dense graphs are the clique method's), the
// reductions left a kernel held as a list and larger than the small exact
// member takes, their bounds are known, no vertex has a loop and the
// partition's bound is at least theirs; for at
// most kPartitionShare of the time (the covers of vc-exact_087 to 193
// came in 0.03 to 3.6 s alone, 153's after six refutations in 7 s; a
// slack that is hard to refute takes the whole share, so it stays a small
// one). A cover found there is optimal outright (every smaller slack
// failed); each slack refuted raises the lower bound by one either way.
constexpr double kPartitionShare = 0.2;
bool partition_wanted(const Options &o, const EdgeGraph &solved,
                      const Reduction &reduction);
// Where found, `reduction` is made one that holds the cover outright (an
// empty kernel, the cover's size forced); otherwise only its lower bound
// may rise.
void settle_at_partition_bound(const Options &o, const EdgeGraph &solved,
                               Reduction &reduction);

// The search phase's clocks when it began: vcsolve's CPU seconds (this
// process: the searches of --jobs run in their own) and the monotonic
// clock. A cover found after the short search, by the exact stage or by
// the search that follows it, is dated from them, so that the time spent
// before it counts.
struct PhaseClock {
  double cpu = 0, wall = 0;
  static PhaseClock now();
};

struct ExactOutcome {
  // When the stage first held a cover of a size, on the clocks of
  // PhaseClock, and the tree's nodes then; cpu < 0: never.
  struct Found {
    double cpu = -1, wall = -1;
    int64_t nodes = 0;
  };
  bool ran = false;
  vcexact::Result result;  // cover indexed [1, kernel n]
  Found found;             // of the result's size, by the tree or beside it
  std::string note;        // a fallback, when one happened
  // The clique local search beside the tree, when it ran (dense kernels):
  // the size of its best cover, its steps and seconds, and whether the
  // result's cover is its.
  struct Local {
    bool ran = false, answered = false;
    int64_t size = 0, steps = 0;
    double seconds = 0;
    Found found;  // of its best cover (the end of the slice that found it)
  } local;
};

// Solves the kernel with `cover` (indexed [1, n], covering it; may be
// empty) as the incumbent until `seconds` pass, vcsolve is asked to stop,
// or `stop` says so. `upper` (may be empty) gives the best cover size held
// elsewhere. Progress lines on standard error with `progress`; `forced` is
// added to the sizes shown. With `goal` above 0 it ends once a cover of at
// most that size is held (by the tree, or as `upper` gives).
ExactOutcome run_exact_stage(const EdgeGraph &kernel,
                             const std::vector<char> &cover, double seconds,
                             const Progress &progress, int64_t forced,
                             std::function<int64_t()> upper = {},
                             std::function<bool()> stop = {},
                             int64_t goal = 0);

// A cover of `kernel` (indexed [1, n], checked by whoever found it: the
// clique local search) as the stage's answer where it is smaller than the
// tree's, or where the tree did not run (out of memory); its vertices
// without an edge are dropped. Each of the tree's components then has
// that cover's size on its vertices, optimal only where its bound meets
// it, so that their sizes add up to the answer. False, and nothing
// changes, where the cover is not taken.
bool answer_with_local(ExactOutcome &exact, const EdgeGraph &kernel,
                       std::vector<char> cover);

// The "exact" object of the JSON report.
Report exact_report(const ExactOutcome &outcome, int64_t forced);

// The stage's answer into the searches' (`jobs` holds a best result): its
// cover where smaller, its bound and report; where the tree ran out of
// memory, the clique local search's cover where smaller than the
// searches', the note on standard error saying whose cover stands. A
// cover of the stage's becomes `jobs.answer`, every search keeping its own
// result: the run's seed, the tree's nodes when it found the cover for
// its step (0 for the clique local search's), and the CPU and wall
// seconds from `clock` to that moment, as its trace row says.
JobsOutcome merge_exact(JobsOutcome &jobs, const ExactOutcome &exact,
                        const Options &o, int64_t forced,
                        const TraceRow &trace, const PhaseClock &clock);

// run_portfolio() with the exact stage as --method asks: with one search,
// a short search, then the tree (or its glimpse) from its cover, then the
// search for what is left; with several, the tree beside them for the
// whole time. A target only ends the run once a cover of its size is held. A smaller cover the tree finds replaces the best result's;
// the outcome's lower_bound and exact say what the tree proved.
JobsOutcome run_portfolio_with_exact(const Options &o,
                                     const Reduction &reduction,
                                     const std::vector<Member> &members,
                                     PortfolioGoal aim, Progress &progress,
                                     const TraceRow &trace);
