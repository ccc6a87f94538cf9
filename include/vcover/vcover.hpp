// vcover as a library: small and provably minimum vertex covers of
// undirected graphs, by exact reductions and the edge-weighted local search
// of the vcover program.
//
//   vcover::Graph g(4);
//   g.add_edge(0, 1);
//   g.add_edge(1, 2);
//   g.add_edge(2, 3);
//   vcover::Result r = vcover::solve(g, {});  // r.size 2, r.optimal
//
// Vertices are numbered 0..vertices()-1. Every cover solve() returns has
// been verified edge by edge against the graph it was given.
//
// One search at a time per process: the search keeps its state in
// process-wide arrays, so solve() called while another solve() is running
// (from another thread, or from inside an Options::stop callback) throws
// vcover::Busy and leaves the running one untouched. It also seeds the C
// library's generator (srand) and draws from it (rand), so a program that
// uses rand() itself during a solve changes the course of the search.
// Everything else (Graph, read_graph, reduce, lift, verify, complement)
// keeps no process-wide state and may run in any thread at any time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#if defined(__GNUC__)
#define VCOVER_API __attribute__((visibility("default")))
#else
#define VCOVER_API
#endif

namespace vcover {

// The library's version, "0.1.0".
VCOVER_API const char *version();

// An undirected graph. Parallel edges are allowed (they change nothing
// about a cover); a loop (u, u) puts u in every cover.
class VCOVER_API Graph {
 public:
  Graph() = default;
  explicit Graph(int vertices);

  int add_vertex();  // returns the new vertex's number
  // Throws std::out_of_range unless 0 <= u, v < vertices().
  void add_edge(int u, int v);

  int vertices() const { return vertices_; }
  // Every edge added, each loop and each parallel copy counted (vcsolve's
  // edge count leaves the loops out).
  int64_t edges() const { return int64_t(edges_.size()); }
  // In the order added.
  const std::vector<std::pair<int, int>> &edge_list() const { return edges_; }

 private:
  int vertices_ = 0;
  std::vector<std::pair<int, int>> edges_;
};

// A fault in a graph file: which file, which line (0 when the fault has no
// line), and what.
class VCOVER_API InputError : public std::runtime_error {
 public:
  InputError(const std::string &path, int64_t line, const std::string &what);
  const std::string &path() const { return path_; }
  int64_t line() const { return line_; }

 private:
  std::string path_;
  int64_t line_;
};

struct GraphFile {
  Graph graph;
  // ids[v]: vertex v as the file names it ("7", or a name such as "alice"
  // in an edge list of names).
  std::vector<std::string> ids;
  std::string format;        // "dimacs", "metis", "edgelist", "mtx", "pace"
};

// Reads any format vcsolve reads (DIMACS, METIS, edge lists, Matrix
// Market, PACE; gzipped or not), detected from the content and the
// extension. Self-loops (DIMACS refuses them, Matrix Market drops its
// diagonal, the others keep them) come back after the edges as one loop
// (v, v) per vertex that has any, which Graph::edges() counts. Throws
// InputError. The path "-" reads standard input.
VCOVER_API GraphFile read_graph(const std::string &path);

// The graph on the same vertices whose edges are exactly the pairs the
// given one does not join (loops and parallel edges ignored): a clique of
// g is an independent set of complement(g). Throws std::length_error when
// it would have more than 2^31 - 1 edges.
VCOVER_API Graph complement(const Graph &g);

struct Options {
  // CPU seconds the search may use, fractions allowed. This is process
  // CPU time, as the engine counts it: other busy threads of the program
  // use it up too (wall_time does not depend on them). The reduction
  // before the search is held to it as well, on its own count.
  double time = 10;
  // When above 0: wall seconds the whole solve() may take, from its call,
  // reduction included. The reduction hears both limits from its first
  // twentieth of a second on, so that a graph reduced in less gets the same
  // kernel under any limit.
  double wall_time = 0;
  int seed = 1;        // of the generator; one seed gives one course
  int target = 0;      // stop at a cover of this size; 0: none
  bool reduce = true;  // exact reductions before the search
  // When set, called at every clock poll of the search (about every
  // fiftieth of a second), after every cover the search records (a large
  // greedy cover can be followed by thousands of records with no step
  // between them) and at the polls of the reduction before it, so keep it
  // cheap; returning true ends the search as the time limit would, with
  // the best cover found so far (during the reduction: the kernel as the
  // rules have left it goes to the search, which stops at its first poll,
  // and the callback is not asked again). An exception it throws ends the
  // solve too, and solve() rethrows it.
  std::function<bool()> stop;
};

enum class StopReason {
  optimal,      // the cover has the size of the lower bound
  target,       // a cover of Options::target vertices (or fewer) was found
  time,         // Options::time or Options::wall_time ran out
  interrupted,  // Options::stop returned true
};
VCOVER_API const char *stop_reason_name(StopReason reason);  // "optimal", ...

struct Result {
  std::vector<int> cover;   // the vertices of the cover, increasing
  int size = 0;             // cover.size()
  // No cover of the graph is smaller (from the reductions, the LP
  // relaxation and a clique cover): size == lower_bound proves optimality.
  int64_t lower_bound = 0;
  bool optimal = false;     // size == lower_bound
  StopReason stop_reason = StopReason::time;
  int initial_size = 0;     // the greedy first cover, reductions included
  int64_t step = 0;         // search step at which the cover was found
  double cpu_time = 0;      // CPU seconds of the search until then
  double total_cpu = 0;     // CPU seconds of the whole search
  int kernel_vertices = 0;  // what was left for the search to solve
  int64_t kernel_edges = 0;
};

// Thrown by solve() while another solve() runs in this process.
class VCOVER_API Busy : public std::runtime_error {
 public:
  Busy();
};

// Reduces, searches, lifts and verifies. Throws Busy (see above),
// std::length_error when the graph is beyond the search's 32-bit counts,
// std::invalid_argument for a negative Options::time, wall_time or target.
VCOVER_API Result solve(const Graph &g, const Options &options = {});

/*------------------------------------------------------------------------*/
// The reduction stage on its own.

// Exact reductions (degree 0 and 1, triangles, folds, domination, the LP
// crown) of a graph to its kernel: every minimum cover of the kernel lifts
// to a minimum cover of the graph, whose size is offset() plus the
// kernel's.
class VCOVER_API Reduction {
 public:
  const Graph &kernel() const;
  int64_t offset() const;
  // No cover of the reduced graph is smaller.
  int64_t lower_bound() const;

  struct Impl;
  explicit Reduction(std::shared_ptr<const Impl> impl);

 private:
  friend std::vector<int> lift(const Reduction &r,
                               const std::vector<int> &kernel_cover);
  std::shared_ptr<const Impl> impl_;
};

VCOVER_API Reduction reduce(const Graph &g);

// A cover of r.kernel() to a cover of the graph r was made from, whose
// size is r.offset() plus kernel_cover's (duplicates ignored). It covers
// that graph whenever kernel_cover covers the kernel. Throws
// std::out_of_range for a vertex the kernel does not have.
VCOVER_API std::vector<int> lift(const Reduction &r,
                                 const std::vector<int> &kernel_cover);

struct Verification {
  bool valid = false;
  int64_t size = 0;             // distinct vertices listed
  int64_t uncovered_edge = -1;  // first edge (index in edge_list()) missed
  std::string fault;            // why not valid; empty when valid
};

// Whether cover (vertex numbers, any order) touches every edge of g.
VCOVER_API Verification verify(const Graph &g, const std::vector<int> &cover);

}  // namespace vcover
