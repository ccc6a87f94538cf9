// The library behind include/vcover/vcover.hpp: a graph goes through the
// reduction stage, its kernel into the engine's graph store, and the
// engine's run sequence searches it as the vcover program would.
#include "vcover/vcover.hpp"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "cover/cover_state.h"
#include "cover/report_stream.h"
#include "driver/poll_pace.h"
#include "driver/run.h"
#include "driver/stop_reason.h"
#include "exact/exact.h"
#include "formats/graph_formats.h"
#include "graph/instance.h"
#include "reduce/reduce.h"
#include "search/local_search.h"

#ifndef VCOVER_VERSION
#define VCOVER_VERSION "unknown"
#endif

namespace vcover {

// The library's reasons are the front ends' own, one for one.
static_assert(int(StopReason::optimal) == int(::StopReason::optimal) &&
              int(StopReason::target) == int(::StopReason::target) &&
              int(StopReason::time) == int(::StopReason::time) &&
              int(StopReason::interrupted) ==
                  int(::StopReason::interrupted));

const char *version() { return VCOVER_VERSION; }

namespace {

// "vertices 0..n-1" in a message; an empty graph has no such range.
std::string vertex_range(int n) {
  return n == 0 ? "no vertices" : "vertices 0.." + std::to_string(n - 1);
}

}  // namespace

Graph::Graph(int vertices) {
  if (vertices < 0) throw std::invalid_argument("vcover: negative vertex count");
  vertices_ = vertices;
}

int Graph::add_vertex() {
  if (vertices_ == INT_MAX)
    throw std::length_error("vcover: more than 2^31 - 1 vertices");
  return vertices_++;
}

void Graph::add_edge(int u, int v) {
  if (u < 0 || u >= vertices_ || v < 0 || v >= vertices_)
    throw std::out_of_range("vcover: edge (" + std::to_string(u) + ", " +
                            std::to_string(v) + ") of a graph with " +
                            vertex_range(vertices_));
  edges_.emplace_back(u, v);
}

InputError::InputError(const std::string &path, int64_t line,
                       const std::string &what)
    : std::runtime_error(path + ": " +
                         (line > 0 ? "line " + std::to_string(line) + ": "
                                   : std::string()) +
                         what),
      path_(path),
      line_(line) {}

GraphFile read_graph(const std::string &path) {
  EdgeGraph g;
  try {
    g = ::read_graph(path);
  } catch (const FormatError &e) {
    throw InputError(path, e.line, e.what());
  }
  GraphFile file;
  file.format = format_name(g.format);
  file.graph = Graph(g.n);
  file.ids.resize(size_t(g.n));
  for (int v = 1; v <= g.n; v++) file.ids[size_t(v - 1)] = g.id(v);
  for (const Edge &e : g.edges) file.graph.add_edge(e.end1 - 1, e.end2 - 1);
  for (int v : g.loop_vertices) file.graph.add_edge(v - 1, v - 1);
  return file;
}

Graph complement(const Graph &g) {
  int n = g.vertices();
  std::vector<std::vector<int>> adj(static_cast<size_t>(n));
  for (auto [u, v] : g.edge_list()) {
    if (u == v) continue;
    adj[size_t(u)].push_back(v);
    adj[size_t(v)].push_back(u);
  }
  int64_t present = 0;
  for (auto &list : adj) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    present += int64_t(list.size());
  }
  int64_t count = int64_t(n) * (n - 1) / 2 - present / 2;
  if (count > INT_MAX)
    throw std::length_error("vcover: the complement of a graph with " +
                            std::to_string(n) + " vertices has " +
                            std::to_string(count) +
                            " edges, more than the search's 2^31 - 1");
  Graph c(n);
  for (int u = 0; u < n; u++) {
    const std::vector<int> &list = adj[size_t(u)];
    auto next = std::upper_bound(list.begin(), list.end(), u);
    for (int v = u + 1; v < n; v++) {
      if (next != list.end() && *next == v) {
        ++next;
        continue;
      }
      c.add_edge(u, v);
    }
  }
  return c;
}

const char *stop_reason_name(StopReason reason) {
  return ::stop_reason_name(::StopReason(int(reason)));
}

Busy::Busy()
    : std::runtime_error(
          "vcover: another solve() is running in this process; the search "
          "keeps process-wide state, so one runs at a time") {}

/*------------------------------------------------------------------------*/
// Reduction.

struct Reduction::Impl {
  vcreduce::Reduction exact;
  Graph kernel;
};

Reduction::Reduction(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
const Graph &Reduction::kernel() const { return impl_->kernel; }
int64_t Reduction::offset() const { return impl_->exact.offset; }
int64_t Reduction::lower_bound() const { return impl_->exact.lower_bound; }

namespace {

std::vector<::Edge> engine_edges(const Graph &g) {
  std::vector<::Edge> edges;
  edges.reserve(g.edge_list().size());
  for (auto [u, v] : g.edge_list()) edges.push_back({u + 1, v + 1});
  return edges;
}

// The flags of the members (index 1..n) as vertex numbers from 0.
std::vector<int> members(const std::vector<char> &flags) {
  std::vector<int> list;
  for (size_t v = 1; v < flags.size(); v++)
    if (flags[v]) list.push_back(int(v) - 1);
  return list;
}

std::vector<char> flags_of(const std::vector<int> &vertices, int n,
                           const char *what) {
  std::vector<char> flags(size_t(n) + 1, 0);
  for (int v : vertices) {
    if (v < 0 || v >= n)
      throw std::out_of_range(std::string("vcover: ") + what + " " +
                              std::to_string(v) + " of a graph with " +
                              vertex_range(n));
    flags[size_t(v) + 1] = 1;
  }
  return flags;
}

}  // namespace

namespace {

// Before anything is allocated for the reduction's rows.
void check_reducible(const Graph &g) {
  if (g.vertices() > vcreduce::kMaxVertices)
    throw std::length_error("vcover: " + std::to_string(g.vertices()) +
                            " vertices, more than the reduction's " +
                            std::to_string(vcreduce::kMaxVertices));
}

}  // namespace

Reduction reduce(const Graph &g) {
  check_reducible(g);
  auto impl = std::make_shared<Reduction::Impl>();
  impl->exact = vcreduce::reduce_graph(g.vertices(), engine_edges(g));
  impl->kernel = Graph(impl->exact.kernel_n);
  for (const ::Edge &e : impl->exact.kernel_edges)
    impl->kernel.add_edge(e.end1 - 1, e.end2 - 1);
  return Reduction(std::move(impl));
}

std::vector<int> lift(const Reduction &r, const std::vector<int> &kernel_cover) {
  return members(r.impl_->exact.lift(
      flags_of(kernel_cover, r.kernel().vertices(), "kernel vertex")));
}

Verification verify(const Graph &g, const std::vector<int> &cover) {
  Verification check;
  std::vector<char> in(size_t(g.vertices()), 0);
  for (int v : cover) {
    if (v < 0 || v >= g.vertices()) {
      if (check.fault.empty())
        check.fault = "vertex " + std::to_string(v) +
                      " is not in the graph (" + vertex_range(g.vertices()) +
                      ")";
      continue;
    }
    if (!in[size_t(v)]) check.size++;
    in[size_t(v)] = 1;
  }
  const auto &edges = g.edge_list();
  for (size_t e = 0; e < edges.size(); e++) {
    if (in[size_t(edges[e].first)] || in[size_t(edges[e].second)]) continue;
    check.uncovered_edge = int64_t(e);
    if (check.fault.empty())
      check.fault = "edge " + std::to_string(e) + " (" +
                    std::to_string(edges[e].first) + ", " +
                    std::to_string(edges[e].second) + ") is not covered";
    break;
  }
  check.valid = check.fault.empty();
  return check;
}

/*------------------------------------------------------------------------*/
// The search.

namespace {

std::atomic<bool> engine_in_use{false};

// Holds the engine for one solve(); the graph store is released however
// the solve ends.
class EngineLease {
 public:
  EngineLease() {
    if (engine_in_use.exchange(true, std::memory_order_acquire)) throw Busy();
  }
  ~EngineLease() {
    if (installed) free_memory();
    engine_in_use.store(false, std::memory_order_release);
  }
  EngineLease(const EngineLease &) = delete;
  EngineLease &operator=(const EngineLease &) = delete;
  bool installed = false;
};

// What the search's hooks need; valid only while a search runs, which the
// lease makes one at a time.
struct Watch {
  int64_t limit_ticks = 0;
  double wall_deadline = 0;  // monotonic seconds; 0: none
  const std::function<bool()> *stop = nullptr;
  bool stopped = false;
  std::exception_ptr error;
  PollPace pace;
};
Watch watch;

double monotonic_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

bool past_wall_deadline() {
  return watch.wall_deadline > 0 && monotonic_seconds() >= watch.wall_deadline;
}

// The limits and the stop callback, heard at the polls and after each
// recorded cover.
void check_limits(int64_t ticks) {
  // Stopped while reducing: the callback is not asked again.
  if (watch.stopped) {
    search_stop_requested = 1;
    return;
  }
  if (ticks >= watch.limit_ticks || past_wall_deadline())
    search_stop_requested = 1;
  if (!watch.stop || !*watch.stop || watch.error) return;
  try {
    if ((*watch.stop)()) {
      watch.stopped = true;
      search_stop_requested = 1;
    }
  } catch (...) {
    watch.error = std::current_exception();
    search_stop_requested = 1;
  }
}

// Polls this far apart: a poll refreshes every member's score, O(n), so
// on a million-vertex graph one every hundred steps would take most of
// the search's time, while a stop still takes effect this soon.
constexpr double poll_interval = 0.02;

void on_poll(int64_t ticks) {
  watch.pace.pace(monotonic_seconds(), poll_interval);
  check_limits(ticks);
}

// Covers can be recorded one after another with no step between them (a
// large greedy cover with many redundant members), each followed by an
// O(n) shrink: on a graph of millions of vertices that is seconds without
// a poll.
void on_record() { check_limits(cpu_ticks_since_start()); }

// Kernels this small are solved exactly (the exact stage, with the time
// limit and the stop callback) before the search is tried: a proof costs
// milliseconds there, while the search could only stop at a lower bound
// that small graphs often do not reach (the Petersen graph: 5 against 6).
constexpr int exact_kernel_limit = 64;

double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

vcexact::Result solve_exactly(int n, const std::vector<::Edge> &edges,
                              const Options &options) {
  vcexact::Options exact;
  double deadline = cpu_seconds() + options.time;
  exact.stop = [&] {
    if (watch.stopped || cpu_seconds() >= deadline || past_wall_deadline())
      return true;
    if (options.stop && options.stop()) {
      watch.stopped = true;
      return true;
    }
    return false;
  };
  return vcexact::solve(n, edges, {}, exact);
}

}  // namespace

Result solve(const Graph &g, const Options &options) {
  double called = monotonic_seconds();
  if (!(options.time >= 0))
    throw std::invalid_argument("vcover: Options::time must be 0 or more");
  if (!(options.wall_time >= 0))
    throw std::invalid_argument("vcover: Options::wall_time must be 0 or more");
  if (options.target < 0)
    throw std::invalid_argument("vcover: Options::target must be 0 or more");
  if (g.edges() > INT_MAX)
    throw std::length_error("vcover: " + std::to_string(g.edges()) +
                            " edges, more than the search's 2^31 - 1");
  check_reducible(g);
  EngineLease lease;

  // With the rules off the bounds still run; a loop is settled by the
  // stage either way, since the graph store refuses loops.
  vcreduce::ReduceOptions rules;
  if (!options.reduce) rules.all_rules_off();
  // The rules are held to the limits too: once the CPU time or the wall
  // time has run out, or the stop callback says so, the kernel is the graph
  // as they have left it, and the search that follows stops at its first
  // poll with a cover of it. The clocks are not heard in the rules' first
  // twentieth of a second, so that a graph reduced in less (nearly every
  // graph) gets the same kernel, and the same course, on any machine and
  // under any limit.
  constexpr double grace = 0.05;
  const double cpu_deadline = cpu_seconds() + std::max(options.time, grace);
  const double wall_deadline =
      options.wall_time > 0 ? called + std::max(options.wall_time, grace) : 0;
  bool stopped_while_reducing = false, out_of_time_while_reducing = false;
  rules.stop = [&] {
    if (cpu_seconds() >= cpu_deadline) out_of_time_while_reducing = true;
    if (out_of_time_while_reducing ||
        (wall_deadline > 0 && monotonic_seconds() >= wall_deadline))
      return true;
    if (options.stop && options.stop()) stopped_while_reducing = true;
    return stopped_while_reducing;
  };
  std::vector<::Edge> edges = engine_edges(g);
  vcreduce::Reduction reduction =
      vcreduce::reduce_graph(g.vertices(), edges, rules);
  bool has_loop = std::any_of(edges.begin(), edges.end(),
                              [](const ::Edge &e) { return e.end1 == e.end2; });
  // Nothing removed, or nothing asked for: the search gets the graph as
  // given, edges in their order, and so runs the course vcover would.
  bool as_given = reduction.kernel_n == g.vertices() ||
                  (!options.reduce && !has_loop);
  int offset = as_given ? 0 : int(reduction.offset);
  int search_n = as_given ? g.vertices() : reduction.kernel_n;
  const std::vector<::Edge> &search_edges =
      as_given ? edges : reduction.kernel_edges;

  Result r;
  r.lower_bound = reduction.lower_bound;
  r.kernel_vertices = search_n;
  r.kernel_edges = int64_t(search_edges.size());
  std::vector<char> found(size_t(search_n) + 1, 0);
  watch = Watch{};
  watch.stopped = stopped_while_reducing;
  if (options.wall_time > 0) watch.wall_deadline = called + options.wall_time;
  bool exact_ran = options.reduce && !search_edges.empty() &&
                   search_n <= exact_kernel_limit;
  bool proven = false;
  if (exact_ran) {
    // Its cover covers every edge even when a stop cut the proof short.
    double cpu_before = cpu_seconds();
    vcexact::Result exact = solve_exactly(search_n, search_edges, options);
    proven = exact.optimal;
    found = exact.cover;
    r.initial_size = int(exact.size) + offset;
    r.cpu_time = r.total_cpu = cpu_seconds() - cpu_before;
  } else if (!search_edges.empty()) {
    if (build_instance_from_edges(search_n, int64_t(search_edges.size()),
                                  search_edges.data()) != 1)
      throw std::length_error("vcover: the graph does not fit: " +
                              instance_fault().reason);
    lease.installed = true;

    // Nothing below the lower bound exists, so the search stops there.
    int target = std::max<int64_t>(
        {int64_t(options.target) - offset, reduction.lower_bound - offset, 1});
    double ticks_per_second = double(sysconf(_SC_CLK_TCK));
    watch.limit_ticks = options.time * ticks_per_second >= double(INT64_MAX)
                            ? INT64_MAX
                            : int64_t(std::ceil(options.time * ticks_per_second));
    // The rules spent the CPU time: the search is not given it again.
    if (out_of_time_while_reducing) watch.limit_ticks = 0;
    watch.stop = &options.stop;

    reset_search_state();
    search_on_poll = on_poll;
    search_on_record = on_record;
    // The first poll comes after the first step, and its rate sets the
    // interval from then on. The polls and the records change no move.
    try_step = 1;
    // The engine's report lines are not the library's to print.
    report_stream = nullptr;
    RunSettings settings;
    settings.target = target;
    settings.seed = options.seed;
    // The engine's own limit in whole seconds stays a backstop; the poll
    // hook ends the search at the fraction.
    settings.seconds =
        options.time >= INT_MAX ? INT_MAX : int(std::ceil(options.time));
    start_run(settings);
    watch.pace.last_wall = monotonic_seconds();
    r.initial_size = c_size + offset;
    finish_run();
    reset_search_state();
    if (watch.error) std::rethrow_exception(watch.error);

    r.step = best_step;
    r.cpu_time = best_comp_time;
    r.total_cpu = double(cpu_ticks_since_start()) / ticks_per_second;
    for (int v = 1; v <= search_n; v++) found[size_t(v)] = best_v_in_c[v] == 1;
  } else if (search_edges.empty()) {
    r.initial_size = offset;
  }

  r.cover = members(as_given ? found : reduction.lift(found));
  r.size = int(r.cover.size());
  Verification check = verify(g, r.cover);
  if (!check.valid)
    throw std::logic_error("vcover: internal error: the cover found is not "
                           "a cover: " + check.fault);
  if (proven) r.lower_bound = r.size;
  r.optimal = r.size == r.lower_bound;
  if (r.optimal)
    r.stop_reason = StopReason::optimal;
  else if (options.target > 0 && r.size <= options.target)
    r.stop_reason = StopReason::target;
  else if (watch.stopped)
    r.stop_reason = StopReason::interrupted;
  else
    r.stop_reason = StopReason::time;
  return r;
}

}  // namespace vcover
