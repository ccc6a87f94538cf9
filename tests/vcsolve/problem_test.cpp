// The complement graph vcsolve solves for cliques.
#include "vcsolve/problem.h"
#include "vcsolve/solve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "cover/cover_state.h"
#include "search/local_search.h"
#include "support/test_graph.h"
#include "vcsolve/early_cover.h"

namespace {

TEST(Complement, MatchesThePairsTheGraphLacks) {
  // Parallel edges and both orientations must not add or lose a pair.
  EdgeGraph g;
  g.n = 6;
  g.edges = {{1, 2}, {2, 1}, {1, 2}, {3, 4}, {6, 1}, {5, 6}};
  EdgeGraph c = complement_of(g);
  std::set<std::pair<int, int>> have;
  for (const Edge &e : g.edges)
    have.insert({std::min(e.end1, e.end2), std::max(e.end1, e.end2)});
  std::vector<std::pair<int, int>> expected, got;
  for (int a = 1; a <= 6; a++)
    for (int b = a + 1; b <= 6; b++)
      if (!have.count({a, b})) expected.push_back({a, b});
  for (const Edge &e : c.edges) got.push_back({e.end1, e.end2});
  EXPECT_EQ(got, expected);
}

TEST(Complement, RefusesWhatDoesNotFit) {
  EdgeGraph g;
  g.n = 100000;  // about 5e9 pairs: past the 32-bit edge count
  g.edges = {{1, 2}};
  try {
    complement_of(g);
    ADD_FAILURE();
  } catch (const std::runtime_error &e) {
    EXPECT_NE(std::string(e.what()).find("4999949999 edges"), std::string::npos)
        << e.what();
  }
}

}  // namespace

// The exact stage runs a short search, then another on the same graph in
// the same process: the second must start from the engine's state at
// process start, whatever the one before left (it used to inherit the tabu
// vertex and the weighting's average, so that on BHOSLIB its course, and
// the step at which it met the optimum, depended on where the short search
// stopped), and make the moves of a first.
TEST(SearchInProcess, ASecondSearchStartsAsAFirst) {
  EdgeGraph g;
  g.n = 200;
  g.edges = random_edges(200, 0.25, 9, 10);
  std::string why;
  ASSERT_TRUE(install_graph(g, why)) << why;
  struct Start {
    int ave_weight, delta_total_weight, tabu_remove;
  };
  static std::vector<Start> starts;
  SearchWatch watch;
  watch.on_record = [] {
    if (step == 0)
      starts.push_back({ave_weight, delta_total_weight, tabu_remove});
  };
  const SearchResult fresh = run_search(179, 60, 1, watch);
  ASSERT_EQ(fresh.size, 179);
  for (double before : {0.02, 0.2}) {
    SCOPED_TRACE(before);
    run_search(0, before, 1, watch);
    starts.clear();
    const SearchResult again = run_search(179, 60, 1, watch);
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts[0].ave_weight, 1);
    EXPECT_EQ(starts[0].delta_total_weight, 0);
    EXPECT_EQ(starts[0].tabu_remove, 0);
    EXPECT_EQ(again.step, fresh.step);
    EXPECT_EQ(again.in_cover, fresh.in_cover);
  }
}

namespace {

// Rows that are not the graph's stand for a fault of the first cover's
// code: the set they give leaves the graph's edges uncovered, and the run
// must hear of it rather than go on as if no early cover had been wanted.
TEST(EarlyCover, AWrongFirstCoverIsReportedNotPassedOver) {
  EdgeGraph g;
  g.n = 3;
  g.edges = {{1, 2}, {2, 3}};
  const vcreduce::InputRows right = vcreduce::input_rows(g.n, g.edges);
  const CoverFlags ok = early_cover(g, right);
  EXPECT_EQ(ok, CoverFlags({0, 0, 1, 0}));

  const vcreduce::InputRows none = vcreduce::input_rows(g.n, {});
#ifdef NDEBUG
  testing::internal::CaptureStderr();
  const CoverFlags wrong = early_cover(g, none);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vcsolve: internal fault: the linear first cover is wrong (edge "
            "1 - 2 is not covered); going on without it\n");
  EXPECT_TRUE(wrong.empty());
#else
  EXPECT_DEATH(early_cover(g, none),
               "the linear first cover is wrong .edge 1 - 2 is not covered");
#endif
}

}  // namespace
