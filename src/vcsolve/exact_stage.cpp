#include "vcsolve/exact_stage.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cinttypes>
#include <cstdio>
#include <new>
#include <system_error>
#include <thread>
#include <memory>

#include "exact/clique_local.h"
#include "exact/line_graph.h"
#include "exact/partition.h"
#include "vcsolve/clock.h"
#include "vcsolve/progress.h"
#include "vcsolve/small_exact.h"
#include "vcsolve/stop.h"

SolveMethod parse_solve_method(const std::string &name) {
  if (name == "search") return SolveMethod::search;
  if (name == "exact") return SolveMethod::exact;
  return SolveMethod::automatic;
}

// Below kAutoSparseDensity: the dense graphs are the clique method's.
static bool sparse(const EdgeGraph &g) {
  const double pairs = double(g.n) * double(g.n - 1) / 2;
  return double(g.edges.size()) < kAutoSparseDensity * pairs;
}

bool large_sparse(const Reduction &reduction) {
  const EdgeGraph &kernel = *reduction.graph;
  if (reduction.installed || reduction.bounds_pending) return false;
  if (kernel.n <= kAutoExactMaxN || kernel.n > kAutoSparseMaxN) return false;
  return sparse(kernel);
}

bool exact_wanted(SolveMethod method, const Reduction &reduction) {
  const EdgeGraph &kernel = *reduction.graph;
  if (kernel.n == 0 || method == SolveMethod::search) return false;
  return method == SolveMethod::exact || kernel.n <= kAutoExactMaxN ||
         large_sparse(reduction);
}

bool partition_wanted(const Options &o, const EdgeGraph &solved,
                      const Reduction &reduction) {
  if (parse_solve_method(o.method) == SolveMethod::search) return false;
  // A target every cover meets (the offset and the whole kernel) ends the
  // run at the search's first cover, which this step would only delay.
  if (o.target > 0 &&
      o.target >= int64_t(reduction.forced) + reduction.graph->n)
    return false;
  // A kernel the small exact member takes is answered at once anyway
  // (luxembourg.osm's 8 vertices: 0.04 s in all, 0.25 s with this step).
  if (reduction.graph->n <= small_exact_limit) return false;
  if (reduction.bounds_pending || reduction.installed ||
      !solved.loop_vertices.empty())
    return false;
  if (solved.n > kAutoSparseMaxN || solved.n < 2) return false;
  return sparse(solved);
}

void settle_at_partition_bound(const Options &o, const EdgeGraph &solved,
                               Reduction &reduction) {
  // After a stop the answer is wanted now.
  if (!partition_wanted(o, solved, reduction) ||
      stop_cause() != StopCause::none)
    return;
  const double budget = o.wall_limit ? std::min(o.time, *o.wall_limit) : o.time;
  const double start = monotonic_seconds();
  // The graph as read and the kernel, each with its own partition: the
  // SAT solver gets the one whose bound is higher, the kernel on a tie (it
  // is smaller, and there vc-exact_183's cover at slack 0 came in 3.6 s,
  // against 23 s on the graph as read; vc-exact_153's slacks 0 to 6 were
  // refuted and its cover found at 7 in 7 s).
  const EdgeGraph &kernel = *reduction.graph;
  vcexact::Graph g = vcexact::graph_from_edges(kernel.n, kernel.edges);
  std::vector<int> clique_of;
  int count = vcexact::clique_partition(g, clique_of);
  const int64_t offset = reduction.forced;
  int64_t at_zero = offset + g.n - count;
  bool on_kernel = true;
  // Where the reductions removed nothing the kernel is the graph itself.
  if (reduction.graph.get() != &solved) {
    vcexact::Graph read = vcexact::graph_from_edges(solved.n, solved.edges);
    std::vector<int> read_clique_of;
    const int read_count = vcexact::clique_partition(read, read_clique_of);
    if (int64_t(read.n) - read_count > at_zero) {
      g = std::move(read);
      clique_of = std::move(read_clique_of);
      count = read_count;
      at_zero = int64_t(g.n) - count;
      on_kernel = false;
    }
  }
  if (at_zero < reduction.lower_bound) return;
  Reduction::Partition &p = reduction.partition;
  p.ran = true;
  p.on_kernel = on_kernel;
  p.cliques = count;
  p.bound = at_zero;
  p.n = g.n;
  p.m = g.m();
  const double deadline = start + budget * kPartitionShare;
  vcexact::Tree tree;
  tree.stop = [deadline] {
    return stop_cause() != StopCause::none || monotonic_seconds() >= deadline;
  };
  std::vector<char> cover;
  for (int slack = 0; slack <= vcexact::kPartitionMaxSlack; slack++) {
    const vcexact::PartitionAnswer answer = vcexact::partition_sat(
        g, clique_of, count, slack, -1, cover, tree);
    if (answer == vcexact::PartitionAnswer::gave_up) break;
    if (answer == vcexact::PartitionAnswer::none) {
      p.bound = at_zero + slack + 1;
      continue;
    }
    p.slack = slack;
    p.found = true;
    break;
  }
  p.seconds = monotonic_seconds() - start;
  CoverFlags flags;
  if (p.found) {
    // Never trust the solver's word: a cover that misses an edge, or is
    // larger than the slack allows, is dropped.
    flags.assign(size_t(g.n) + 1, 0);
    for (int v = 0; v < g.n; v++) flags[size_t(v) + 1] = cover[size_t(v)];
    if (on_kernel) flags = reduction.lift(flags);
    p.found = flags.size() == size_t(solved.n) + 1;
    int64_t size = 0;
    for (size_t v = 1; p.found && v < flags.size(); v++) size += flags[v] != 0;
    for (const Edge &e : solved.edges)
      if (p.found && !flags[size_t(e.end1)] && !flags[size_t(e.end2)])
        p.found = false;
    if (size != p.bound) p.found = false;
  }
  reduction.lower_bound = std::max(reduction.lower_bound, p.bound);
  if (o.progress)
    fprintf(stderr,
            "c partition %.1fs on the %s, cliques %d lower %" PRId64 "%s\n",
            p.seconds, on_kernel ? "kernel" : "graph as read", count, p.bound,
            p.found ? ", a cover that size" : "");
  if (!p.found) return;
  p.offset = int(offset);
  auto empty = std::make_shared<EdgeGraph>();
  empty->format = solved.format;
  reduction.graph = std::move(empty);
  reduction.m = 0;
  reduction.installed = false;
  reduction.forced = int(p.bound);
  reduction.lift = [flags](const CoverFlags &) { return flags; };
  reduction.restrict = [](const CoverFlags &) { return CoverFlags(1, 0); };
}

double probe_share(double seconds) { return std::min(1.0, seconds / 20); }

double glimpse_share(double seconds) { return std::min(0.1, seconds / 100); }

// The tree's share of what is left after the short search when the cover
// is far from the bound: the dense 200-vertex PACE graphs took it 2 to 47 s
// of a 60 s run; the rest goes to the search should the tree not prove.
constexpr double tree_share = 0.85;
// On a large sparse kernel the tree proves in seconds or not at all
// (vc-exact_115 0.1 s, 191 9 s; 099 and 131 not in 60 s), and where it
// does not the search finds the better cover (vc-exact_089 with half of a
// minute left to it: 34246 against 34184 in the whole minute): 30% of
// what is left.
constexpr double sparse_tree_share = 0.3;
// On a dense kernel (the clique method's) the proof is the work left and
// the tree finds the better covers itself: brock400_2's complement, from
// the short search's 375, reaches the optimum 371 after 25 s of the tree
// (the search alone stays at 375 for 20 s and more) and proves it after
// 51.8 s, 9.7 M nodes, where 85% of a minute gave the tree 50.1 s: 95%.
constexpr double dense_tree_share = 0.95;

// A kernel of line graphs only is proven by matching in about a pass
// (johnson32-2-4's complement, L(K32): 0.3 ms); the short search before
// it is then cut to its first poll, which gives the cover to report.
// Checked on kernels of at most kAutoExactMaxN vertices, where building
// the lists costs a few milliseconds at most; a larger one is still
// matched inside the stage, after the short search. The edge list's test
// first, so that the search's first cover waits for no lists where the
// kernel is plainly no line graph (frb30-15-1: 0.6 ms for the lists, a
// twentieth of the whole proven run; the test 0.02 ms).
static bool line_graphs_only(const EdgeGraph &kernel) {
  if (kernel.n > kAutoExactMaxN || kernel.edges.empty() ||
      !vcexact::may_be_line_graph(kernel.n, kernel.edges))
    return false;
  vcexact::LineRoot root;
  return vcexact::find_line_root(
      vcexact::graph_from_edges(kernel.n, kernel.edges), root);
}

bool bound_is_close(int64_t best, int64_t lower_bound, int kernel_n) {
  return best - lower_bound <= std::max<int64_t>(1, kernel_n / 50);
}

// The clique local search beside the tree on a dense kernel, in slices
// taken from the tree's polls so that one core serves both, the tree
// pruning against the search's best as it goes: brock400_1's complement,
// where the short search stays at 375, is at its optimum 373 after a
// median 1.7 s of it. Its share of the time while the tree runs: a
// fifteenth while it holds no better cover than the short search's, so
// that a tree proving that cover (the dense 200-vertex PACE graphs) is
// slowed by 7% at most;
// a third once it holds one (the search is weak there: brock), for as long
// again as it took to find it and a second more, then a fifteenth again,
// the proof being the work left (brock400_2: the optimum after 0.9 s of
// it, then 5.6 M nodes of proof, which a third of the time for the local
// search pushed past the minute).
constexpr double kLocalIdleDuty = 1.0 / 15;
constexpr double kLocalWinningDuty = 1.0 / 3;
constexpr double kLocalWinningGrace = 1.0;  // seconds of the local search
// Its vertex lists cost the kernel's edges; the limit is the clique
// method's.
constexpr int kLocalMaxN = 8192;

class LocalSlices {
 public:
  // Slices end by `deadline` (monotonic seconds) at the latest; with
  // `progress` on, a line at each better cover and one at the end, the
  // sizes plus `forced`.
  LocalSlices(const EdgeGraph &kernel, const std::vector<char> &cover,
              int64_t lower, int seed, double deadline,
              const Progress &progress, int64_t forced,
              std::function<bool()> stop = {})
      : kernel_(kernel),
        deadline_(deadline),
        stop_(std::move(stop)),
        shown_(progress.on()),
        origin_(progress.origin()),
        forced_(forced),
        g_(vcexact::graph_from_edges(kernel.n, kernel.edges)),
        search_(g_, uint64_t(seed)),
        target_(int(std::min<int64_t>(kernel.n, kernel.n - lower))) {
    std::vector<int> start;
    for (int v = 1; v <= kernel.n && size_t(v) < cover.size(); v++)
      if (!cover[size_t(v)]) start.push_back(v - 1);
    search_.start_from(start);
    take_best();
    given_ = held_;
  }

  // The size of the best cover it holds, checked (never one that
  // misses an edge: the tree prunes against it).
  int64_t size() const { return held_; }
  int64_t steps() const { return search_.steps(); }
  double seconds() const { return spent_; }
  const std::vector<char> &cover() const { return cover_; }  // [1, n]
  const ExactOutcome::Found &found() const { return found_; }

  // Runs for `seconds` at most, ending early at the bound.
  void run_for(double seconds) {
    if (int(search_.best().size()) >= target_ || seconds <= 0) return;
    const double start = monotonic_seconds();
    const double end = std::min(start + seconds, deadline_);
    const size_t before = search_.best().size();
    search_.run(INT64_MAX / 4, target_, [this, end] {
      return monotonic_seconds() >= end || stop_cause() != StopCause::none ||
             (stop_ && stop_());
    });
    spent_ += monotonic_seconds() - start;
    if (search_.best().size() == before || !take_best()) return;
    found_ = {process_cpu_seconds(), monotonic_seconds(), 0};
    gained_ = spent_;
    show("better", search_.best_step());
  }

  // The closing line: the cover it holds and all its steps.
  void show_end() const { show("end", search_.steps()); }

  // The tree's poll: the slice it is owed, then the size it holds.
  // `rival` is the best cover held elsewhere (searches beside the tree).
  // Its share is earned from poll to poll, at the duty of the moment,
  // and spent in slices of 10 to 200 ms, so that the tree is never held
  // up for long, nor the clock read for nothing.
  int64_t poll(int64_t rival = INT64_MAX) {
    const double now = monotonic_seconds();
    if (last_poll_ < 0) last_poll_ = now;
    const bool winning = held_ < std::min(given_, rival) &&
                         spent_ < 2 * gained_ + kLocalWinningGrace;
    const double duty = winning ? kLocalWinningDuty : kLocalIdleDuty;
    // The tree's time since the last poll: the slice run then excluded.
    credit_ += duty / (1 - duty) * (now - last_poll_);
    last_poll_ = now;
    if (credit_ >= 0.01) {
      const double before = spent_;
      run_for(std::min(credit_, 0.2));
      credit_ = std::max(0.0, credit_ - (spent_ - before));
      last_poll_ = monotonic_seconds();
    }
    return held_;
  }

 private:
  // Like the other progress lines, the run's wall seconds first; then its
  // own seconds of search, which its share of the time keeps far fewer.
  void show(const char *what, int64_t steps) const {
    if (!shown_) return;
    fprintf(stderr,
            "c clique local %.1fs %s cover %" PRId64
            " searched %.1fs steps %" PRId64 "\n",
            monotonic_seconds() - origin_, what, held_ + forced_, spent_,
            steps);
    fflush(stderr);
  }

  // The search's best set's complement, checked edge by edge against the
  // kernel (one with loops never gets here), becomes the cover held;
  // false, and nothing changes, should an edge stay uncovered.
  bool take_best() {
    std::vector<char> c(size_t(kernel_.n) + 1, 1);
    c[0] = 0;
    for (int v : search_.best()) c[size_t(v) + 1] = 0;
    for (const Edge &e : kernel_.edges)
      if (!c[size_t(e.end1)] && !c[size_t(e.end2)]) return false;
    cover_ = std::move(c);
    held_ = kernel_.n - int64_t(search_.best().size());
    return true;
  }

  const EdgeGraph &kernel_;
  double deadline_;
  std::function<bool()> stop_;  // the tree's own stop beside the run's
  bool shown_;
  double origin_;
  int64_t forced_;
  vcexact::Graph g_;
  vcexact::CliqueLocalSearch search_;
  int target_;
  int64_t given_ = 0;
  int64_t held_ = INT64_MAX;
  std::vector<char> cover_;
  double spent_ = 0, last_poll_ = -1, credit_ = 0;
  double gained_ = 0;  // spent_ at its last better cover
  ExactOutcome::Found found_;
};

static bool local_wanted(const EdgeGraph &kernel) {
  // A loop's vertex is in every cover, which the search's sets ignore;
  // loops are kept beside the edges, never in them.
  return kernel.n >= 2 && kernel.n <= kLocalMaxN && !::sparse(kernel) &&
         kernel.self_loops == 0 && kernel.loop_vertices.empty();
}

// The clique local search for the tree's polls where the kernel suits it;
// none where it does not or its arrays cannot be had, and the tree then
// runs alone.
static std::unique_ptr<LocalSlices> local_beside(
    const EdgeGraph &kernel, const std::vector<char> &cover, int64_t lower,
    int seed, double deadline, const Progress &progress, int64_t forced,
    std::function<bool()> stop = {}) {
  if (!local_wanted(kernel)) return nullptr;
  try {
    return std::make_unique<LocalSlices>(kernel, cover, lower, seed, deadline,
                                         progress, forced, std::move(stop));
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

ExactOutcome run_exact_stage(const EdgeGraph &kernel,
                             const std::vector<char> &cover, double seconds,
                             const Progress &progress, int64_t forced,
                             std::function<int64_t()> upper,
                             std::function<bool()> stop, int64_t goal) {
  ExactOutcome out;
  const double deadline = monotonic_seconds() + seconds;
  vcexact::Options options;
  options.upper = std::move(upper);
  bool at_goal = false;
  // By its cause, not by the engine's flag, which a search that reached
  // its time limit leaves set.
  options.stop = [deadline, stop, &at_goal] {
    return at_goal || stop_cause() != StopCause::none ||
           monotonic_seconds() >= deadline || (stop && stop());
  };
  double shown = -1;
  // Each smaller cover the stage held, with its time: the answer is dated
  // by the first of its size. The figures' upper is never below a cover
  // the tree or the search beside it holds.
  struct Held {
    int64_t size;
    ExactOutcome::Found when;
  };
  std::vector<Held> held;
  // Like the other progress lines, the run's wall seconds first; the
  // tree's own, which its rate is of, named apart at the end.
  const double origin = progress.origin();
  const bool shown_on = progress.on();
  options.progress = [&shown, &held, &at_goal, goal, shown_on, forced,
                      origin](const vcexact::Figures &f) {
    if (held.empty() || f.upper < held.back().size)
      held.push_back(
          {f.upper, {process_cpu_seconds(), monotonic_seconds(), f.nodes}});
    if (goal > 0 && f.upper <= goal) at_goal = true;
    if (!shown_on || f.seconds - shown < 1.0) return;
    shown = f.seconds;
    fprintf(stderr,
            "c exact %.1fs lower %" PRId64 " upper %" PRId64 " gap %" PRId64
            " nodes %" PRId64 " nodes/s %.3g searched %.1fs\n",
            monotonic_seconds() - origin, f.lower + forced, f.upper + forced,
            f.upper - f.lower, f.nodes,
            f.seconds > 0 ? double(f.nodes) / f.seconds : 0.0, f.seconds);
    fflush(stderr);
  };
  try {
    out.result = vcexact::solve(kernel.n, kernel.edges, cover, options);
    out.ran = true;
    for (const Held &h : held)
      if (h.size <= out.result.size) {
        out.found = h.when;
        break;
      }
  } catch (const std::bad_alloc &) {
    out.note = "the exact search ran out of memory; the search's cover "
               "stands";
  }
  for (const auto &c : out.result.components)
    if (!c.note.empty() && out.note.empty()) out.note = c.note;
  return out;
}

bool answer_with_local(ExactOutcome &exact, const EdgeGraph &kernel,
                       std::vector<char> cover) {
  if (cover.size() != size_t(kernel.n) + 1) return false;
  // Its vertices without an edge leave it: no component holds them, and
  // the figures below add up to the answer.
  std::vector<char> touched(size_t(kernel.n) + 1, 0);
  for (const Edge &e : kernel.edges)
    if (e.end1 != e.end2) touched[size_t(e.end1)] = touched[size_t(e.end2)] = 1;
  int64_t size = 0;
  for (int v = 1; v <= kernel.n; v++) {
    if (!touched[size_t(v)]) cover[size_t(v)] = 0;
    size += cover[size_t(v)] != 0;
  }
  vcexact::Result &r = exact.result;
  if (exact.ran && size >= r.size) return false;
  r.cover = std::move(cover);
  r.size = size;
  r.optimal = exact.ran && r.lower_bound >= r.size;
  exact.local.answered = true;
  // Each of the tree's components gets the answer's cover on its
  // vertices, optimal only where its bound meets that.
  if (r.component_of.size() != r.cover.size()) return true;
  std::vector<int> sizes(r.components.size(), 0);
  for (int v = 1; v <= kernel.n; v++)
    if (r.component_of[size_t(v)] >= 0 && r.cover[size_t(v)])
      sizes[size_t(r.component_of[size_t(v)])]++;
  for (size_t i = 0; i < sizes.size(); i++) {
    vcexact::ComponentReport &c = r.components[i];
    c.size = sizes[i];
    c.optimal = c.lower_bound >= c.size;
  }
  return true;
}

// The local search's cover where the tree ended above it: the tree's
// bound may then prove it (pruning against its size), or the answer is
// just the better cover. Never one that misses an edge. Where the tree ran
// out of memory its cover is still the one to set against the search's.
static void settle_local(ExactOutcome &exact, const EdgeGraph &kernel,
                         const LocalSlices &local) {
  exact.local.ran = true;
  exact.local.size = local.size();
  exact.local.steps = local.steps();
  exact.local.seconds = local.seconds();
  exact.local.found = local.found();
  local.show_end();
  try {
    answer_with_local(exact, kernel, local.cover());
  } catch (const std::bad_alloc &) {
    // The tree's answer, as it was.
  }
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
  if (e.local.ran) {
    Report l;
    l["size"] = e.local.size + forced;
    l["steps"] = e.local.steps;
    l["seconds"] = e.local.seconds;
    l["answered"] = e.local.answered;
    j["clique_local"] = l;
  }
  return j;
}

PhaseClock PhaseClock::now() {
  return {process_cpu_seconds(), monotonic_seconds()};
}

// The stage's cover as a result of its own, never with the figures of the
// search whose cover it replaces: dated when the stage first held a cover
// of its size (now, should that be unknown), with no search step but the
// tree's nodes then, and the run's seed. `search` gives what is the
// searches' (the first cover, which search ran).
static SearchResult stage_result(const ExactOutcome &exact,
                                 const SearchResult &search, const Options &o,
                                 const PhaseClock &clock) {
  const ExactOutcome::Found &f =
      exact.local.answered ? exact.local.found : exact.found;
  const PhaseClock now = PhaseClock::now();
  SearchResult a;
  a.method = "exact";
  a.seed = o.seed;
  a.large = search.large;
  a.initial_size = search.initial_size;
  a.size = int(exact.result.size);
  a.step = exact.local.answered ? 0 : f.nodes;
  a.cpu_time = std::max(0.0, (f.cpu >= 0 ? f.cpu : now.cpu) - clock.cpu);
  a.wall_time = std::max(0.0, (f.wall >= 0 ? f.wall : now.wall) - clock.wall);
  a.total_cpu = now.cpu - clock.cpu;
  a.stop = search.stop;
  a.in_cover = exact.result.cover;
  return a;
}

JobsOutcome merge_exact(JobsOutcome &jobs, const ExactOutcome &exact,
                        const Options &o, int64_t forced,
                        const TraceRow &trace, const PhaseClock &clock) {
  const SearchResult &best = jobs.jobs[size_t(jobs.best)].result;
  const vcexact::Result &r = exact.result;
  // Out of memory in the tree, the clique local search's verified cover
  // still answers where it is the smaller.
  const bool local_stands =
      !exact.ran && exact.local.answered && r.size < best.size;
  const std::string note =
      local_stands ? "the exact search ran out of memory; the clique local "
                     "search's cover stands"
                   : exact.note;
  if (!note.empty() && !o.quiet) fprintf(stderr, "vcsolve: %s\n", note.c_str());
  if (local_stands || (exact.ran && r.size < best.size)) {
    jobs.answer = stage_result(exact, best, o, clock);
    jobs.answered = true;
    const SearchResult &a = jobs.answer;
    if (trace) trace(a.cpu_time, a.step, a.size, a.seed);
  }
  if (!exact.ran) return jobs;
  jobs.lower_bound = r.lower_bound;
  jobs.exact = exact_report(exact, forced);
  return jobs;
}

JobsOutcome run_portfolio_with_exact(const Options &o,
                                     const Reduction &reduction,
                                     const std::vector<Member> &members,
                                     PortfolioGoal aim, Progress &progress,
                                     const TraceRow &trace) {
  const EdgeGraph &kernel = *reduction.graph;
  const int64_t forced = reduction.forced;
  if (reduction.partition.found) {
    // The empty kernel's member answers at once; the cover is the
    // partition's, reported as the exact stage's one component.
    JobsOutcome jobs = run_portfolio(members, aim, progress, trace);
    const Reduction::Partition &p = reduction.partition;
    jobs.exact = Report::object();
    jobs.exact["optimal"] = true;
    jobs.exact["size"] = p.bound;
    jobs.exact["lower_bound"] = p.bound;
    jobs.exact["nodes"] = 0;
    jobs.exact["seconds"] = p.seconds;
    jobs.exact["stopped"] = false;
    Report c;
    c["n"] = p.n;
    c["m"] = p.m;
    c["method"] = "partition";
    c["on"] = p.on_kernel ? "kernel" : "graph";
    c["cliques"] = p.cliques;
    c["slack"] = p.slack;
    c["optimal"] = true;
    // A component on the kernel counts its own vertices, as every other
    // component does, so that the offset and the components add up to the
    // answer; one on the graph as read is the whole answer.
    const int64_t own = p.on_kernel ? p.bound - p.offset : p.bound;
    c["size"] = own;
    c["lower_bound"] = own;
    c["seconds"] = p.seconds;
    Report list = Report::array();
    list.push_back(c);
    jobs.exact["components"] = list;
    jobs.lower_bound = 0;
    return jobs;
  }
  // A kernel small enough for the small exact member needs nothing more.
  const bool small =
      members.size() == 1 && members[0].method == Member::Method::exact;
  if (small || !exact_wanted(parse_solve_method(o.method), reduction))
    return run_portfolio(members, aim, progress, trace);

  const bool beside = members.size() > 1;
  const PhaseClock clock = PhaseClock::now();
  const double start = clock.wall;
  // The shares are of the time the run may take, whichever limit is less.
  const double budget = o.wall_limit ? std::min(o.time, *o.wall_limit) : o.time;
  ExactOutcome exact;
  // One search: a short one first. Where its cover meets the bound the run
  // is proven as fast as without this stage (frb30-15-1: 0.008 s; a probe
  // of the tree first cost a second); where the cover is within a vertex
  // or a fiftieth of the kernel of the bound, finding the cover is the
  // work left, which the search does better than the tree (BHOSLIB, whose
  // clique-cover bound is the optimum): after the tree's glimpse it gets
  // the rest and makes the moves it makes without this stage. Else the
  // tree takes the short search's cover as its incumbent (the dense
  // 200-vertex PACE graphs: the optimum at once, the bound 24 below it).
  // A target changes none of this: a cover of at most its size, whoever
  // holds it, ends the run (`goal`, on the kernel; none where the offset
  // alone exceeds it).
  const int64_t goal = o.target > forced ? o.target - forced : 0;
  auto at_goal = [&] {
    return goal > 0 && (exact.ran || exact.local.answered) &&
           exact.result.size <= goal;
  };
  if (!beside) {
    // The trace holds the run's improvements: the search after the tree
    // makes the short search's moves again first, no news.
    int64_t traced = INT64_MAX;
    TraceRow improving;
    if (trace)
      improving = [&](double cpu, int64_t step, int size, int seed) {
        if (size >= traced) return;
        traced = size;
        trace(cpu, step, size, seed);
      };
    PortfolioGoal quick = aim;
    quick.seconds = line_graphs_only(kernel) ? 0 : probe_share(budget);
    JobsOutcome first = run_portfolio(members, quick, progress, improving);
    if (first.best < 0 || first.interrupted) return first;
    const SearchResult &found = first.jobs[size_t(first.best)].result;
    const bool met = found.proven || (aim.target > 0 && found.size <= aim.target);
    // A large sparse kernel goes to the tree however close its cover is:
    // there the tree finds the cover the search misses.
    const bool sparse = large_sparse(reduction);
    if (met) return first;
    auto left = [&] {
      return std::max(0.0, budget - (monotonic_seconds() - start));
    };
    // A cover close to the bound gets only a glimpse of the tree unless
    // the tree was asked for: on BHOSLIB the bound is the optimum and
    // finding the cover is the work left, but on san400_0.7_3 the cover is
    // the optimum and the bound three short, which the clique method
    // closes from that cover in a fraction of a second. The search that
    // follows makes the moves it makes without this stage.
    const bool close =
        !sparse && parse_solve_method(o.method) != SolveMethod::exact &&
        bound_is_close(found.size + forced, reduction.lower_bound, kernel.n);
    const double tree_seconds =
        close ? std::min(left(), glimpse_share(budget))
              : left() * (sparse              ? sparse_tree_share
                          : !::sparse(kernel) ? dense_tree_share
                                              : tree_share);
    // A dense kernel far from its bound: the clique local search runs in
    // the tree's polls, which prune against its best cover.
    // Its slices end with the tree's time, not the run's.
    const double tree_for = std::min(tree_seconds, left());
    std::unique_ptr<LocalSlices> local;
    if (!close)
      local = local_beside(kernel, found.in_cover,
                           reduction.lower_bound - forced, o.seed,
                           monotonic_seconds() + tree_for, progress, forced);
    std::function<int64_t()> held;
    if (local) held = [&] { return local->poll(); };
    exact = run_exact_stage(kernel, found.in_cover, tree_for, progress, forced,
                            held, {}, goal);
    if (local) settle_local(exact, kernel, *local);
    if (improving && (exact.ran || exact.local.answered) &&
        exact.result.size < traced) {
      const SearchResult a = stage_result(exact, found, o, clock);
      improving(a.cpu_time, a.step, a.size, a.seed);
    }
    if (stop_cause() == StopCause::signal) first.interrupted = true;
    // Not proven: the rest of the time is the search's, whose cover is
    // then the better of the two more often than the tree's.
    if (!first.interrupted && !(exact.ran && exact.result.optimal) &&
        !at_goal() && left() > 0) {
      aim.seconds = left();
      // Its covers are dated from the phase's start, the short search and
      // the tree before it included, as the stage's are.
      const PhaseClock before = PhaseClock::now();
      const double cpu_before = before.cpu - clock.cpu;
      TraceRow later;
      if (improving)
        later = [&](double cpu, int64_t step, int size, int seed) {
          improving(cpu + cpu_before, step, size, seed);
        };
      JobsOutcome again = run_portfolio(members, aim, progress, later);
      for (JobReport &j : again.jobs) {
        j.result.cpu_time += cpu_before;
        j.result.wall_time += before.wall - clock.wall;
      }
      again.interrupted = again.interrupted || first.interrupted;
      if (again.best >= 0 && again.jobs[size_t(again.best)].result.size <
                                 found.size)
        first = std::move(again);
      else
        first.interrupted = again.interrupted;
    }
    // Its row is in the trace already, at its time.
    return merge_exact(first, exact, o, forced, {}, clock);
  }

  std::atomic<int64_t> searches_best{INT64_MAX};
  std::atomic<bool> exact_finished{false}, searches_over{false};
  std::thread beside_thread;
  PortfolioHooks hooks;
  hooks.started = [&] {
    try {
      beside_thread = std::thread([&] {
        // The clique local search shares the tree's thread, as with one
        // search; the searches beside make their own moves.
        std::unique_ptr<LocalSlices> local = local_beside(
            kernel, {}, reduction.lower_bound - forced, o.seed,
            start + budget, progress, forced,
            [&] { return searches_over.load(); });
        exact = run_exact_stage(
            kernel, {}, budget, progress, forced,
            [&] {
              const int64_t held = searches_best.load();
              return local ? std::min(held, local->poll(held)) : held;
            },
            [&] { return searches_over.load(); }, goal);
        if (local) settle_local(exact, kernel, *local);
        exact_finished = true;
      });
    } catch (const std::system_error &) {
      // No thread to be had (a process at its limit): the searches alone.
    }
  };
  // Settled: the tree ended and no search can beat what it proved, or
  // it holds a cover at the target.
  hooks.done = [&] {
    return exact_finished &&
           (at_goal() ||
            (exact.ran &&
             exact.result.lower_bound >=
                 std::min<int64_t>(exact.result.size, searches_best.load())));
  };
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

  return merge_exact(jobs, exact, o, forced, trace, clock);
}
