// The first cover in linear time and the search for large covers, on the
// engine's store: covers that cover, records that hold the cover they
// claim however the log of moves was replayed, and the optimum reached.
#include <gtest/gtest.h>
#include <sys/times.h>

#include <cmath>
#include <random>
#include <vector>

#include "cover/cover_state.h"
#include "large/first_cover.h"
#include "large/large_search.h"
#include "large/regions.h"
#include "reduce/reduce.h"
#include "search/local_search.h"
#include "support/test_graph.h"

namespace {

struct Case {
  const char *name;
  int n;
  std::vector<Edge> edges;
};

std::vector<Case> first_cover_cases() {
  std::vector<Case> cases;
  cases.push_back({"no edges", 5, {}});
  cases.push_back({"one edge", 2, {{1, 2}}});
  cases.push_back({"parallel edges", 3, {{1, 2}, {2, 1}, {1, 2}, {2, 3}}});
  std::vector<Edge> star, path, clique;
  for (int v = 2; v <= 9; v++) star.push_back({1, v});
  for (int v = 1; v < 9; v++) path.push_back({v, v + 1});
  for (int a = 1; a <= 7; a++)
    for (int b = a + 1; b <= 7; b++) clique.push_back({a, b});
  cases.push_back({"star", 9, star});
  cases.push_back({"path", 9, path});
  cases.push_back({"clique", 7, clique});
  for (uint32_t seed = 1; seed <= 6; seed++)
    cases.push_back({"random", 60, random_edges(60, 0.08 * seed, seed, 5)});
  return cases;
}

// Every edge covered, and no member whose neighbours are all members.
void expect_minimal_cover(const Case &c, const std::vector<int> &in_c,
                          int size) {
  int members = 0;
  for (int v = 1; v <= c.n; v++) members += in_c[v];
  EXPECT_EQ(members, size);
  for (const Edge &e : c.edges)
    EXPECT_TRUE(in_c[e.end1] || in_c[e.end2])
        << "edge " << e.end1 << "-" << e.end2 << " uncovered";
  for (int v = 1; v <= c.n; v++) {
    if (!in_c[v]) continue;
    bool needed = false;
    for (const Edge &e : c.edges)
      if ((e.end1 == v && !in_c[e.end2]) || (e.end2 == v && !in_c[e.end1]))
        needed = true;
    EXPECT_TRUE(needed) << "member " << v << " is redundant";
  }
}

TEST(LinearFirstCover, CoversEveryEdgeWithNoRedundantMember) {
  for (const Case &c : first_cover_cases()) {
    SCOPED_TRACE(c.name);
    load_and_reset(c.n, c.edges);
    LoadedGraph loaded;
    std::vector<int> in_c(c.n + 1, 7);
    int size = linear_first_cover(in_c.data());
    expect_minimal_cover(c, in_c, size);
    if (std::string(c.name) == "star") {
      EXPECT_EQ(size, 1);
    }
    if (std::string(c.name) == "clique") {
      EXPECT_EQ(size, 6);
    }
  }
}

// The rule read from compressed rows that are not installed makes the
// choices it makes on the store, whose lists hold the same neighbours in
// the same order (edge order, parallel copies kept).
TEST(LinearFirstCover, GivenRowsGiveTheStoreCover) {
  for (const Case &c : first_cover_cases()) {
    SCOPED_TRACE(c.name);
    load_and_reset(c.n, c.edges);
    LoadedGraph loaded;
    std::vector<int> on_store(c.n + 1, 7), on_rows(c.n + 1, 7);
    const int size = linear_first_cover(on_store.data());
    const vcreduce::InputRows rows = vcreduce::input_rows(c.n, c.edges);
    EXPECT_EQ(linear_cover_of_rows(c.n, rows.start.data(), rows.adj.data(),
                                   on_rows.data()),
              size);
    EXPECT_EQ(on_rows, on_store);
  }
}

// From any start (nothing, everything, another graph's cover carried
// over, here a random half) the completion is a cover without a redundant
// member, and the search's start state from it has the exact scores.
TEST(CompleteFirstCover, AnyStartBecomesACoverWithNoRedundantMember) {
  std::mt19937 rng(7);
  for (const Case &c : first_cover_cases())
    for (int start_kind = 0; start_kind < 3; start_kind++) {
      SCOPED_TRACE(std::string(c.name) + ", start " +
                   std::to_string(start_kind));
      load_and_reset(c.n, c.edges);
      LoadedGraph loaded;
      std::vector<char> start(c.n + 1, 0);
      for (int v = 1; v <= c.n; v++)
        start[v] = start_kind == 1 || (start_kind == 2 && rng() % 2);
      std::vector<int> in_c(c.n + 1);
      for (int v = 1; v <= c.n; v++) in_c[v] = start[v];
      const int size = complete_first_cover(in_c.data());
      expect_minimal_cover(c, in_c, size);
      large_init_sol(start.data());
      EXPECT_EQ(c_size, size);
      for (int v = 1; v <= c.n; v++) {
        ASSERT_EQ(v_in_c[v], in_c[v]) << v;
        int uncovered_if_removed = 0;
        for (const Edge &e : c.edges)
          if ((e.end1 == v && !in_c[e.end2]) || (e.end2 == v && !in_c[e.end1]))
            uncovered_if_removed++;
        EXPECT_EQ(dscore[v], in_c[v] ? -uncovered_if_removed : 0) << v;
      }
    }
}

// Cut short at its first or a later question, the construction still
// ends in a cover without a redundant member.
int stop_questions = 0, stop_at = 0;
bool stop_now() { return ++stop_questions >= stop_at; }

TEST(LinearFirstCover, CutShortItStillCovers) {
  std::mt19937 rng(3);
  Case c{"random", 20000, {}};
  for (int i = 0; i < 60000; i++) {
    int a = int(rng() % 20000) + 1, b = int(rng() % 19999) + 1;
    c.edges.push_back({a, b >= a ? b + 1 : b});
  }
  for (int at : {1, 2}) {
    SCOPED_TRACE("stopped at question " + std::to_string(at));
    load_and_reset(c.n, c.edges);
    LoadedGraph loaded;
    std::vector<int> in_c(c.n + 1, 7);
    stop_questions = 0;
    stop_at = at;
    first_cover_stop = stop_now;
    int size = linear_first_cover(in_c.data());
    first_cover_stop = nullptr;
    EXPECT_EQ(stop_questions, at);
    // expect_minimal_cover() in one pass over the edges.
    std::vector<char> needed(c.n + 1, 0);
    int members = 0;
    for (int v = 1; v <= c.n; v++) members += in_c[v];
    EXPECT_EQ(members, size);
    for (const Edge &e : c.edges) {
      ASSERT_TRUE(in_c[e.end1] || in_c[e.end2]) << e.end1 << "-" << e.end2;
      if (!in_c[e.end2]) needed[e.end1] = 1;
      if (!in_c[e.end1]) needed[e.end2] = 1;
    }
    for (int v = 1; v <= c.n; v++)
      if (in_c[v]) {
        EXPECT_TRUE(needed[v]) << "member " << v << " is redundant";
      }
  }
}

// Every record holds a cover of the size it claims. The limits are set
// so that the log of moves overflows and the walk goes back to the best
// cover again and again.
const std::vector<Edge> *record_edges = nullptr;
int bad_records = 0;

void check_record() {
  int members = 0;
  for (int v = 1; v <= v_num; v++) members += best_v_in_c[v] == 1;
  bool covers = true;
  for (const Edge &e : *record_edges)
    covers = covers && (best_v_in_c[e.end1] == 1 || best_v_in_c[e.end2] == 1);
  if (members != best_c_size || !covers) bad_records++;
}

struct Outcome {
  int size;
  int64_t best_step, steps;
};

// cutoff_time as the caller left it.
Outcome run_large(int n, const std::vector<Edge> &edges, int target, int seed) {
  const int limit = cutoff_time;
  load_and_reset(n, edges, seed);
  LoadedGraph loaded;
  optimal_size = target;
  cutoff_time = limit;
  record_edges = &edges;
  search_on_record = check_record;
  large_init_sol();
  // The state the search starts from: unit weights, exact scores (checked
  // where the quadratic check is quick).
  for (int v = 1; v <= n && n <= 5000; v++) {
    int uncovered_if_removed = 0;
    for (const Edge &e : edges)
      if ((e.end1 == v && !v_in_c[e.end2]) || (e.end2 == v && !v_in_c[e.end1]))
        uncovered_if_removed++;
    EXPECT_EQ(dscore[v], v_in_c[v] ? -uncovered_if_removed : 0) << v;
  }
  // The clock from here: the limit is the search's, not the test's.
  times(&start);
  start_time = int(start.tms_utime + start.tms_stime);
  large_LS(uint64_t(seed));
  search_on_record = nullptr;
  return {best_c_size, best_step, step};
}

TEST(LargeSearch, EveryRecordIsACoverOfItsSizeAndTheOptimumIsReached) {
  const int saved_limit = large_uncovered_limit, saved_sample = large_sample;
  large_uncovered_limit = 2;
  large_sample = 4;
  for (uint32_t seed = 1; seed <= 8; seed++) {
    const int n = 26;
    std::vector<Edge> edges = random_edges(n, 0.15 + 0.04 * seed, seed, 2);
    int optimum = exact_cover_size(n, edges);
    SCOPED_TRACE("seed " + std::to_string(seed) + " optimum " +
                 std::to_string(optimum));
    bad_records = 0;
    cutoff_time = 5;
    Outcome r = run_large(n, edges, optimum, int(seed));
    EXPECT_EQ(bad_records, 0);
    EXPECT_EQ(r.size, optimum);
  }
  large_uncovered_limit = saved_limit;
  large_sample = saved_sample;
}

TEST(LargeSearch, OneSeedMakesOneRunAndTheTimeLimitEndsIt) {
  std::vector<Edge> edges = random_edges(400, 0.05, 11);
  bad_records = 0;
  cutoff_time = 0;
  // A target below any cover: only the clock can end these runs.
  load_and_reset(400, edges, 3);
  {
    LoadedGraph loaded;
    optimal_size = 1;
    cutoff_time = 0;
    record_edges = &edges;
    search_on_record = check_record;
    large_init_sol();
    const int first = c_size;
    large_LS(3);
    search_on_record = nullptr;
    EXPECT_EQ(step, 100);  // the first poll ends a run of limit 0
    EXPECT_LE(best_c_size, first);
    EXPECT_EQ(bad_records, 0);
  }
  // Twice the same seed: the size of a one-second run at the same step.
  cutoff_time = 1;
  const int reached = run_large(400, edges, 1, 9).size;
  cutoff_time = 20;
  Outcome a = run_large(400, edges, reached, 9);
  Outcome b = run_large(400, edges, reached, 9);
  EXPECT_EQ(a.size, reached);
  EXPECT_EQ(b.size, reached);
  EXPECT_EQ(b.best_step, a.best_step);
  EXPECT_EQ(bad_records, 0);
}

// Points in the unit square joined when closer than `radius`, through a
// grid of cells of that width: the graphs of local structure the regions
// are for.
std::vector<Edge> geometric_edges(int n, double radius, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  const int cells = std::max(1, int(1 / radius));
  std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1);
  std::vector<std::vector<int>> cell(size_t(cells) * size_t(cells));
  auto at = [&](double c) { return std::min(cells - 1, int(c * cells)); };
  for (int v = 1; v <= n; v++) {
    x[v] = unit(rng), y[v] = unit(rng);
    cell[size_t(at(x[v])) * size_t(cells) + size_t(at(y[v]))].push_back(v);
  }
  std::vector<Edge> edges;
  for (int v = 1; v <= n; v++)
    for (int i = std::max(0, at(x[v]) - 1);
         i <= std::min(cells - 1, at(x[v]) + 1); i++)
      for (int j = std::max(0, at(y[v]) - 1);
           j <= std::min(cells - 1, at(y[v]) + 1); j++)
        for (int u : cell[size_t(i) * size_t(cells) + size_t(j)])
          if (u > v && std::hypot(x[u] - x[v], y[u] - y[v]) < radius)
            edges.push_back({v, u});
  return edges;
}

int moves_logged = 0;
void count_move(int) { moves_logged++; }
int stop_polls = 0;
bool never_stop() { return false; }
bool stop_at_once() { return ++stop_polls > 0; }

// From the first cover of a geometric graph the regions take vertices
// off; the state stays a cover of c_size members with every score exact
// (unit weights: a member's is minus its edges to non-members, a
// non-member's 0), also when a stop cuts the work short.
// Also on the graph as read with every edge twice (a search without the
// reductions keeps parallel edges), whose balls the tree must see simple.
TEST(Regions, ImproveTheCoverAndKeepTheStateExact) {
  const int n = 3000;
  const std::vector<Edge> simple = geometric_edges(n, 0.04, 5);
  const std::vector<Edge> doubled = [&] {
    std::vector<Edge> twice;
    for (const Edge &e : simple) {
      twice.push_back(e);
      twice.push_back({e.end2, e.end1});
    }
    return twice;
  }();
  for (const std::vector<Edge> *graph : {&simple, &doubled}) {
  SCOPED_TRACE(graph == &simple ? "simple" : "doubled");
  const std::vector<Edge> &edges = *graph;
  load_and_reset(n, edges, 1);
  LoadedGraph loaded;
  large_init_sol();
  const int first = c_size;
  auto expect_exact_cover = [&](const char *when) {
    SCOPED_TRACE(when);
    int members = 0;
    std::vector<int> score(size_t(n) + 1, 0);
    for (const Edge &e : edges) {
      ASSERT_TRUE(v_in_c[e.end1] || v_in_c[e.end2]);
      if (!v_in_c[e.end2]) score[e.end1]--;
      if (!v_in_c[e.end1]) score[e.end2]--;
    }
    for (int v = 1; v <= n; v++) {
      members += v_in_c[v] != 0;
      EXPECT_EQ(dscore[v], v_in_c[v] ? score[v] : 0) << v;
    }
    EXPECT_EQ(members, c_size);
    EXPECT_EQ(uncov_stack_fill_pointer, 0);
  };
  regions_seed(1);
  moves_logged = 0;
  RegionOutcome r = improve_regions(100000, count_move, never_stop);
  expect_exact_cover("a whole budget");
  EXPECT_GT(r.gain, 0);
  EXPECT_EQ(first - c_size, r.gain);
  EXPECT_GE(moves_logged, r.gain);
  EXPECT_GE(r.work, 100000);

  stop_polls = 0;
  const int before = c_size;
  r = improve_regions(100000, count_move, stop_at_once);
  expect_exact_cover("stopped");
  EXPECT_EQ(stop_polls, 1);
  EXPECT_LT(r.tries, 20);
  EXPECT_EQ(before - c_size, r.gain);
  }
}

// On a graph large enough for the slices to run, the search with them
// still makes one run per seed, and every record holds its cover.
TEST(Regions, SlicesInTheSearchKeepOneRunPerSeed) {
  const int n = 3000;
  const std::vector<Edge> edges = geometric_edges(n, 0.04, 8);
  // Slices from step 3000 on, however slow the build.
  const int64_t saved_budget = large_region_budget;
  large_region_budget = 2000;
  bad_records = 0;
  const int saved = cutoff_time;
  // Three CPU seconds leave a sanitizer build on a loaded machine room for
  // slices that gain; the runs after it stop at the size this one reached.
  cutoff_time = 3;
  const int reached = run_large(n, edges, 1, 4).size;
  EXPECT_GT(large_region_slices, 0);
  EXPECT_GT(large_region_gain, 0);
  cutoff_time = 30;
  Outcome a = run_large(n, edges, reached, 4);
  const int64_t slices = large_region_slices;
  Outcome b = run_large(n, edges, reached, 4);
  cutoff_time = saved;
  large_region_budget = saved_budget;
  EXPECT_EQ(a.size, reached);
  EXPECT_EQ(b.size, reached);
  EXPECT_EQ(b.best_step, a.best_step);
  EXPECT_EQ(large_region_slices, slices);
  EXPECT_EQ(bad_records, 0);
}

}  // namespace
