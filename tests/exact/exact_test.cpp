// The exact stage against brute force: every answer it calls optimal must
// be the optimum, every cover it returns must cover, and a stop must still
// leave a cover and a bound that holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <climits>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "exact/exact.h"
#include "exact/largest_first.h"
#include "exact/partition.h"
#include "support/test_graph.h"

namespace {

using vcexact::Graph;
using vcexact::Method;

struct Case {
  int n;
  std::vector<Edge> edges;  // over 1..n, parallel edges and loops allowed
};

// Edges with probability p, some doubled, a few loops; vertices past
// `isolated_from` get none.
Case random_case(std::mt19937 &rng, int n, double p, int isolated_from) {
  Case c{n, {}};
  std::uniform_real_distribution<double> coin(0, 1);
  for (int u = 1; u <= n; u++)
    for (int v = u + 1; v <= n; v++) {
      if (u > isolated_from || v > isolated_from || coin(rng) >= p) continue;
      c.edges.push_back({u, v});
      if (coin(rng) < 0.1) c.edges.push_back({v, u});
    }
  std::shuffle(c.edges.begin(), c.edges.end(), rng);
  return c;
}

// tau by the shared brute-force oracle.
int brute_force_cover(const Case &c) { return exact_cover_size(c.n, c.edges); }

int covered_size(const Case &c, const std::vector<char> &cover) {
  EXPECT_EQ(cover.size(), size_t(c.n) + 1);
  for (const Edge &e : c.edges) {
    if (e.end1 != e.end2) {
      EXPECT_TRUE(cover[e.end1] || cover[e.end2])
          << "edge " << e.end1 << "-" << e.end2 << " uncovered";
    }
  }
  return int(std::count(cover.begin() + 1, cover.end(), 1));
}

// Thousands of small graphs of every density, each method and the
// automatic choice, with and without a (poor) incumbent.
TEST(ExactSolve, EqualsBruteForceAndCallsItOptimal) {
  std::mt19937 rng(12);
  const Method methods[] = {Method::none, Method::clique, Method::branch};
  int checked = 0;
  for (int round = 0; round < 1200; round++) {
    int n = 1 + round % 14;
    double p = double(round % 11) / 10.0;
    Case c = random_case(rng, n, p, n - int(rng() % 3));
    int tau = brute_force_cover(c);
    for (Method m : methods) {
      for (bool seeded : {false, true}) {
        vcexact::Options options;
        options.force = m;
        std::vector<char> incumbent;
        if (seeded) incumbent.assign(size_t(n) + 1, 1);
        vcexact::Result r = vcexact::solve(n, c.edges, incumbent, options);
        ASSERT_TRUE(r.optimal) << "round " << round;
        ASSERT_EQ(r.size, tau) << "round " << round << " method "
                               << vcexact::method_name(m);
        ASSERT_EQ(r.lower_bound, tau);
        ASSERT_EQ(covered_size(c, r.cover), tau);
        checked++;
      }
    }
  }
  EXPECT_EQ(checked, 1200 * 6);
}

// A graph shaped for the tree's rules: small pieces that the degree rules
// leave alone (Petersen graphs, cubes, prisms, K4, K3,3, 5-cycles, paths
// whose inner vertices fold) tied to one or two hubs of high degree, so
// that branching on a hub leaves components; a few random edges on top.
Case shaped_case(std::mt19937 &rng, int n_max, int hubs, double extra) {
  static const std::vector<std::vector<std::pair<int, int>>> pieces = {
      {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {0, 5}, {1, 6}, {2, 7},
       {3, 8}, {4, 9}, {5, 7}, {7, 9}, {9, 6}, {6, 8}, {8, 5}},  // Petersen
      {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4},
       {0, 4}, {1, 5}, {2, 6}, {3, 7}},                          // cube
      {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {0, 3}, {1, 4},
       {2, 5}},                                                  // prism
      {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}},          // K4
      {{0, 3}, {0, 4}, {0, 5}, {1, 3}, {1, 4}, {1, 5}, {2, 3}, {2, 4},
       {2, 5}},                                                  // K3,3
      {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}},                  // C5
      {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}},                  // path
  };
  Case c{hubs, {}};
  std::uniform_real_distribution<double> coin(0, 1);
  for (;;) {
    const auto &piece = pieces[rng() % pieces.size()];
    int size = 0;
    for (auto [a, b] : piece) size = std::max(size, std::max(a, b) + 1);
    if (c.n + size > n_max) break;
    const int base = c.n + 1;
    for (auto [a, b] : piece) c.edges.push_back({base + a, base + b});
    for (int h = 1; h <= hubs; h++)
      for (int k = 0; k < 2; k++)
        c.edges.push_back({h, base + int(rng() % size)});
    c.n += size;
  }
  for (int a = 1; a <= c.n; a++)
    for (int b = a + 1; b <= c.n; b++)
      if (coin(rng) < extra) c.edges.push_back({a, b});
  std::shuffle(c.edges.begin(), c.edges.end(), rng);
  return c;
}

// Branch-and-reduce alone (no search at the clique-partition bound first,
// no hand-off to the clique method) and with them,
// on sparse and shaped graphs up to 30 vertices, with no incumbent, a poor
// one, the optimum itself and one just above it: the brute-force optimum every time, called
// optimal, and each rule must have fired often, or the check proves
// nothing about it.
TEST(BranchAndReduce, EqualsBruteForceWithEveryRuleFiring) {
  std::mt19937 rng(21);
  vcexact::BranchCounts total;
  for (int round = 0; round < 2000; round++) {
    const int size = 8 + round % 19;
    Case c = round % 3 == 0
                 ? random_case(rng, size, 1.2 / size + 0.03 * (round % 5),
                               size - 1)
                 : shaped_case(rng, size + 4, 1 + (round % 5 == 0),
                               0.01 * (round % 3));
    const int n = c.n;
    const int tau = brute_force_cover(c);
    Graph g = vcexact::graph_from_edges(n, c.edges);
    const std::vector<char> lifted = minimum_cover(n, c.edges);
    const std::vector<char> optimum(lifted.begin() + 1, lifted.end());
    for (int start = 0; start < 4; start++) {
      std::vector<char> best;
      if (start == 1) best.assign(size_t(n), 1);
      if (start >= 2) best = optimum;
      if (start == 3) {  // one above the optimum, as a search leaves it
        auto out = std::find(best.begin(), best.end(), 0);
        if (out == best.end()) continue;
        *out = 1;
      }
      vcexact::Tree tree;
      if (round % 4) tree.hand_off_density = 2;
      tree.partition_first = round % 5 == 0;
      ASSERT_TRUE(vcexact::branch_and_reduce(g, best, tree))
          << "round " << round << " start " << start;
      ASSERT_EQ(best.size(), size_t(n));
      std::vector<char> cover(size_t(n) + 1, 0);
      for (int v = 0; v < n; v++) cover[size_t(v) + 1] = best[size_t(v)];
      ASSERT_EQ(covered_size(c, cover), tau) << "round " << round;
      ASSERT_EQ(tree.lower, tau) << "round " << round;
      total += tree.counts;
    }
  }
  EXPECT_GE(total.folds, 100);
  EXPECT_GE(total.unconfined, 100);
  EXPECT_GE(total.mirrors, 100);
  EXPECT_GE(total.splits, 100);
  EXPECT_GE(total.hand_offs, 100);
}

// A partition into cliques: every vertex in one of [0, count), each of
// them used, members pairwise adjacent.
void expect_clique_partition(const Graph &g, const std::vector<int> &clique_of,
                             int count) {
  ASSERT_EQ(clique_of.size(), size_t(g.n));
  std::vector<char> used(size_t(count), 0);
  for (int v = 0; v < g.n; v++) {
    ASSERT_GE(clique_of[v], 0);
    ASSERT_LT(clique_of[v], count);
    used[size_t(clique_of[v])] = 1;
    for (int u = v + 1; u < g.n; u++)
      if (clique_of[v] == clique_of[u]) {
        ASSERT_TRUE(std::binary_search(g.adj[v].begin(), g.adj[v].end(), u))
            << v << " and " << u << " share a clique";
      }
  }
  EXPECT_EQ(std::count(used.begin(), used.end(), 1), count);
}

using PartitionFn = int (*)(const Graph &, std::vector<int> &);
const std::pair<const char *, PartitionFn> kPartitions[] = {
    {"greedy", vcexact::greedy_clique_partition},
    {"packed", vcexact::clique_partition}};

// The search at the clique-partition bound, every slack from 0 to 3, on
// random and shaped graphs and under either partition: it finds a cover
// exactly when brute force says one that small exists, and what it finds
// covers. The packed partition never has more cliques than the greedy.
TEST(PartitionSearch, FindsACoverAtEachSlackExactlyWhenOneExists) {
  std::mt19937 rng(33);
  int found = 0, refuted = 0, fewer = 0;
  for (int round = 0; round < 600; round++) {
    Case c = round % 2 ? random_case(rng, 4 + round % 13,
                                     0.1 + 0.08 * (round % 10), 16)
                       : shaped_case(rng, 8 + round % 14, 1, 0.02);
    Graph g = vcexact::graph_from_edges(c.n, c.edges);
    const int tau = brute_force_cover(c);
    int counts[2];
    for (int which = 0; which < 2; which++) {
      const auto [name, partition] = kPartitions[which];
      SCOPED_TRACE(name);
      std::vector<int> clique_of;
      const int count = partition(g, clique_of);
      counts[which] = count;
      expect_clique_partition(g, clique_of, count);
      for (int slack = 0; slack <= 3; slack++) {
        vcexact::Tree tree;
        std::vector<char> cover;
        auto answer = vcexact::partition_search(g, clique_of, count, slack,
                                                int64_t(1) << 40, cover, tree);
        const bool exists = tau <= c.n - count + slack;
        ASSERT_NE(answer, vcexact::PartitionAnswer::gave_up);
        ASSERT_EQ(answer == vcexact::PartitionAnswer::found, exists)
            << "round " << round << " slack " << slack;
        // The SAT form answers the same, its cardinality counter included.
        std::vector<char> sat_cover;
        auto sat = vcexact::partition_sat(g, clique_of, count, slack, -1,
                                          sat_cover, tree);
        ASSERT_EQ(sat, answer) << "round " << round << " slack " << slack;
        if (!exists) {
          refuted++;
          continue;
        }
        found++;
        for (const auto *got : {&cover, &sat_cover}) {
          std::vector<char> lifted(size_t(c.n) + 1, 0);
          for (int v = 0; v < c.n; v++)
            lifted[size_t(v) + 1] = (*got)[size_t(v)];
          EXPECT_LE(covered_size(c, lifted), c.n - count + slack)
              << "round " << round << " slack " << slack;
        }
      }
    }
    ASSERT_LE(counts[1], counts[0]) << "round " << round;
    fewer += counts[1] < counts[0];
  }
  EXPECT_GE(found, 100);
  EXPECT_GE(refuted, 100);
  EXPECT_GE(fewer, 50) << "the packing never beat the greedy: untested";
}

// Largest cliques first, on random graphs of every density fed through
// rows with loops and repeated entries: always a partition into cliques
// (checked pair by pair) whose bound n - count is at most the optimum.
TEST(LargestFirstPartition, IsAPartitionIntoCliquesUnderTheOptimum) {
  std::mt19937 rng(7);
  for (int round = 0; round < 400; round++) {
    Case c = random_case(rng, 2 + round % 18, 0.05 + 0.1 * (round % 10), 17);
    Graph g = vcexact::graph_from_edges(c.n, c.edges);
    // Numbered from 1, as the graph store's rows are.
    std::vector<std::vector<int>> rows(size_t(g.n));
    for (int v = 0; v < g.n; v++) {
      for (int u : g.adj[size_t(v)]) rows[size_t(v)].push_back(u + 1);
      if (!g.adj[size_t(v)].empty() && round % 3 == 0)
        rows[size_t(v)].push_back(g.adj[size_t(v)].front() + 1);
      if (round % 4 == 0) rows[size_t(v)].push_back(v + 1);
    }
    auto row_of = [&rows](int v) {
      const std::vector<int> &r = rows[size_t(v)];
      return std::pair<const int *, const int *>(r.data(), r.data() + r.size());
    };
    std::vector<int> clique_of;
    const int count = vcexact::largest_first_partition(
        g.n, row_of, 1, clique_of, INT64_MAX, [] { return false; });
    SCOPED_TRACE("round " + std::to_string(round));
    expect_clique_partition(g, clique_of, count);
    ASSERT_LE(c.n - count, brute_force_cover(c));
  }
}

// Planted model-RB groups, numbered at random: the groups are found whole,
// so the bound is the optimum k(d - 1), where the packed partition falls
// short; a budget too small or a stop gives up rather than answer.
TEST(LargestFirstPartition, FindsPlantedRbGroups) {
  const struct {
    int k, d;
    double p;
    int constraints;
  } kCases[] = {{8, 6, 0.25, 20}, {20, 9, 0.2, 120}, {30, 15, 0.25, 300}};
  for (const auto &rb : kCases) {
    std::vector<int> group_of;
    const Graph g = vcexact::graph_from_edges(
        rb.k * rb.d,
        planted_rb_edges(11, rb.k, rb.d, rb.p, rb.constraints, group_of));
    std::vector<int> clique_of;
    const int count =
        vcexact::largest_first_clique_partition(g, clique_of, INT64_MAX);
    expect_clique_partition(g, clique_of, count);
    ASSERT_EQ(count, rb.k) << "k " << rb.k;
    for (int v = 0; v < g.n; v++)
      for (int u = 0; u < g.n; u++)
        ASSERT_EQ(clique_of[size_t(v)] == clique_of[size_t(u)],
                  group_of[size_t(v) + 1] == group_of[size_t(u) + 1]);
    std::vector<int> packed_of;
    EXPECT_GE(vcexact::clique_partition(g, packed_of), count);
    EXPECT_EQ(vcexact::largest_first_clique_partition(g, clique_of, 1000), -1);
    EXPECT_EQ(vcexact::largest_first_clique_partition(g, clique_of, INT64_MAX,
                                                      [] { return true; }),
              -1);
  }
}

// The optimum of a formula's cover by brute force over what each
// variable's edge gives (its positive literal, its negative, or both at
// one more): the literals taken, two corners per clause that has one of
// them and three per clause that has none.
int sat_cover_optimum(int variables,
                      const std::vector<std::vector<int>> &clauses) {
  int best = INT32_MAX;
  std::vector<int> pick(size_t(variables), 0);  // 0 +, 1 -, 2 both
  for (int code = 0, total = int(std::pow(3, variables)); code < total;
       code++) {
    int cost = 0;
    for (int i = 0, x = code; i < variables; i++, x /= 3) {
      pick[size_t(i)] = x % 3;
      cost += pick[size_t(i)] == 2 ? 2 : 1;
    }
    for (const auto &clause : clauses) {
      bool has = false;
      for (int l : clause) {
        const int p = pick[size_t(std::abs(l) - 1)];
        has = has || p == 2 || (l > 0) == (p == 0);
      }
      cost += has ? 2 : 3;
    }
    best = std::min(best, cost);
  }
  return best;
}

// 3-SAT formulas encoded as covers, satisfiable or not (random clauses of
// three distinct variables, from few to many per variable): the packed
// partition is the variables' edges and the clauses' triangles, so its
// bound is V + 2C; the SAT form at each slack finds a cover exactly when
// the optimum allows one, and branch-and-reduce and the whole stage
// return the optimum and call it optimal.
TEST(PartitionSearch, SatFormulasEncodedAsCovers) {
  std::mt19937 rng(19);
  int satisfiable = 0, unsatisfiable = 0;
  for (int round = 0; round < 240; round++) {
    const int variables = 3 + round % 6;
    const int count = variables * (1 + round % 7);
    std::vector<std::vector<int>> clauses;
    for (int j = 0; j < count; j++) {
      std::vector<int> vars(static_cast<size_t>(variables));
      std::iota(vars.begin(), vars.end(), 1);
      std::shuffle(vars.begin(), vars.end(), rng);
      std::vector<int> clause;
      for (int k = 0; k < 3; k++)
        clause.push_back(rng() % 2 ? vars[size_t(k)] : -vars[size_t(k)]);
      clauses.push_back(clause);
    }
    Case c{2 * variables + 3 * count, sat_cover_edges(variables, clauses)};
    const int tau = sat_cover_optimum(variables, clauses);
    const int floor = variables + 2 * count;
    ASSERT_GE(tau, floor);
    (tau == floor ? satisfiable : unsatisfiable)++;
    Graph g = vcexact::graph_from_edges(c.n, c.edges);
    std::vector<int> clique_of;
    const int cliques = vcexact::clique_partition(g, clique_of);
    expect_clique_partition(g, clique_of, cliques);
    ASSERT_EQ(cliques, variables + count) << "round " << round;
    for (int slack = 0; slack <= 3; slack++) {
      vcexact::Tree tree;
      std::vector<char> cover;
      auto sat = vcexact::partition_sat(g, clique_of, cliques, slack, -1,
                                        cover, tree);
      ASSERT_EQ(sat == vcexact::PartitionAnswer::found, tau <= floor + slack)
          << "round " << round << " slack " << slack;
      if (sat != vcexact::PartitionAnswer::found) continue;
      std::vector<char> lifted(size_t(c.n) + 1, 0);
      for (int v = 0; v < c.n; v++) lifted[size_t(v) + 1] = cover[size_t(v)];
      EXPECT_LE(covered_size(c, lifted), floor + slack);
    }
    vcexact::Tree tree;
    std::vector<char> best;
    EXPECT_TRUE(vcexact::branch_and_reduce(g, best, tree)) << "round " << round;
    EXPECT_EQ(std::count(best.begin(), best.end(), 1), tau) << "round " << round;
    vcexact::Result r = vcexact::solve(c.n, c.edges, {}, {});
    EXPECT_TRUE(r.optimal);
    EXPECT_EQ(r.size, tau) << "round " << round;
    EXPECT_EQ(covered_size(c, r.cover), tau);
  }
  EXPECT_GE(satisfiable, 40);
  EXPECT_GE(unsatisfiable, 40);
}

// 3-colouring encoded as a cover at the partition bound: a triangle of
// three colour vertices per graph vertex, and per edge and colour two
// triangles tied by an edge whose other corners see that colour at both
// ends. A cover of two per triangle exists exactly when the graph is
// 3-colourable; only the pairs learnt at slack 0 let forward checking see
// a colour used at both ends of an edge.
TEST(PartitionSearch, ThreeColouringThroughLinkedTriangles) {
  std::mt19937 rng(8);
  int colourable = 0, not_colourable = 0;
  for (int round = 0; round < 60; round++) {
    const int k = 4 + round % 4;
    std::vector<std::pair<int, int>> edges;
    for (int a = 0; a < k; a++)
      for (int b = a + 1; b < k; b++)
        if (int(rng() % 100) < 45 + 5 * (round % 8)) edges.push_back({a, b});
    // Brute force: some colouring with no edge's ends alike.
    bool can = false;
    std::vector<int> colour(size_t(k), 0);
    for (int code = 0, total = int(std::pow(3, k)); code < total && !can;
         code++) {
      for (int v = 0, x = code; v < k; v++, x /= 3) colour[size_t(v)] = x % 3;
      can = std::all_of(edges.begin(), edges.end(), [&](auto e) {
        return colour[size_t(e.first)] != colour[size_t(e.second)];
      });
    }
    (can ? colourable : not_colourable)++;
    Case c{3 * k, {}};
    auto hub = [](int v, int i) { return 3 * v + i + 1; };
    for (int v = 0; v < k; v++)
      c.edges.insert(c.edges.end(), {{hub(v, 0), hub(v, 1)},
                                     {hub(v, 1), hub(v, 2)},
                                     {hub(v, 0), hub(v, 2)}});
    for (auto [x, y] : edges)
      for (int i = 0; i < 3; i++) {
        int t = c.n;
        c.n += 6;
        for (int side = 0; side < 2; side++) {
          int p = t + 3 * side + 1, q = p + 1, r = p + 2;
          c.edges.insert(c.edges.end(), {{p, q}, {q, r}, {p, r},
                                         {p, hub(x, i)}, {q, hub(y, i)}});
        }
        c.edges.push_back({t + 3, t + 6});
      }
    Graph g = vcexact::graph_from_edges(c.n, c.edges);
    std::vector<int> clique_of;
    const int count = vcexact::greedy_clique_partition(g, clique_of);
    ASSERT_EQ(count, c.n / 3) << "the triangles are the partition";
    vcexact::Tree tree;
    std::vector<char> cover;
    auto answer = vcexact::partition_search(g, clique_of, count, 0,
                                            int64_t(1) << 40, cover, tree);
    ASSERT_EQ(answer == vcexact::PartitionAnswer::found, can)
        << "round " << round;
    std::vector<char> sat_cover;
    ASSERT_EQ(vcexact::partition_sat(g, clique_of, count, 0, -1, sat_cover,
                                     tree),
              answer)
        << "round " << round;
    if (can) {
      std::vector<char> lifted(size_t(c.n) + 1, 0);
      for (int v = 0; v < c.n; v++) lifted[size_t(v) + 1] = cover[size_t(v)];
      EXPECT_EQ(covered_size(c, lifted), c.n - count);
    }
  }
  EXPECT_GE(colourable, 10);
  EXPECT_GE(not_colourable, 10);
}

// The methods on graphs too large for brute force check each other: the
// clique search on the complement against branch-and-reduce, on random
// graphs and on graphs with a planted independent set.
TEST(ExactSolve, MethodsAgreeOnLargerGraphs) {
  std::mt19937 rng(5);
  for (int round = 0; round < 60; round++) {
    int n = 30 + round % 31;
    double p = 0.05 + 0.9 * double(round % 10) / 9.0;
    Case c = random_case(rng, n, p, n);
    if (round % 2) {  // plant an independent set on a third of the vertices
      int k = n / 3;
      std::erase_if(c.edges, [&](const Edge &e) {
        return e.end1 <= k && e.end2 <= k;
      });
    }
    int sizes[2];
    for (int i = 0; i < 2; i++) {
      vcexact::Options options;
      options.force = i ? Method::branch : Method::clique;
      vcexact::Result r = vcexact::solve(n, c.edges, {}, options);
      ASSERT_TRUE(r.optimal);
      sizes[i] = covered_size(c, r.cover);
      ASSERT_EQ(sizes[i], r.size);
    }
    ASSERT_EQ(sizes[0], sizes[1]) << "round " << round << " n " << n;
    if (round % 2) {
      EXPECT_LE(sizes[0], n - n / 3);
    }
  }
}

bool is_clique(const Graph &g, const std::vector<int> &vs) {
  for (size_t i = 0; i < vs.size(); i++)
    for (size_t j = i + 1; j < vs.size(); j++)
      if (!std::binary_search(g.adj[vs[i]].begin(), g.adj[vs[i]].end(), vs[j]))
        return false;
  return true;
}

// Maximum clique directly, on dense random graphs (brute force through the
// complement's cover) and with a planted clique larger than any other.
TEST(MaximumClique, DenseAndPlanted) {
  std::mt19937 rng(9);
  for (int round = 0; round < 400; round++) {
    int n = 2 + round % 15;
    Case c = random_case(rng, n, 0.5 + 0.05 * (round % 10), n);
    Graph g = vcexact::graph_from_edges(n, c.edges);
    // omega(G) = n - tau(complement of G).
    Case complement{n, {}};
    for (int u = 1; u <= n; u++)
      for (int v = u + 1; v <= n; v++)
        if (!std::binary_search(g.adj[u - 1].begin(), g.adj[u - 1].end(),
                                v - 1))
          complement.edges.push_back({u, v});
    vcexact::Tree tree;
    std::vector<int> clique = vcexact::maximum_clique(g, tree);
    ASSERT_TRUE(is_clique(g, clique));
    ASSERT_EQ(int(clique.size()), n - brute_force_cover(complement))
        << "round " << round;
    ASSERT_EQ(tree.lower, int64_t(clique.size()));
  }
  for (int round = 0; round < 20; round++) {
    int n = 80, k = 24;
    Case c = random_case(rng, n, 0.3, n);
    for (int u = 1; u <= k; u++)
      for (int v = u + 1; v <= k; v++) c.edges.push_back({u, v});
    Graph g = vcexact::graph_from_edges(n, c.edges);
    vcexact::Tree tree;
    std::vector<int> clique = vcexact::maximum_clique(g, tree);
    ASSERT_TRUE(is_clique(g, clique));
    ASSERT_EQ(int(clique.size()), k);
  }
}

// The largest clique by Bron-Kerbosch with pivoting over 64-bit sets: no
// bound at all, so nothing it shares with the search under test.
int bron_kerbosch(const std::vector<uint64_t> &adj, uint64_t r_size,
                  uint64_t p, uint64_t x) {
  if (!p) return x ? 0 : int(r_size);
  int pivot = -1, most = -1;  // Tomita's: the most neighbours in p
  for (uint64_t ux = p | x; ux; ux &= ux - 1) {
    int u = std::countr_zero(ux);
    int count = std::popcount(p & adj[u]);
    if (count > most) most = count, pivot = u;
  }
  int best = 0;
  for (uint64_t rest = p & ~adj[pivot]; rest; rest &= rest - 1) {
    int v = std::countr_zero(rest);
    best = std::max(best, bron_kerbosch(adj, r_size + 1, p & adj[v],
                                        x & adj[v]));
    p &= ~(uint64_t(1) << v);
    x |= uint64_t(1) << v;
  }
  return best;
}

// Graphs of 30 to 64 vertices, dense enough that the colour classes are
// many and propagation runs deep, half with a clique planted on scattered
// vertices: the search must find the largest clique and prove it. Each
// graph is searched as the tree would, and with every node at depth 1,
// and at depth 1 below those, searched as a graph of its own (which large
// graphs get), from nothing
// and with a clique one short of the largest, or the largest, held
// elsewhere: those sizes reach the nested searches through their polls.
TEST(MaximumClique, AgreesWithBronKerbosch) {
  std::mt19937 rng(17);
  for (int round = 0; round < 600; round++) {
    int n = 30 + round % 35;
    Case c = random_case(rng, n, 0.5 + 0.05 * (round % 10), n);
    if (round % 2) {
      std::vector<int> vs(n);
      for (int v = 0; v < n; v++) vs[v] = v + 1;
      std::shuffle(vs.begin(), vs.end(), rng);
      int k = n / 4 + int(rng() % 6);
      for (int i = 0; i < k; i++)
        for (int j = i + 1; j < k; j++) c.edges.push_back({vs[i], vs[j]});
    }
    Graph g = vcexact::graph_from_edges(n, c.edges);
    std::vector<uint64_t> adj(n, 0);
    for (int v = 0; v < n; v++)
      for (int u : g.adj[v]) adj[v] |= uint64_t(1) << u;
    uint64_t all = n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
    int omega = bron_kerbosch(adj, 0, all, 0);
    for (bool own : {false, true})
      for (int held : {0, omega - 1, omega}) {
        if (!own && held) continue;
        vcexact::Tree tree;
        if (own) {
          tree.clique_own_branches = 1;
          tree.clique_own_density = 2;
          tree.clique_own_floor = 0;
        }
        if (held) tree.upper = [n, held] { return int64_t(n - held); };
        std::vector<int> clique = vcexact::maximum_clique(g, tree);
        ASSERT_TRUE(is_clique(g, clique));
        ASSERT_EQ(int(clique.size()), held == omega ? 0 : omega)
            << "round " << round << " n " << n << " own " << own
            << " held " << held;
        ASSERT_EQ(tree.lower, omega);
      }
  }
}

// A clique of 70 in G(120, 1/2) is the only one that large (another
// vertex joins it with probability 2^-70): proven with more than 64
// colour classes below the size to beat.
TEST(MaximumClique, LargePlantedCliqueIsProven) {
  std::mt19937 rng(23);
  Case c = random_case(rng, 120, 0.5, 120);
  for (int u = 1; u <= 70; u++)
    for (int v = u + 1; v <= 70; v++)  // scattered: 17 is prime to 120
      c.edges.push_back({u * 17 % 120 + 1, v * 17 % 120 + 1});
  Graph g = vcexact::graph_from_edges(120, c.edges);
  vcexact::Tree tree;
  std::vector<int> clique = vcexact::maximum_clique(g, tree);
  ASSERT_TRUE(is_clique(g, clique));
  EXPECT_EQ(clique.size(), 70u);
  EXPECT_EQ(tree.lower, 70);
}

// A size held elsewhere before the search starts prunes the root itself:
// with the planted 70 held, the search has only to prove that nothing
// larger exists, which the root's bound does at once.
TEST(MaximumClique, HeldSizeBoundsTheRoot) {
  std::mt19937 rng(23);
  Case c = random_case(rng, 120, 0.5, 120);
  for (int u = 1; u <= 70; u++)
    for (int v = u + 1; v <= 70; v++)
      c.edges.push_back({u * 17 % 120 + 1, v * 17 % 120 + 1});
  Graph g = vcexact::graph_from_edges(120, c.edges);
  vcexact::Tree tree;
  tree.upper = [] { return int64_t(120 - 70); };
  std::vector<int> clique = vcexact::maximum_clique(g, tree);
  EXPECT_TRUE(clique.empty());
  EXPECT_EQ(tree.lower, 70);
  EXPECT_EQ(tree.nodes, 1);
}

// Rows of 2 to 18 words: a clique of 16 planted on vertices spread over
// every word, the last one included, in G(n, 0.2), whose own cliques stay
// below 10. Found and proven directly, and as the cover of the complement
// from a poor incumbent.
TEST(MaximumClique, PlantedCliqueAcrossLongRows) {
  std::mt19937 rng(29);
  for (int n : {100, 300, 700, 1100}) {
    Case c = random_case(rng, n, 0.2, n);
    std::vector<int> planted;
    for (int i = 0; i < 16; i++) planted.push_back(n - i * (n / 16));
    for (int i = 0; i < 16; i++)
      for (int j = i + 1; j < 16; j++)
        c.edges.push_back({planted[i], planted[j]});
    Graph g = vcexact::graph_from_edges(n, c.edges);
    // A few thousand nodes each: capped, so that a fault fails the test
    // instead of hanging it.
    auto capped = [](vcexact::Tree &t) {
      t.stop = [&t] { return t.nodes > 1000000; };
    };
    vcexact::Tree tree;
    capped(tree);
    std::vector<int> clique = vcexact::maximum_clique(g, tree);
    ASSERT_TRUE(is_clique(g, clique)) << "n " << n;
    std::sort(clique.begin(), clique.end());
    std::vector<int> expected;
    for (int v : planted) expected.push_back(v - 1);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(clique, expected) << "n " << n;
    EXPECT_EQ(tree.lower, 16) << "n " << n;

    Graph complement;
    complement.n = n;
    complement.adj.resize(n);
    for (int u = 0; u < n; u++)
      for (int v = 0; v < n; v++)
        if (u != v && !std::binary_search(g.adj[u].begin(), g.adj[u].end(), v))
          complement.adj[u].push_back(v);
    std::vector<char> best(n, 1);
    best[0] = best[n / 2] = 0;  // a cover if 1 and n / 2 + 1 are adjacent
    if (!std::binary_search(g.adj[0].begin(), g.adj[0].end(), n / 2))
      best[n / 2] = 1;
    vcexact::Tree cover_tree;
    capped(cover_tree);
    ASSERT_TRUE(vcexact::clique_cover_search(complement, best, cover_tree))
        << "n " << n;
    EXPECT_EQ(std::count(best.begin(), best.end(), 0), 16) << "n " << n;
    EXPECT_EQ(cover_tree.lower, n - 16) << "n " << n;
    for (int v : planted) EXPECT_FALSE(best[v - 1]) << "n " << n;
  }
}

// A search stopped at once still answers with a cover no larger than the
// incumbent and a bound no larger than the optimum, and says it is not
// proven.
TEST(ExactSolve, StoppedSearchKeepsCoverAndSoundBound) {
  std::mt19937 rng(3);
  for (Method m : {Method::clique, Method::branch}) {
    Case c = random_case(rng, 120, 0.5, 120);
    vcexact::Options options;
    options.force = m;
    int polls = 0;
    options.stop = [&] { return ++polls > 1; };
    std::vector<char> incumbent(121, 1);
    incumbent[7] = 0;
    vcexact::Result r = vcexact::solve(120, c.edges, incumbent, options);
    EXPECT_FALSE(r.optimal);
    EXPECT_TRUE(r.stopped);
    int size = covered_size(c, r.cover);
    EXPECT_EQ(size, r.size);
    EXPECT_LE(r.size, 119);
    EXPECT_LT(r.lower_bound, r.size);
    // The optimum of this graph is far above any bound of a few nodes, but
    // never below one.
    vcexact::Result full = vcexact::solve(120, c.edges, r.cover, {});
    EXPECT_TRUE(full.optimal);
    EXPECT_LE(r.lower_bound, full.size);
  }
}

// Components are solved smallest first and add up; one beyond the clique
// method's size limit goes to branch-and-reduce with a note.
TEST(ExactSolve, ComponentsAddUpAndLimitsHold) {
  // A triangle, a path of 4 and K5 on vertices 8..12, vertex 13 isolated.
  Case c{13, {{1, 2}, {2, 3}, {3, 1}, {4, 5}, {5, 6}, {6, 7}}};
  for (int u = 8; u <= 12; u++)
    for (int v = u + 1; v <= 12; v++) c.edges.push_back({u, v});
  vcexact::Options options;
  options.force = Method::clique;
  options.clique_max_n = 4;
  vcexact::Result r = vcexact::solve(13, c.edges, {}, options);
  ASSERT_EQ(r.components.size(), 3u);
  EXPECT_EQ(r.components[0].n, 3);
  EXPECT_EQ(r.components[1].n, 4);
  EXPECT_EQ(r.components[2].n, 5);
  EXPECT_EQ(r.components[2].method, Method::branch);
  EXPECT_EQ(r.components[2].note, "too large for the clique method");
  EXPECT_EQ(r.components[1].method, Method::clique);
  EXPECT_EQ(r.size, 2 + 2 + 4);
  EXPECT_TRUE(r.optimal);
  EXPECT_EQ(covered_size(c, r.cover), 8);
  EXPECT_FALSE(r.cover[13]);
}

// An incumbent that misses an edge is not taken as a cover.
TEST(ExactSolve, IncumbentThatMissesAnEdgeIsIgnored) {
  Case c{4, {{1, 2}, {3, 4}}};
  std::vector<char> wrong(5, 0);
  vcexact::Options options;
  options.stop = [] { return true; };
  vcexact::Result r = vcexact::solve(4, c.edges, wrong, options);
  EXPECT_EQ(covered_size(c, r.cover), r.size);
}

}  // namespace
