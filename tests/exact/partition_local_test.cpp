// The partition local search: on planted model-RB graphs it finds an
// independent set with a vertex in every group, its incremental counts
// agree with a recount after every step, its moves depend on the seed
// alone and not on how the run is sliced, and it ends when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "exact/exact.h"
#include "exact/partition.h"
#include "exact/partition_local.h"
#include "expect_independent.h"
#include "support/test_graph.h"

namespace {

using vcexact::Graph;
using vcexact::PartitionLocalSearch;

// planted_rb_edges as a graph on 0..kd-1, group_of[v] the group of v.
Graph planted_rb(uint32_t seed, int k, int d, double p, int constraints,
                 std::vector<int> &group_of, bool plant = true) {
  std::vector<int> by_number;
  const std::vector<Edge> edges =
      planted_rb_edges(seed, k, d, p, constraints, by_number, plant);
  group_of.assign(by_number.begin() + 1, by_number.end());
  return vcexact::graph_from_edges(k * d, edges);
}

// With the groups found by the largest cliques first partition (or given
// as they are), every planted instance is solved: a set with a vertex in
// every group, independent in the graph. A set that keeps one vertex in
// each group but misses an edge between groups fails here.
TEST(PartitionLocal, FindsThePlantedSet) {
  const struct {
    int k, d;
    double p;
    int constraints;
    bool own_partition;
  } kCases[] = {{6, 4, 0.3, 12, false}, {10, 6, 0.25, 30, true},
                {15, 8, 0.25, 70, true}, {25, 10, 0.2, 150, false},
                {30, 12, 0.25, 250, true}};
  uint32_t graph_seed = 5;
  for (const auto &rb : kCases) {
    std::vector<int> group_of;
    const Graph g =
        planted_rb(graph_seed++, rb.k, rb.d, rb.p, rb.constraints, group_of);
    std::vector<int> clique_of = group_of;
    int count = rb.k;
    if (rb.own_partition) {
      count = vcexact::largest_first_clique_partition(g, clique_of, INT64_MAX);
      ASSERT_EQ(count, rb.k);
    }
    for (uint64_t seed : {1u, 2u}) {
      SCOPED_TRACE("k " + std::to_string(rb.k) + " seed " +
                   std::to_string(seed));
      PartitionLocalSearch search(g, clique_of, count, 0, seed);
      ASSERT_TRUE(search.run(20'000'000, {}));
      const std::vector<int> set = search.chosen();
      ASSERT_EQ(int(set.size()), rb.k);
      expect_independent(g, set);
    }
  }
}

// Every count, score and set the steps keep by hand, recounted after each
// step: with no slack and with two cliques allowed empty, on a partition
// into cliques, on one into arbitrary parts (a vertex alone, parts that
// are no cliques), and through tighten().
TEST(PartitionLocal, CountsAgreeWithARecountAfterEveryStep) {
  std::vector<int> group_of;
  const Graph g = planted_rb(9, 12, 6, 0.4, 50, group_of, false);
  std::vector<int> arbitrary(size_t(g.n));
  for (int v = 0; v < g.n; v++) arbitrary[size_t(v)] = v == 0 ? 13 : v % 13;
  const struct {
    const std::vector<int> *parts;
    int count, slack;
  } kCases[] = {{&group_of, 12, 0}, {&group_of, 12, 2}, {&arbitrary, 14, 0},
                {&arbitrary, 14, 3}};
  for (const auto &c : kCases) {
    PartitionLocalSearch search(g, *c.parts, c.count, c.slack, 3);
    ASSERT_TRUE(search.debug_check());
    for (int step = 0; step < 3000 && !search.solved(); step++) {
      search.run(1, {});
      ASSERT_TRUE(search.debug_check()) << "step " << search.steps();
      if (step % 1000 == 999) search.tighten();
    }
  }
}

// The same seed makes the same moves whether the run is one call or many
// short ones with a stop polled between them; another seed moves
// otherwise. Nothing is planted: about 15^40 * 0.7^500 = e^-70 sets with
// a vertex in every group are expected, so the runs last.
TEST(PartitionLocal, SameMovesHoweverSliced) {
  std::vector<int> group_of;
  const Graph g = planted_rb(13, 40, 15, 0.3, 500, group_of, false);
  PartitionLocalSearch whole(g, group_of, 40, 0, 7);
  whole.run(30000, {});
  PartitionLocalSearch sliced(g, group_of, 40, 0, 7);
  int polls = 0;
  while (sliced.steps() < 30000 && !sliced.solved())
    sliced.run(std::min<int64_t>(777, 30000 - sliced.steps()), [&] {
      polls++;
      return false;
    });
  EXPECT_GT(polls, 10);
  EXPECT_EQ(whole.steps(), sliced.steps());
  EXPECT_EQ(whole.chosen(), sliced.chosen());
  EXPECT_EQ(whole.fewest_step(), sliced.fewest_step());
  PartitionLocalSearch other(g, group_of, 40, 0, 8);
  other.run(30000, {});
  EXPECT_TRUE(other.chosen() != whole.chosen() ||
              other.fewest_step() != whole.fewest_step());
}

// A step budget is kept to the step, a stop ends the run at its next poll
// (every 256 steps), and a set already independent takes no step; with
// slack the set found leaves that many groups out, and tighten() asks for
// one more group each time until there is no slack left.
TEST(PartitionLocal, EndsWhenAskedAndTightensToNoSlack) {
  std::vector<int> group_of;
  const Graph g = planted_rb(17, 40, 15, 0.3, 500, group_of, false);
  PartitionLocalSearch search(g, group_of, 40, 0, 1);
  EXPECT_FALSE(search.run(1000, {}));
  EXPECT_EQ(search.steps(), 1000);
  EXPECT_FALSE(search.run(100000, [] { return true; }));
  EXPECT_EQ(search.steps(), 1024);

  const Graph empty = vcexact::graph_from_edges(6, {});
  const std::vector<int> thirds = {0, 0, 1, 1, 2, 2};
  PartitionLocalSearch at_once(empty, thirds, 3, 0, 1);
  EXPECT_TRUE(at_once.run(10, {}));
  EXPECT_EQ(at_once.steps(), 0);
  EXPECT_EQ(at_once.chosen().size(), 3u);

  std::vector<int> slack_group_of;
  const Graph h = planted_rb(18, 10, 6, 0.3, 30, slack_group_of);
  PartitionLocalSearch slack(h, slack_group_of, 10, 2, 1);
  for (int want = 8; want <= 10; want++) {
    ASSERT_EQ(slack.slack(), 10 - want);
    ASSERT_TRUE(slack.run(10'000'000, {}));
    const std::vector<int> set = slack.chosen();
    ASSERT_EQ(int(set.size()), want);
    expect_independent(h, set);
    EXPECT_EQ(slack.tighten(), want < 10);
  }
}

// A partition the search cannot use is refused before anything is sized
// by it: a partitioner that gave up hands count -1 and every vertex in
// clique -1, which once wrote out of bounds in a release build.
TEST(PartitionLocal, RefusesABadPartition) {
  const Graph g = vcexact::graph_from_edges(4, {{1, 2}, {3, 4}});
  const struct {
    std::vector<int> clique_of;
    int count;
  } kBad[] = {{{-1, -1, -1, -1}, -1},
              {{0, 0, 1, 1}, 0},
              {{0, 0, 1, 2}, 2},
              {{0, 0, -1, 1}, 2},
              {{0, 0, 1}, 2}};
  for (const auto &c : kBad)
    EXPECT_THROW(PartitionLocalSearch(g, c.clique_of, c.count, 0, 1),
                 std::invalid_argument)
        << "count " << c.count << " over " << c.clique_of.size();
  const std::vector<int> pairs = {0, 0, 1, 1};
  PartitionLocalSearch good(g, pairs, 2, 0, 1);
  EXPECT_TRUE(good.run(100, {}));
}

}  // namespace
