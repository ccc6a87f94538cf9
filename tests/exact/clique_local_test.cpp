// The clique local search: whatever it returns is independent in the graph
// given (a clique of its complement), it reaches the optimum of small and
// planted instances, its moves depend on the seed alone and not on how the
// run is sliced, and it ends when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "exact/clique_local.h"
#include "exact/exact.h"
#include "expect_independent.h"
#include "support/test_graph.h"

namespace {

using vcexact::CliqueLocalSearch;
using vcexact::Graph;

// A random graph of density p on n vertices with no edge among the first k
// (shuffled in), which then form an independent set far above the
// graph's natural one.
std::vector<Edge> planted_edges(int n, double p, int k, uint32_t seed,
                                std::vector<int> &hidden) {
  std::mt19937 rng(seed);
  std::vector<int> perm(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) perm[size_t(i)] = i + 1;
  std::shuffle(perm.begin(), perm.end(), rng);
  hidden.assign(perm.begin(), perm.begin() + k);
  std::vector<char> planted(size_t(n) + 1, 0);
  for (int v : hidden) planted[size_t(v)] = 1;
  std::bernoulli_distribution coin(p);
  std::vector<Edge> edges;
  for (int u = 1; u <= n; u++)
    for (int v = u + 1; v <= n; v++)
      if (!(planted[size_t(u)] && planted[size_t(v)]) && coin(rng))
        edges.push_back({u, v});
  return edges;
}

// Small graphs of every density, parallel edges included: the search's
// best is independent and as large as brute force says it can be.
TEST(CliqueLocal, ReachesTheOptimumOfSmallGraphs) {
  for (int round = 0; round < 300; round++) {
    const int n = 1 + round % 16;
    const double p = double(round % 10) / 9.0;
    const std::vector<Edge> edges = random_edges(n, p, uint32_t(round), 2);
    const Graph g = vcexact::graph_from_edges(n, edges);
    CliqueLocalSearch search(g, uint64_t(round));
    const int alpha = n - exact_cover_size(n, edges);
    search.run(20000, alpha, {});
    expect_independent(g, search.best());
    ASSERT_EQ(int(search.best().size()), alpha)
        << "round " << round << " n " << n << " p " << p;
  }
}

// Dense and sparse hosts with a planted set: found from an empty start,
// and from a start that is not independent (only its independent members
// are taken).
TEST(CliqueLocal, FindsAPlantedSet) {
  struct Row {
    int n;
    double p;
    int k;
  };
  for (const Row &row : {Row{150, 0.5, 18}, Row{200, 0.8, 10},
                         Row{120, 0.1, 50}}) {
    std::vector<int> hidden;
    const std::vector<Edge> edges =
        planted_edges(row.n, row.p, row.k, uint32_t(row.n), hidden);
    const Graph g = vcexact::graph_from_edges(row.n, edges);
    for (uint64_t seed : {1, 2, 3}) {
      CliqueLocalSearch search(g, seed);
      std::vector<int> start;
      for (int v = 0; v < row.n; v += 3) start.push_back(v);
      search.start_from(start);
      expect_independent(g, search.best());
      search.run(2000000, row.k, {});
      expect_independent(g, search.best());
      EXPECT_GE(int(search.best().size()), row.k)
          << "n " << row.n << " p " << row.p << " seed " << seed;
    }
  }
}

// The same seed makes the same moves however the run is cut into slices;
// another seed makes others.
TEST(CliqueLocal, SameSeedSameMovesInAnySlices) {
  std::vector<int> hidden;
  const std::vector<Edge> edges = planted_edges(150, 0.5, 14, 7, hidden);
  const Graph g = vcexact::graph_from_edges(150, edges);
  CliqueLocalSearch whole(g, 5), sliced(g, 5), other(g, 6);
  whole.run(60000, 150, {});
  for (int i = 0; i < 60; i++) sliced.run(1000, 150, {});
  other.run(60000, 150, {});
  EXPECT_EQ(whole.steps(), 60000);
  EXPECT_EQ(sliced.steps(), whole.steps());
  EXPECT_EQ(sliced.best(), whole.best());
  EXPECT_EQ(sliced.best_step(), whole.best_step());
  EXPECT_NE(other.best_step(), whole.best_step());
}

// A stop asked for ends the run at its next poll, a target met at once;
// an empty graph has nothing to do.
TEST(CliqueLocal, EndsWhenAskedOrAtTheTarget) {
  const Graph g = vcexact::graph_from_edges(300, random_edges(300, 0.5, 3));
  CliqueLocalSearch search(g, 1);
  int polls = 0;
  search.run(1000000, 300, [&] { return ++polls == 3; });
  EXPECT_EQ(polls, 3);
  EXPECT_LE(search.steps(), 3 * 256);
  CliqueLocalSearch quick(g, 1);
  quick.run(1000000, 4, {});
  EXPECT_EQ(quick.best().size(), 4u);
  EXPECT_EQ(quick.steps(), 4);

  const Graph empty = vcexact::graph_from_edges(0, {});
  CliqueLocalSearch none(empty, 1);
  EXPECT_FALSE(none.run(1000, 1, {}));
  EXPECT_TRUE(none.best().empty());
}

}  // namespace
