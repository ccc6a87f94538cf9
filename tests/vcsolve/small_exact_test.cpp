// The exact answer for tiny kernels against brute force: it must be a
// cover, and a minimum one, since vcsolve calls it optimal.
#include <gtest/gtest.h>

#include <random>

#include "support/test_graph.h"
#include "vcsolve/small_exact.h"

namespace {

EdgeGraph graph(int n, std::vector<Edge> edges) {
  EdgeGraph g;
  g.n = n;
  g.edges = std::move(edges);
  return g;
}

int brute_force_minimum(const EdgeGraph &g) {
  return exact_cover_size(g.n, g.edges);
}

// Membership is read from slot 1 up because vertices are numbered from 1. A failed ASSERT leaves
// only this helper, so the calling test goes on to its next graph.
void expect_minimum_cover(const EdgeGraph &g, int minimum) {
  std::optional<SearchResult> r = solve_small_exactly(g);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->proven);
  int members = 0;
  for (int v = 1; v <= g.n; v++) members += r->in_cover[size_t(v)];
  EXPECT_EQ(members, r->size);
  for (const Edge &e : g.edges)
    ASSERT_TRUE(r->in_cover[size_t(e.end1)] || r->in_cover[size_t(e.end2)])
        << e.end1 << "-" << e.end2;
  EXPECT_EQ(r->size, minimum);
}

TEST(SmallExact, MinimumOnRandomGraphsOfEveryDensity) {
  // The fixed seed draws the same graphs on each run, so the round number in the trace is enough
  // to find a failing one.
  std::mt19937 random(7);
  for (int round = 0; round < 600; round++) {
    int n = 1 + int(random() % 14);
    // Both extremes can occur: 0 gives no edges, and 1 gives the complete graph, as the draw below
    // stays under 1.
    double p = double(random() % 101) / 100;
    std::vector<Edge> edges;
    for (int a = 1; a <= n; a++)
      for (int b = a + 1; b <= n; b++)
        if (double(random() % 1000) / 1000 < p) {
          edges.push_back({a, b});
          if (random() % 8 == 0) edges.push_back({b, a});  // a parallel edge
        }
    EdgeGraph g = graph(n, edges);
    SCOPED_TRACE("round " + std::to_string(round));
    expect_minimum_cover(g, brute_force_minimum(g));
  }
}

TEST(SmallExact, SixtyFourVerticesAndBeyond) {
  std::vector<Edge> cycle, matching;
  // The modulo closes the ring: 63 joins 64, and 64 joins 1.
  for (int v = 1; v <= 64; v++) cycle.push_back({v, v % 64 + 1});
  // These 32 edges share no vertex, so each needs a member of its own.
  for (int v = 1; v <= 63; v += 2) matching.push_back({v, v + 1});
  expect_minimum_cover(graph(64, cycle), 32);
  expect_minimum_cover(graph(64, matching), 32);
  expect_minimum_cover(graph(0, {}), 0);
  // One edge is trivial to cover, so this refusal is about the vertex count.
  EXPECT_FALSE(solve_small_exactly(graph(65, {{1, 65}})));
  // A tree too large for its budget gives up rather than guess.
  std::vector<Edge> dense;
  std::mt19937 random(3);
  for (int a = 1; a <= 60; a++)
    for (int b = a + 1; b <= 60; b++)
      if (random() % 2) dense.push_back({a, b});
  // Sixty vertices are within the size accepted above, leaving the budget of 50 as the reason for
  // no answer.
  EXPECT_FALSE(solve_small_exactly(graph(60, dense), 50));
}

}  // namespace
