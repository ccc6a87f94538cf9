// The clique-cover partition improved round by round: every partition it
// reports is one into cliques of the graph, the count only falls, and the
// bound it gives never passes the optimum, on small graphs of the
// families the large benchmark uses (geometric, power-law) and uniform
// ones.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "reduce/bounds.h"

namespace {

struct Graph {
  int n = 0;
  std::vector<Edge> edges;
};

// Points in the unit square joined when closer than `radius`.
Graph geometric(std::mt19937 &rng, int n, double radius) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1);
  for (int v = 1; v <= n; v++) x[v] = unit(rng), y[v] = unit(rng);
  Graph g{n, {}};
  for (int a = 1; a <= n; a++)
    for (int b = a + 1; b <= n; b++)
      if (std::hypot(x[a] - x[b], y[a] - y[b]) < radius)
        g.edges.push_back({a, b});
  return g;
}

// Chung-Lu: a pair joined with probability proportional to the product
// of weights i^(-1/(beta-1)), beta 2.5.
Graph power_law(std::mt19937 &rng, int n, double mean_degree) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> w(size_t(n) + 1);
  double sum = 0;
  for (int v = 1; v <= n; v++) sum += w[v] = std::pow(double(v), -1 / 1.5);
  const double scale = mean_degree * n / sum;
  Graph g{n, {}};
  for (int a = 1; a <= n; a++)
    for (int b = a + 1; b <= n; b++)
      if (unit(rng) < std::min(1.0, w[a] * scale * w[b] * scale /
                                        (mean_degree * n)))
        g.edges.push_back({a, b});
  return g;
}

Graph uniform(std::mt19937 &rng, int n, double p) {
  std::uniform_real_distribution<double> unit(0, 1);
  Graph g{n, {}};
  for (int a = 1; a <= n; a++)
    for (int b = a + 1; b <= n; b++)
      if (unit(rng) < p) g.edges.push_back({a, b});
  return g;
}

// The graph store's rows: 1-based, each vertex's neighbours in edge order.
struct Rows {
  std::vector<std::vector<int>> lists;
  std::vector<const int *> rows;
  std::vector<int> degree;
  explicit Rows(const Graph &g)
      : lists(size_t(g.n) + 1), rows(size_t(g.n) + 1, nullptr),
        degree(size_t(g.n) + 1, 0) {
    for (const Edge &e : g.edges) {
      lists[e.end1].push_back(e.end2);
      lists[e.end2].push_back(e.end1);
    }
    for (int v = 1; v <= g.n; v++) {
      rows[v] = lists[v].data();
      degree[v] = int(lists[v].size());
    }
  }
};

int minimum_cover(const Graph &g) {
  std::vector<uint32_t> adj(size_t(g.n), 0);
  for (const Edge &e : g.edges) {
    adj[e.end1 - 1] |= 1u << (e.end2 - 1);
    adj[e.end2 - 1] |= 1u << (e.end1 - 1);
  }
  // The largest independent set, branching on the lowest vertex left.
  auto largest = [&](auto &self, uint32_t left) -> int {
    if (left == 0) return 0;
    const int v = __builtin_ctz(left);
    const uint32_t rest = left & ~(1u << v);
    const int with = 1 + self(self, rest & ~adj[size_t(v)]);
    if ((rest & adj[size_t(v)]) == 0) return with;
    return std::max(with, self(self, rest));
  };
  return g.n - largest(largest, g.n == 32 ? ~0u : (1u << g.n) - 1);
}

// Runs the rounds on g and checks the partition and the figures; returns
// the last count.
int check_rounds(const Graph &g, const std::string &what) {
  SCOPED_TRACE(what);
  Rows r(g);
  std::vector<int> heard, clique_of;
  const int count = vcreduce::improve_clique_partition(
      g.n, r.rows.data(), r.degree.data(), nullptr,
      [&](int cliques) {
        heard.push_back(cliques);
        return true;
      },
      &clique_of);
  EXPECT_FALSE(heard.empty());
  if (heard.empty()) return count;
  EXPECT_EQ(heard.front(), vcreduce::greedy_clique_partition(
                               vcreduce::csr_of(g.n, g.edges)));
  for (size_t i = 1; i < heard.size(); i++) EXPECT_LT(heard[i], heard[i - 1]);
  EXPECT_EQ(count, heard.back());
  // A partition of 1..n into `count` cliques of the graph.
  std::set<std::pair<int, int>> joined;
  for (const Edge &e : g.edges) {
    joined.insert({e.end1, e.end2});
    joined.insert({e.end2, e.end1});
  }
  std::set<int> used;
  for (int v = 1; v <= g.n; v++) {
    EXPECT_GE(clique_of[v], 0);
    EXPECT_LT(clique_of[v], count);
    used.insert(clique_of[v]);
    for (int u = 1; u < v; u++) {
      if (clique_of[u] == clique_of[v]) {
        EXPECT_TRUE(joined.count({u, v})) << u << " and " << v;
      }
    }
  }
  EXPECT_EQ(int(used.size()), count);
  return count;
}

TEST(CliqueRounds, PartitionsStayCliquesAndTheBoundBelowTheOptimum) {
  std::mt19937 rng(13);
  int improved = 0;
  for (int trial = 0; trial < 600; trial++) {
    const int n = 4 + int(rng() % 17);
    Graph g = trial % 3 == 0   ? geometric(rng, n, 0.2 + 0.1 * (trial % 4))
              : trial % 3 == 1 ? power_law(rng, n, 3 + trial % 4)
                               : uniform(rng, n, 0.2 + 0.15 * (trial % 4));
    const std::string what = "trial " + std::to_string(trial);
    const int first =
        vcreduce::greedy_clique_partition(vcreduce::csr_of(g.n, g.edges));
    const int count = check_rounds(g, what);
    EXPECT_LE(g.n - count, minimum_cover(g)) << what;
    improved += count < first;
    if (testing::Test::HasFailure()) break;
  }
  // The rounds must improve on the greedy passes, or the check proves
  // little.
  EXPECT_GE(improved, 20);
}

// On a geometric graph of thousands of vertices, where the rounds have
// room: they gain, and what they report is a partition into cliques.
TEST(CliqueRounds, GainOnALargerGeometricGraph) {
  std::mt19937 rng(7);
  Graph g = geometric(rng, 3000, 0.03);
  const int first =
      vcreduce::greedy_clique_partition(vcreduce::csr_of(g.n, g.edges));
  EXPECT_LT(check_rounds(g, "geometric 3000"), first);
}

// A stop asked for once the first figure is in ends the rounds there.
TEST(CliqueRounds, StopEndsTheRoundsWithTheFigureIn) {
  std::mt19937 rng(7);
  Graph g = geometric(rng, 3000, 0.03);
  Rows r(g);
  std::atomic<bool> stop{false};
  int calls = 0, first = -1;
  const int count = vcreduce::improve_clique_partition(
      g.n, r.rows.data(), r.degree.data(), &stop, [&](int cliques) {
        calls++;
        first = cliques;
        stop = true;
        return true;
      });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(count, first);
  // And `better` returning false does the same.
  calls = 0;
  EXPECT_EQ(vcreduce::improve_clique_partition(
                g.n, r.rows.data(), r.degree.data(), nullptr,
                [&](int) { return ++calls, false; }),
            first);
  EXPECT_EQ(calls, 1);
}

}  // namespace
