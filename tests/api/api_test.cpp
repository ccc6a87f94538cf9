// The C++ library through its public header only, linked as installed
// (libvcover.so): answers checked against brute force, the course checked
// against the vcover program, and the one-search-at-a-time guard.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <future>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vcover/vcover.hpp>

#include "support/test_graph.h"

namespace {

vcover::Graph graph_of(int n, const std::vector<Edge> &edges) {
  vcover::Graph g(n);
  for (const Edge &e : edges) g.add_edge(e.end1 - 1, e.end2 - 1);
  return g;
}

std::vector<Edge> edges_of(const vcover::Graph &g) {
  std::vector<Edge> edges;
  for (auto [u, v] : g.edge_list()) edges.push_back({u + 1, v + 1});
  return edges;
}

// Its lower bound is far below its optimum, so only the time limit, the
// stop callback or the target ends a search on it.
vcover::Graph hard_graph() { return graph_of(400, random_edges(400, 0.05, 3)); }

vcover::Options quick(int target = 0) {
  vcover::Options o;
  o.time = 5;
  o.target = target;
  return o;
}

// Graphs whose minimum cover is known, each showing a case the reductions
// or the search must get right.
struct Known {
  const char *name;
  int n;
  std::vector<std::pair<int, int>> edges;
  int minimum;
};

TEST(ApiSolve, KnownGraphsGetAVerifiedMinimumCover) {
  const Known cases[] = {
      {"no vertex", 0, {}, 0},
      {"isolated vertices only", 4, {}, 0},
      {"one edge", 2, {{0, 1}}, 1},
      {"path of four", 4, {{0, 1}, {1, 2}, {2, 3}}, 2},
      {"parallel edges", 3, {{0, 1}, {1, 0}, {0, 1}, {1, 2}}, 1},
      {"loop forces its vertex", 3, {{2, 2}, {0, 1}}, 2},
      {"loop only", 2, {{1, 1}}, 1},
      {"triangle", 3, {{0, 1}, {1, 2}, {0, 2}}, 2},
      {"star", 6, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}, 1},
      {"C5 (no rule applies)", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}, 3},
      {"Petersen (bounds stop at 5)", 10, {{0, 1}, {1, 2}, {2, 3}, {3, 4},
       {4, 0}, {0, 5}, {1, 6}, {2, 7}, {3, 8}, {4, 9}, {5, 7}, {7, 9},
       {9, 6}, {6, 8}, {8, 5}}, 6},
      {"K5", 5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4},
                 {2, 3}, {2, 4}, {3, 4}}, 4},
  };
  for (const Known &k : cases) {
    for (bool reduce : {true, false}) {
      SCOPED_TRACE(std::string(k.name) + (reduce ? "" : ", no reduction"));
      vcover::Graph g(k.n);
      for (auto [u, v] : k.edges) g.add_edge(u, v);
      vcover::Options o = quick(k.minimum);
      o.reduce = reduce;
      vcover::Result r = vcover::solve(g, o);
      EXPECT_TRUE(vcover::verify(g, r.cover).valid);
      EXPECT_EQ(r.size, k.minimum);
      EXPECT_EQ(r.size, int(r.cover.size()));
      EXPECT_TRUE(std::is_sorted(r.cover.begin(), r.cover.end()));
      EXPECT_LE(r.lower_bound, k.minimum);
      EXPECT_EQ(r.optimal, r.stop_reason == vcover::StopReason::optimal);
      // Small kernels are proven at once, whatever the bounds say.
      EXPECT_TRUE(r.optimal || !reduce);
    }
  }
}

// Reduce, search and lift together: any fault in renumbering or lifting
// shows as a wrong size or an invalid cover on some graph.
TEST(ApiSolve, RandomGraphsMatchBruteForce) {
  for (uint32_t seed = 1; seed <= 40; seed++) {
    int n = 6 + int(seed % 9);
    std::vector<Edge> edges = random_edges(n, 0.15 + 0.02 * (seed % 10), seed,
                                           int(seed % 3));
    int minimum = exact_cover_size(n, edges);
    vcover::Graph g = graph_of(n, edges);
    SCOPED_TRACE("seed " + std::to_string(seed));
    vcover::Result r = vcover::solve(g, quick(minimum));
    EXPECT_TRUE(vcover::verify(g, r.cover).valid);
    EXPECT_EQ(r.size, minimum);
    EXPECT_LE(r.lower_bound, minimum);
    EXPECT_EQ(r.optimal, r.size == r.lower_bound);
  }
}

// Without reductions the graph reaches the engine as given, so the library
// makes the moves the vcover program makes for the same seed.
TEST(ApiSolve, UnreducedSearchTakesVcoversCourse) {
  std::string path = std::string(VCOVER_DATA) + "/frb30-15-1.mis";
  vcover::GraphFile file = vcover::read_graph(path);
  EXPECT_EQ(file.format, "dimacs");
  for (int seed : {1, 7}) {
    std::string command = std::string(VCOVER_BINARY) + " " + path +
                          " 420 " + std::to_string(seed) + " 60";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      out.append(buffer, got);
    pclose(pipe);
    std::smatch steps, initial;
    ASSERT_TRUE(std::regex_search(out, steps,
                                  std::regex("c searchSteps = ([0-9]+)")));
    ASSERT_TRUE(std::regex_search(
        out, initial, std::regex("c initial solution size = ([0-9]+)")));

    vcover::Options o;
    o.time = 60;
    o.seed = seed;
    o.target = 420;
    o.reduce = false;
    vcover::Result r = vcover::solve(file.graph, o);
    EXPECT_EQ(r.size, 420);
    EXPECT_EQ(r.step, std::stoll(steps[1]));
    EXPECT_EQ(r.initial_size, std::stoi(initial[1]));
    EXPECT_EQ(r.kernel_vertices, 450);
  }
}

TEST(ApiSolve, FractionalTimeAndStopEndTheSearch) {
  vcover::Graph g = hard_graph();
  vcover::Options o;
  o.time = 0.2;
  o.target = 1;  // out of reach
  vcover::Result timed = vcover::solve(g, o);
  EXPECT_EQ(timed.stop_reason, vcover::StopReason::time);
  EXPECT_GE(timed.total_cpu, 0.19);
  EXPECT_LT(timed.total_cpu, 30);  // not the whole-second limit's multiple
  EXPECT_TRUE(vcover::verify(g, timed.cover).valid);

  o.time = 600;
  o.wall_time = 0.2;
  auto t0 = std::chrono::steady_clock::now();
  vcover::Result walled = vcover::solve(g, o);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(walled.stop_reason, vcover::StopReason::time);
  EXPECT_GE(wall, 0.2);
  EXPECT_LT(wall, 30);
  EXPECT_TRUE(vcover::verify(g, walled.cover).valid);

  int polls = 0;
  o.wall_time = 0;
  o.stop = [&] { return ++polls == 3; };
  vcover::Result stopped = vcover::solve(g, o);
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(stopped.stop_reason, vcover::StopReason::interrupted);
  EXPECT_TRUE(vcover::verify(g, stopped.cover).valid);
}

// The greedy cover of this graph is recorded before the first step, and
// the shrinks after it come with no step: a limit or a stop is heard
// there, and the first cover is the answer.
TEST(ApiSolve, LimitsAndStopAreHeardAtTheFirstRecord) {
  vcover::Graph g = hard_graph();
  int calls = 0;
  struct Case {
    const char *name;
    double time;
    std::function<bool()> stop;
    vcover::StopReason reason;
  } cases[] = {
      {"stop on its first call", 600, [&] { return ++calls > 0; },
       vcover::StopReason::interrupted},
      {"no time", 0, nullptr, vcover::StopReason::time},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    calls = 0;
    vcover::Options o;
    o.time = c.time;
    o.target = 1;
    o.reduce = false;
    o.stop = c.stop;
    vcover::Result r = vcover::solve(g, o);
    EXPECT_EQ(r.stop_reason, c.reason);
    EXPECT_EQ(r.size, r.initial_size);
    EXPECT_LE(r.step, 1);
    EXPECT_EQ(calls, c.stop ? 1 : 0);
    EXPECT_TRUE(vcover::verify(g, r.cover).valid);
  }
}

TEST(ApiSolve, BadArgumentsAreRefused) {
  vcover::Graph g(3);
  EXPECT_THROW(g.add_edge(0, 3), std::out_of_range);
  EXPECT_THROW(g.add_edge(-1, 0), std::out_of_range);
  EXPECT_THROW(vcover::Graph(-1), std::invalid_argument);
  try {
    vcover::Graph().add_edge(0, 0);
    ADD_FAILURE() << "an edge of a graph with no vertices was taken";
  } catch (const std::out_of_range &e) {
    EXPECT_STREQ(e.what(),
                 "vcover: edge (0, 0) of a graph with no vertices");
  }
  g.add_edge(0, 1);
  vcover::Options o;
  o.time = -1;
  EXPECT_THROW(vcover::solve(g, o), std::invalid_argument);
  o.time = 1;
  o.wall_time = -1;
  EXPECT_THROW(vcover::solve(g, o), std::invalid_argument);
  o.wall_time = 0;
  o.target = -2;
  EXPECT_THROW(vcover::solve(g, o), std::invalid_argument);
  // Refused before the reduction allocates its rows.
  EXPECT_THROW(vcover::solve(vcover::Graph(INT_MAX), {}), std::length_error);
  EXPECT_THROW(vcover::reduce(vcover::Graph(INT_MAX - 1)), std::length_error);
}

// The complement of a sparse graph, as a clique search makes it: the rules
// take seconds on it, and are held to the stop callback and the limits. A
// callback that said stop is not asked again.
TEST(ApiSolve, ANearlyCompleteGraphIsStoppedWhileReducing) {
  const int n = 1000;
  vcover::Graph sparse(n);
  for (const Edge &e : random_sparse_edges(n, n, 5))
    sparse.add_edge(e.end1 - 1, e.end2 - 1);
  const vcover::Graph g = vcover::complement(sparse);
  vcover::Options o;
  o.time = 600;
  o.target = 1;
  int asked = 0;
  o.stop = [&] {
    asked++;
    return true;
  };
  vcover::Result stopped = vcover::solve(g, o);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(stopped.optimal ||
              stopped.stop_reason == vcover::StopReason::interrupted);
  EXPECT_TRUE(vcover::verify(g, stopped.cover).valid);

  o.stop = {};
  o.time = 0;
  vcover::Result timed = vcover::solve(g, o);
  EXPECT_NE(timed.stop_reason, vcover::StopReason::interrupted);
  EXPECT_TRUE(vcover::verify(g, timed.cover).valid);
}

/*------------------------------------------------------------------------*/
// One search at a time.


TEST(ApiBusy, ASolveInsideASolveIsRefusedAndTheOuterOneFinishes) {
  vcover::Graph g = hard_graph();
  vcover::Graph small(2);
  small.add_edge(0, 1);
  bool refused = false;
  vcover::Options o;
  o.time = 600;
  o.target = 1;
  o.stop = [&] {
    try {
      vcover::solve(small, {});
    } catch (const vcover::Busy &) {
      refused = true;
    }
    return true;
  };
  vcover::Result r = vcover::solve(g, o);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(vcover::verify(g, r.cover).valid);
  // Released: the next solve runs.
  EXPECT_EQ(vcover::solve(small, {}).size, 1);
}

TEST(ApiBusy, AnotherThreadIsRefusedWhileASearchRuns) {
  vcover::Graph g = hard_graph();
  vcover::Graph small(2);
  small.add_edge(0, 1);
  std::promise<bool> other_refused;
  std::future<bool> answer = other_refused.get_future();
  std::thread other;
  vcover::Options o;
  o.time = 600;
  o.target = 1;
  // The first poll starts the other thread's solve and waits for its
  // outcome, so the two overlap for certain.
  o.stop = [&] {
    if (!other.joinable())
      other = std::thread([&] {
        try {
          vcover::solve(small, {});
          other_refused.set_value(false);
        } catch (const vcover::Busy &) {
          other_refused.set_value(true);
        }
      });
    return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  vcover::Result r = vcover::solve(g, o);
  other.join();
  EXPECT_TRUE(answer.get());
  EXPECT_TRUE(vcover::verify(g, r.cover).valid);
}

TEST(ApiBusy, AnExceptionFromStopEndsTheSolveAndReleasesTheEngine) {
  vcover::Graph g = hard_graph();
  vcover::Options o;
  o.time = 600;
  o.target = 1;
  o.stop = []() -> bool { throw std::runtime_error("from the callback"); };
  EXPECT_THROW(vcover::solve(g, o), std::runtime_error);
  vcover::Graph small(3);
  small.add_edge(0, 1);
  small.add_edge(1, 2);
  EXPECT_EQ(vcover::solve(small, {}).cover, std::vector<int>{1});
}

/*------------------------------------------------------------------------*/
// The stages on their own.

TEST(ApiReduce, LiftedKernelCoversAreCoversOfTheGraph) {
  for (uint32_t seed = 1; seed <= 20; seed++) {
    int n = 8 + int(seed % 7);
    vcover::Graph g = graph_of(n, random_edges(n, 0.25, seed));
    vcover::Reduction red = vcover::reduce(g);
    const vcover::Graph &k = red.kernel();
    SCOPED_TRACE("seed " + std::to_string(seed));
    // A minimum kernel cover lifts to a minimum cover.
    int kernel_min = exact_cover_size(k.vertices(), edges_of(k));
    vcover::Result kr = vcover::solve(k, quick(kernel_min));
    ASSERT_EQ(kr.size, kernel_min);
    std::vector<int> lifted = vcover::lift(red, kr.cover);
    EXPECT_TRUE(vcover::verify(g, lifted).valid);
    EXPECT_EQ(int64_t(lifted.size()), red.offset() + kernel_min);
    EXPECT_EQ(int(lifted.size()), exact_cover_size(n, edges_of(g)));
    EXPECT_LE(red.lower_bound(), int64_t(lifted.size()));
  }
  vcover::Graph path(3);
  path.add_edge(0, 1);
  path.add_edge(1, 2);
  vcover::Reduction red = vcover::reduce(path);
  EXPECT_EQ(red.kernel().vertices(), 0);
  EXPECT_EQ(vcover::lift(red, {}), std::vector<int>{1});
  EXPECT_THROW(vcover::lift(red, {0}), std::out_of_range);
}

TEST(ApiVerify, NamesTheFault) {
  vcover::Graph g(4);
  g.add_edge(0, 1);
  g.add_edge(2, 3);
  g.add_edge(1, 2);
  vcover::Verification ok = vcover::verify(g, {1, 2, 1});
  EXPECT_TRUE(ok.valid);
  EXPECT_EQ(ok.size, 2);
  vcover::Verification missed = vcover::verify(g, {1});
  EXPECT_FALSE(missed.valid);
  EXPECT_EQ(missed.uncovered_edge, 1);
  EXPECT_EQ(missed.fault, "edge 1 (2, 3) is not covered");
  vcover::Verification outside = vcover::verify(g, {1, 2, 4});
  EXPECT_FALSE(outside.valid);
  EXPECT_EQ(outside.fault, "vertex 4 is not in the graph (vertices 0..3)");
}

TEST(ApiGraphs, FileIdsAndFaults) {
  vcover::GraphFile file =
      vcover::read_graph(std::string(API_FIXTURES) + "/petersen.edges");
  EXPECT_EQ(file.format, "edgelist");
  EXPECT_EQ(file.graph.vertices(), 10);
  std::vector<std::string> ids = file.ids;
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"10", "100", "20", "30", "40", "50",
                                            "60", "70", "80", "90"}));
  // The file's self-loop on id 30 stays a loop, which the cover must hold.
  EXPECT_EQ(file.graph.edges(), 16);
  vcover::Result r = vcover::solve(file.graph, quick());
  EXPECT_EQ(r.size, 6);
  EXPECT_TRUE(vcover::verify(file.graph, r.cover).valid);

  std::string named = write_temp_file("alice bob\nbob carol\n");
  vcover::GraphFile people = vcover::read_graph(named);
  std::remove(named.c_str());
  vcover::Result cover = vcover::solve(people.graph, quick());
  ASSERT_EQ(cover.cover.size(), 1u);
  EXPECT_EQ(people.ids[size_t(cover.cover[0])], "bob");

  std::string bad = write_temp_file("p edge 3 2\ne 1 2\ne 1 4\n");
  try {
    vcover::read_graph(bad);
    FAIL() << "a vertex beyond the header was read";
  } catch (const vcover::InputError &e) {
    EXPECT_EQ(e.path(), bad);
    EXPECT_EQ(e.line(), 3);
  }
  std::remove(bad.c_str());
}

TEST(ApiGraphs, ComplementTurnsCliquesIntoIndependentSets) {
  // K4 on 0..3 plus a pendant vertex 4 on 3.
  vcover::Graph g(5);
  for (int u = 0; u < 4; u++)
    for (int v = u + 1; v < 4; v++) g.add_edge(u, v);
  g.add_edge(3, 4);
  g.add_edge(4, 4);  // loops play no part
  g.add_edge(4, 3);  // nor do parallel edges
  vcover::Graph c = vcover::complement(g);
  EXPECT_EQ(c.edges(), 10 - 7);
  vcover::Result r = vcover::solve(c, quick());
  // The cover of the complement leaves out the clique.
  EXPECT_EQ(r.cover, std::vector<int>{4});
}

}  // namespace
