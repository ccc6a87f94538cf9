// The partition local search: on planted model-RB graphs it finds an
// independent set with a vertex in every group, its incremental counts
// agree with a recount after every step, its moves depend on the seed
// alone and not on how the run is sliced, and it ends when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "exact/exact.h"
#include "exact/partition.h"
#include "exact/partition_local.h"

namespace {

using vcexact::Graph;
using vcexact::PartitionLocalSearch;

// k groups of d vertices, each a clique, vertex numbers shuffled; one
// planted vertex per group; between `constraints` random pairs of groups
// every pair of vertices but the planted one (any pair, with `plant`
// false) is joined with probability p. group_of receives each vertex's
// group.
Graph planted_rb(std::mt19937 &rng, int k, int d, double p, int constraints,
                 std::vector<int> &group_of, std::vector<int> &planted,
                 bool plant = true) {
  const int n = k * d;
  std::vector<int> name(static_cast<size_t>(n));
  for (int v = 0; v < n; v++) name[size_t(v)] = v;
  std::shuffle(name.begin(), name.end(), rng);
  group_of.assign(size_t(n), 0);
  for (int v = 0; v < n; v++) group_of[size_t(name[size_t(v)])] = v / d;
  std::uniform_int_distribution<int> value(0, d - 1);
  planted.clear();
  for (int g = 0; g < k; g++) planted.push_back(name[size_t(g * d + value(rng))]);
  std::vector<Edge> edges;
  auto join = [&](int a, int b) { edges.push_back({a + 1, b + 1}); };
  for (int g = 0; g < k; g++)
    for (int i = 0; i < d; i++)
      for (int j = i + 1; j < d; j++)
        join(name[size_t(g * d + i)], name[size_t(g * d + j)]);
  std::vector<std::pair<int, int>> pairs;
  for (int x = 0; x < k; x++)
    for (int y = x + 1; y < k; y++) pairs.push_back({x, y});
  std::shuffle(pairs.begin(), pairs.end(), rng);
  pairs.resize(std::min(pairs.size(), size_t(constraints)));
  std::bernoulli_distribution coin(p);
  for (auto [x, y] : pairs)
    for (int i = 0; i < d; i++)
      for (int j = 0; j < d; j++) {
        const int a = name[size_t(x * d + i)], b = name[size_t(y * d + j)];
        if (!(plant && a == planted[size_t(x)] && b == planted[size_t(y)]) &&
            coin(rng))
          join(a, b);
      }
  return vcexact::graph_from_edges(n, edges);
}

void expect_independent(const Graph &g, const std::vector<int> &set) {
  std::vector<char> in(size_t(g.n), 0);
  for (int v : set) {
    ASSERT_TRUE(v >= 0 && v < g.n) << v;
    ASSERT_FALSE(in[size_t(v)]) << "vertex " << v << " twice";
    in[size_t(v)] = 1;
  }
  for (int v : set)
    for (int u : g.adj[size_t(v)])
      ASSERT_FALSE(in[size_t(u)]) << "edge " << v << "-" << u << " inside";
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
  std::mt19937 rng(5);
  for (const auto &rb : kCases) {
    std::vector<int> group_of, planted;
    const Graph g =
        planted_rb(rng, rb.k, rb.d, rb.p, rb.constraints, group_of, planted);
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
  std::mt19937 rng(9);
  std::vector<int> group_of, planted;
  const Graph g = planted_rb(rng, 12, 6, 0.4, 50, group_of, planted, false);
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
  std::mt19937 rng(13);
  std::vector<int> group_of, planted;
  const Graph g = planted_rb(rng, 40, 15, 0.3, 500, group_of, planted, false);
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
  std::mt19937 rng(17);
  std::vector<int> group_of, planted;
  const Graph g = planted_rb(rng, 40, 15, 0.3, 500, group_of, planted, false);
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
  const Graph h = planted_rb(rng, 10, 6, 0.3, 30, slack_group_of, planted);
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

}  // namespace
