#include "reduce/reduce.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/test_graph.h"

using vcreduce::ReduceOptions;
using vcreduce::Reduction;
using vcreduce::Rule;

namespace {

int count(const std::vector<char> &cover) {
  int c = 0;
  for (size_t i = 1; i < cover.size(); i++) c += cover[i] != 0;
  return c;
}

// The two degree rules go together, as the low-degree cases do.
ReduceOptions only(Rule rule) {
  ReduceOptions o;
  o.all_rules_off();
  o.rule[rule] = true;
  if (rule == vcreduce::kDegree0 || rule == vcreduce::kDegree1)
    o.rule[vcreduce::kDegree0] = o.rule[vcreduce::kDegree1] = true;
  return o;
}

ReduceOptions none() {
  ReduceOptions o = only(vcreduce::kSelfLoop);
  return o;
}

// Kernel well formed: ends in 1..k, no loop, each edge once.
void expect_simple_kernel(const Reduction &r) {
  std::vector<std::vector<char>> seen(r.kernel_n + 1,
                                      std::vector<char>(r.kernel_n + 1, 0));
  for (const Edge &e : r.kernel_edges) {
    ASSERT_GE(e.end1, 1);
    ASSERT_GE(e.end2, 1);
    ASSERT_LE(e.end1, r.kernel_n);
    ASSERT_LE(e.end2, r.kernel_n);
    ASSERT_NE(e.end1, e.end2);
    ASSERT_FALSE(seen[e.end1][e.end2]) << e.end1 << "-" << e.end2;
    seen[e.end1][e.end2] = seen[e.end2][e.end1] = 1;
  }
}

// Solves the kernel exactly, lifts, and checks the lifted cover against
// the input's optimum; returns the lifted cover.
std::vector<char> solve_through(int n, const std::vector<Edge> &edges,
                                const Reduction &r, const std::string &what) {
  expect_simple_kernel(r);
  std::vector<char> kernel_cover = minimum_cover(r.kernel_n, r.kernel_edges);
  std::vector<char> lifted = r.lift(kernel_cover);
  int optimum = count(minimum_cover(n, edges));
  EXPECT_EQ(static_cast<int>(lifted.size()), n + 1) << what;
  EXPECT_TRUE(vcreduce::is_cover(edges, lifted)) << what;
  EXPECT_EQ(count(lifted), optimum) << what;
  EXPECT_EQ(r.offset + count(kernel_cover), optimum) << what;
  EXPECT_LE(r.lower_bound, optimum) << what;
  EXPECT_LE(r.lp_bound, optimum) << what;
  EXPECT_LE(r.clique_bound, optimum) << what;
  return lifted;
}

std::vector<Edge> cycle(int n) {
  std::vector<Edge> e;
  for (int v = 1; v <= n; v++) e.push_back({v, v % n + 1});
  return e;
}

/*------------------------------------------------------------------------*/

struct RuleCase {
  const char *name;
  Rule rule;
  int n;
  std::vector<Edge> edges;
  int kernel_n;
  int64_t offset;
  std::vector<int> in_cover;  // lifted cover must hold these
};

class EachRule : public testing::TestWithParam<RuleCase> {};

TEST_P(EachRule, ReducesAloneAndLiftsToAnOptimum) {
  const RuleCase &c = GetParam();
  Reduction r = vcreduce::reduce_graph(c.n, c.edges, only(c.rule));
  EXPECT_EQ(r.kernel_n, c.kernel_n);
  EXPECT_EQ(r.offset, c.offset);
  EXPECT_GT(r.stats.rule[c.rule].applications, 0);
  EXPECT_EQ(r.stats.rule[c.rule].offset, c.offset);
  // Degree 0 and 1 share a switch.
  for (int other = 0; other < vcreduce::kRuleCount; other++) {
    bool same_switch = (c.rule == vcreduce::kDegree0 ||
                        c.rule == vcreduce::kDegree1) &&
                       (other == vcreduce::kDegree0 ||
                        other == vcreduce::kDegree1);
    if (other != c.rule && !same_switch) {
      EXPECT_EQ(r.stats.rule[other].applications, 0)
          << vcreduce::rule_name(static_cast<Rule>(other));
    }
  }
  std::vector<char> lifted = solve_through(c.n, c.edges, r, c.name);
  for (int v : c.in_cover) EXPECT_TRUE(lifted[v]) << "vertex " << v;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, EachRule,
    testing::Values(
        // Isolated 4 and 5 dropped, the triangle stays.
        RuleCase{"degree0", vcreduce::kDegree0, 5,
                 {{1, 2}, {2, 3}, {3, 1}}, 3, 0, {}},
        RuleCase{"degree1_star", vcreduce::kDegree1, 5,
                 {{1, 2}, {1, 3}, {1, 4}, {1, 5}}, 0, 1, {1}},
        // Path 1-2-3-4-5: degree 1 cascades from both ends.
        RuleCase{"degree1_path", vcreduce::kDegree1, 5,
                 {{1, 2}, {2, 3}, {3, 4}, {4, 5}}, 0, 2, {2, 4}},
        // 1 sits in triangle 1-2-3: 2 and 3 taken; edge 4-5 is left.
        RuleCase{"triangle", vcreduce::kTriangle, 5,
                 {{1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 5}, {4, 5}}, 2, 2,
                 {2, 3}},
        // C5 folds once into a triangle.
        RuleCase{"fold_c5", vcreduce::kFold, 5, cycle(5), 3, 1, {}},
        // C7 folds twice: the second fold absorbs the first's vertex, so
        // lifting must undo them newest first.
        RuleCase{"fold_c7_chain", vcreduce::kFold, 7, cycle(7), 3, 2, {}},
        // Fold where the two neighbours share 4 and 5: the merged vertex
        // has them once.
        RuleCase{"fold_shared_neighbours", vcreduce::kFold, 6,
                 {{1, 2}, {1, 3}, {2, 4}, {3, 4}, {2, 5}, {3, 5}, {4, 6},
                  {5, 6}, {4, 5}},
                 4, 1, {}},
        // K4 on 1..4, 1 also joined to 5 and 6: N[2] within N[1].
        RuleCase{"domination", vcreduce::kDomination, 6,
                 {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}, {1, 5},
                  {1, 6}},
                 3, 3, {1}},
        // Crown: heads 1, 2 over the independent 3, 4, 5 (matched into
        // them), heads also joined to the K4 on 6..9.
        RuleCase{"lp_crown", vcreduce::kLp, 9,
                 {{1, 3}, {1, 4}, {2, 4}, {2, 5}, {1, 6}, {2, 7}, {6, 7},
                  {6, 8}, {6, 9}, {7, 8}, {7, 9}, {8, 9}},
                 4, 2, {1, 2}}),
    [](const testing::TestParamInfo<RuleCase> &info) {
      return std::string(info.param.name);
    });

TEST(Settle, LoopsForceTheirVertexAndCopiesCollapse) {
  // 1 has a loop; 2-3 appears three times, 1-2 twice.
  std::vector<Edge> edges = {{1, 1}, {1, 2}, {2, 1}, {2, 3},
                             {3, 2}, {2, 3}, {4, 4}, {4, 4}};
  Reduction r = vcreduce::reduce_graph(4, edges, none());
  EXPECT_EQ(r.offset, 2);
  EXPECT_EQ(r.kernel_n, 2);  // 2 and 3, joined once
  ASSERT_EQ(r.kernel_edges.size(), 1u);
  EXPECT_EQ(r.stats.parallel_edges, 3);
  EXPECT_EQ(r.stats.rule[vcreduce::kSelfLoop].applications, 2);
  EXPECT_EQ(r.stats.original_m, 8);
  std::vector<char> lifted = solve_through(4, edges, r, "settle");
  EXPECT_TRUE(lifted[1] && lifted[4]);
}

TEST(Bounds, LpAndCliqueCoverEachWinWhereTheyShould) {
  // Two disjoint K4: LP gives 2 each, cliques 3 each (tau = 6).
  std::vector<Edge> k4s;
  for (int base : {0, 4})
    for (int a = 1; a <= 4; a++)
      for (int b = a + 1; b <= 4; b++) k4s.push_back({base + a, base + b});
  Reduction r = vcreduce::reduce_graph(8, k4s, none());
  EXPECT_EQ(r.lp_bound, 4);
  EXPECT_EQ(r.clique_bound, 6);
  EXPECT_EQ(r.lower_bound, 6);
  // C9: LP 4.5 rounds up to 5 = tau; cliques of size at most 2 give 4.
  Reduction c = vcreduce::reduce_graph(9, cycle(9), none());
  EXPECT_EQ(c.lp_bound, 5);
  EXPECT_EQ(c.clique_bound, 4);
  EXPECT_EQ(c.lower_bound, 5);
  EXPECT_EQ(vcreduce::double_cover_matching(9, cycle(9)), 9);
  EXPECT_EQ(vcreduce::greedy_clique_partition(0, {}), 0);
}

// BHOSLIB-like graphs numbered at random: the greedy passes break the
// groups up, the reductions' bound still meets the optimum k(d - 1).
TEST(Bounds, CliqueCoverMeetsTheOptimumOfPlantedRbGraphs) {
  for (auto [k, d] : {std::pair{20, 9}, std::pair{30, 15}}) {
    std::vector<int> group_of;
    const std::vector<Edge> edges =
        planted_rb_edges(5, k, d, 0.25, 4 * k, group_of);
    Reduction r = vcreduce::reduce_graph(k * d, edges);
    EXPECT_EQ(r.kernel_n, k * d);
    EXPECT_EQ(r.clique_bound, k * (d - 1));
    EXPECT_LT(k * d - vcreduce::greedy_clique_partition(k * d, edges),
              k * (d - 1));
  }
}

TEST(Reduce, EmptyKernelWithFullRulesOnTreesAndCycles) {
  // Every forest and every cycle reduces to nothing: the answer is exact.
  std::mt19937 rng(7);
  for (int trial = 0; trial < 50; trial++) {
    int n = 2 + static_cast<int>(rng() % 300);
    std::vector<Edge> tree;
    for (int v = 2; v <= n; v++)
      tree.push_back({static_cast<int>(rng() % (v - 1)) + 1, v});
    Reduction t = vcreduce::reduce_graph(n, tree);
    EXPECT_EQ(t.kernel_n, 0);
    EXPECT_EQ(t.lower_bound, t.offset);
    std::vector<char> lifted = t.lift(std::vector<char>(1, 0));
    EXPECT_TRUE(vcreduce::is_cover(tree, lifted));
    EXPECT_EQ(count(lifted), t.offset);
  }
  for (int n : {3, 4, 5, 6, 100, 101}) {
    Reduction c = vcreduce::reduce_graph(n, cycle(n));
    EXPECT_EQ(c.kernel_n, 0) << n;
    EXPECT_EQ(c.offset, (n + 1) / 2) << n;
  }
}

TEST(Lift, AnyKernelCoverLiftsToACoverOfTheSameExcess) {
  // Not only optimal kernel covers: the front end lifts whatever the
  // search found, and the size must be offset + its size.
  std::mt19937 rng(11);
  for (int trial = 0; trial < 200; trial++) {
    int n = 20 + static_cast<int>(rng() % 400);
    int m = n + static_cast<int>(rng() % (3 * n));
    std::vector<Edge> edges;
    for (int i = 0; i < m; i++)
      edges.push_back({static_cast<int>(rng() % n) + 1,
                       static_cast<int>(rng() % n) + 1});
    Reduction r = vcreduce::reduce_graph(n, edges);
    expect_simple_kernel(r);
    // A greedy kernel cover: both ends of every uncovered edge.
    std::vector<char> kc(r.kernel_n + 1, 0);
    for (const Edge &e : r.kernel_edges)
      if (!kc[e.end1] && !kc[e.end2]) kc[e.end1] = kc[e.end2] = 1;
    std::vector<char> lifted = r.lift(kc);
    ASSERT_TRUE(vcreduce::is_cover(edges, lifted)) << trial;
    EXPECT_EQ(count(lifted), r.offset + count(kc));
    EXPECT_LE(r.lower_bound, count(lifted));
    std::vector<int> list;
    for (int i = 1; i <= r.kernel_n; i++)
      if (kc[i]) list.push_back(i);
    std::vector<int> lifted_list = r.lift_list(list);
    EXPECT_EQ(static_cast<int>(lifted_list.size()), count(lifted));
    for (int v : lifted_list) EXPECT_TRUE(lifted[v]);
  }
}

// Reduce, solve the kernel exactly, lift: the lifted cover is valid and
// optimal, the bounds never pass the optimum. Sparse and dense graphs with
// copies and loops, under all rules and under random subsets of them (each
// rule must be exact whatever the others have done).
TEST(Property, ReduceSolveLiftMatchesBruteForce) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> coin(0, 1);
  const double densities[] = {0.08, 0.15, 0.25, 0.4, 0.6, 0.85};
  int trials = 0;
  int64_t fired[vcreduce::kRuleCount] = {};
  for (int trial = 0; trial < 6000; trial++) {
    int n = 1 + static_cast<int>(rng() % 20);
    double p = densities[trial % 6];
    std::vector<Edge> edges;
    for (int a = 1; a <= n; a++)
      for (int b = a + 1; b <= n; b++)
        if (coin(rng) < p) edges.push_back(rng() & 1 ? Edge{a, b} : Edge{b, a});
    int copies = static_cast<int>(rng() % 4);
    for (int i = 0; i < copies && !edges.empty(); i++)
      edges.push_back(edges[rng() % edges.size()]);
    if (rng() % 5 == 0) {
      int v = static_cast<int>(rng() % n) + 1;
      edges.push_back({v, v});
    }
    ReduceOptions o;
    if (trial % 3 != 0) {
      o.rule[vcreduce::kDegree0] = o.rule[vcreduce::kDegree1] = rng() & 1;
      o.rule[vcreduce::kTriangle] = rng() & 1;
      o.rule[vcreduce::kFold] = rng() & 1;
      o.rule[vcreduce::kDomination] = rng() & 1;
      o.rule[vcreduce::kLp] = rng() & 1;
    }
    // A budget spent midway leaves the rules as exact as before.
    if (trial % 5 == 1) o.domination_budget = trial % 40;
    Reduction r = vcreduce::reduce_graph(n, edges, o);
    std::string what = "trial " + std::to_string(trial) + " n " +
                       std::to_string(n) + " m " +
                       std::to_string(edges.size());
    solve_through(n, edges, r, what);
    if (testing::Test::HasFailure()) break;
    for (int rule = 0; rule < vcreduce::kRuleCount; rule++)
      fired[rule] += r.stats.rule[rule].applications;
    trials++;
  }
  EXPECT_EQ(trials, 6000);
  // The graphs must reach every rule, or the check proves nothing.
  for (int rule = 0; rule < vcreduce::kRuleCount; rule++)
    EXPECT_GE(fired[rule], 100) << vcreduce::rule_name(static_cast<Rule>(rule));
}

}  // namespace

namespace {

// Everything a reduction hands on, hashed: kernel, ids, offset, bounds,
// statistics and what two covers lift to. Speed work on the stage must
// leave all of it as it is.
uint64_t digest(const Reduction &r) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](int64_t x) {
    for (int i = 0; i < 8; i++) {
      h ^= uint64_t(x >> (8 * i)) & 0xff;
      h *= 1099511628211ull;
    }
  };
  mix(r.kernel_n);
  for (const Edge &e : r.kernel_edges) {
    mix(e.end1);
    mix(e.end2);
  }
  for (int i = 1; i <= r.kernel_n; i++) mix(r.original_id(i));
  mix(r.offset);
  mix(r.lp_bound);
  mix(r.clique_bound);
  mix(r.stats.parallel_edges);
  mix(r.stats.lp_rounds);
  for (const vcreduce::RuleStats &s : r.stats.rule) {
    mix(s.applications);
    mix(s.vertices_removed);
    mix(s.edges_removed);
    mix(s.offset);
  }
  for (char all : {0, 1})
    for (char c : r.lift(std::vector<char>(size_t(r.kernel_n) + 1, all)))
      mix(c);
  return h;
}

// Graphs of the kinds the stage meets: sparse with long degree-2 paths,
// skewed degrees, geometric, and one large enough for the threaded paths.
std::vector<Edge> digest_graph(int kind, int &n) {
  std::mt19937_64 rng(1000 + kind);
  std::vector<Edge> edges;
  auto vertex = [&](int k) { return int(rng() % uint64_t(k)) + 1; };
  if (kind == 0) {
    n = 3000;
    for (int v = 2; v <= n; v++) edges.push_back({vertex(v - 1), v});
    for (int i = 0; i < 600; i++) edges.push_back({vertex(n), vertex(n)});
  } else if (kind == 1) {
    n = 40000;
    std::vector<double> w(n + 1);
    for (int v = 1; v <= n; v++) w[v] = 1.0 / std::sqrt(double(v));
    std::discrete_distribution<int> pick(w.begin(), w.end());
    for (int i = 0; i < 160000; i++) {
      int a = pick(rng), b = pick(rng);
      if (a >= 1 && b >= 1 && a != b) edges.push_back({a, b});
    }
  } else if (kind == 2) {
    n = 30000;
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<std::pair<double, double>> p(n + 1);
    for (int v = 1; v <= n; v++) p[v] = {u(rng), u(rng)};
    // Cells of the radius's size: each pair within it is an edge.
    const double r = 0.009;
    const int cells = int(1 / r);
    std::vector<std::vector<int>> grid(size_t(cells) * cells);
    auto cell = [&](double x) { return std::min(cells - 1, int(x / r)); };
    for (int v = 1; v <= n; v++)
      grid[size_t(cell(p[v].first)) * cells + cell(p[v].second)].push_back(v);
    for (int v = 1; v <= n; v++) {
      int cx = cell(p[v].first), cy = cell(p[v].second);
      for (int dx = -1; dx <= 1; dx++)
        for (int dy = -1; dy <= 1; dy++) {
          int x = cx + dx, y = cy + dy;
          if (x < 0 || y < 0 || x >= cells || y >= cells) continue;
          for (int u2 : grid[size_t(x) * cells + y]) {
            double ddx = p[v].first - p[u2].first, ddy = p[v].second - p[u2].second;
            if (u2 > v && ddx * ddx + ddy * ddy < r * r) edges.push_back({v, u2});
          }
        }
    }
  } else {
    n = 300000;
    for (int i = 0; i < 1300000; i++) edges.push_back({vertex(n), vertex(n)});
    for (int i = 0; i < 50; i++) {
      int v = vertex(n);
      edges.push_back({v, v});
    }
  }
  return edges;
}

TEST(ReduceDigest, TheStageHandsOnWhatItAlwaysHas) {
  const uint64_t pinned[] = {0x50c00e93c8061072ull, 0xd17bdebe2b595b60ull,
                             0x80d6a32cd6ec3810ull, 0x13210c95fcfbc686ull};
  for (int kind = 0; kind < 4; kind++) {
    int n = 0;
    std::vector<Edge> edges = digest_graph(kind, n);
    Reduction r = vcreduce::reduce_graph(n, edges);
    EXPECT_EQ(digest(r), pinned[kind]) << "graph kind " << kind;
  }
}

}  // namespace

namespace {

// The complement of a random graph with n vertices and n edges: nearly
// complete, so that almost every vertex is dominated and every domination
// check reads rows of nearly n entries for nearly n candidates.
std::vector<Edge> near_complete(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::vector<char>> apart(size_t(n) + 1,
                                       std::vector<char>(size_t(n) + 1, 0));
  for (int i = 0; i < n; i++) {
    const int a = int(rng() % uint32_t(n)) + 1, b = int(rng() % uint32_t(n)) + 1;
    apart[a][b] = apart[b][a] = 1;
  }
  std::vector<Edge> edges;
  for (int a = 1; a <= n; a++)
    for (int b = a + 1; b <= n; b++)
      if (!apart[a][b]) edges.push_back({a, b});
  return edges;
}

// The kernel's edges' first ends, lifted: a cover of the input of that
// size plus the offset.
void expect_lifts(int n, const std::vector<Edge> &edges, const Reduction &r) {
  std::vector<char> kernel_cover(size_t(r.kernel_n) + 1, 0);
  int64_t size = 0;
  for (const Edge &e : r.kernel_edges)
    if (!kernel_cover[e.end1] && !kernel_cover[e.end2]) {
      kernel_cover[e.end1] = 1;
      size++;
    }
  const std::vector<char> lifted = r.lift(kernel_cover);
  EXPECT_EQ(count(lifted), size + r.offset);
  EXPECT_EQ(int(lifted.size()), n + 1);
  EXPECT_TRUE(vcreduce::is_cover(edges, lifted));
}

// Below its budget the rule does what it always did; a budget spent ends
// it within one check past the budget, the kernel still exact and larger.
TEST(ReduceDomination, TheBudgetBoundsTheChecksAndChangesNothingBelowIt) {
  const int n = 160;
  const std::vector<Edge> edges = near_complete(n, 7);
  const Reduction whole = vcreduce::reduce_graph(n, edges);
  ReduceOptions unbounded;
  unbounded.domination_budget = INT64_MAX;
  EXPECT_EQ(digest(vcreduce::reduce_graph(n, edges, unbounded)), digest(whole));
  EXPECT_FALSE(whole.stats.domination_cut);
  EXPECT_GT(whole.stats.rule[vcreduce::kDomination].applications, n / 4);
  // A check reads v's row, the shortest neighbour row twice and each
  // candidate's row twice.
  const int64_t one_check = 3 * int64_t(n) + 2 * int64_t(n) * n;
  for (int64_t budget : {int64_t(0), int64_t(5000), whole.stats.domination_work / 2}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    ReduceOptions options;
    options.domination_budget = budget;
    const Reduction r = vcreduce::reduce_graph(n, edges, options);
    EXPECT_TRUE(r.stats.domination_cut);
    EXPECT_GE(r.stats.domination_work, budget);
    EXPECT_LT(r.stats.domination_work, budget + one_check);
    EXPECT_LT(r.stats.rule[vcreduce::kDomination].applications,
              whole.stats.rule[vcreduce::kDomination].applications);
    EXPECT_GT(r.kernel_n, whole.kernel_n);
    expect_lifts(n, edges, r);
  }
}

// On a nearly complete graph the stop is asked while the domination checks
// run, on the caller's thread: the rules (n = 1000, below the screening's
// size) within a million entries and a check of it, the threads' screening
// (n = 3000) before any rule has run.
TEST(ReduceStop, ANearlyCompleteGraphIsStoppedWithinAPoll) {
  for (int n : {1000, 3000}) {
    SCOPED_TRACE("n " + std::to_string(n));
    const bool screened = n == 3000;
    if (screened && std::thread::hardware_concurrency() < 2) continue;
    const std::vector<Edge> edges = near_complete(n, 11);
    int asked = 0;
    bool elsewhere = false;
    const std::thread::id caller = std::this_thread::get_id();
    ReduceOptions options;
    options.stop = [&] {
      elsewhere = elsewhere || std::this_thread::get_id() != caller;
      return ++asked == 2;
    };
    const Reduction r = vcreduce::reduce_graph(n, edges, options);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(r.stats.lp_rounds, 0);
    EXPECT_EQ(r.lower_bound, r.offset);  // no bound computed after a stop
    if (screened) {
      EXPECT_EQ(r.kernel_n, n);
      EXPECT_EQ(r.stats.domination_work, 0);
    } else {
      EXPECT_LT(r.kernel_n, n);
      EXPECT_LT(r.stats.domination_work, (1 << 20) + 3 * int64_t(n) * n);
    }
    expect_lifts(n, edges, r);
  }
}

// The bounds of a large kernel are computed while the caller's thread
// asks the stop: the first question after the rules' ends them (or its
// exception, passed on), and the bounds not reached are the offset.
TEST(ReduceStop, TheBoundsOfALargeKernelAreStoppedToo) {
  const int n = 1500;
  const std::vector<Edge> edges = near_complete(n, 13);
  ReduceOptions options = none();
  int asked = 0;
  options.stop = [&] {
    asked++;
    return false;
  };
  options.bounds = false;
  vcreduce::reduce_graph(n, edges, options);
  const int rules_asked = asked;
  options.bounds = true;
  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "throws" : "says stop");
    asked = 0;
    options.stop = [&] {
      if (++asked <= rules_asked) return false;
      if (throws) throw std::runtime_error("stop");
      return true;
    };
    if (throws) {
      EXPECT_THROW(vcreduce::reduce_graph(n, edges, options),
                   std::runtime_error);
    } else {
      const Reduction r = vcreduce::reduce_graph(n, edges, options);
      EXPECT_EQ(r.kernel_n, n);
      EXPECT_EQ(r.lower_bound, 0);
    }
    EXPECT_EQ(asked, rules_asked + 1);
  }
}

TEST(Reduce, AVertexCountPastTheRowsIndexIsRefusedBeforeAnything) {
  for (int n : {INT_MAX, INT_MAX - 1}) {
    for (int way = 0; way < 2; way++)
      try {
        if (way == 0)
          vcreduce::reduce_graph(n, {{1, 2}});
        else
          vcreduce::input_rows(n, {{1, 2}});
        ADD_FAILURE() << n << " taken";
      } catch (const std::length_error &e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(std::to_string(n)), std::string::npos) << what;
        EXPECT_NE(what.find(std::to_string(INT_MAX - 2)), std::string::npos)
            << what;
      }
  }
}

// The table is the only list: every row has its own name, found again by
// that name, and --no-reduce's switch-off reaches every switchable row, so
// a new rule cannot run when the rules are off.
TEST(RuleTable, NamesRoundTripAndAllRulesOffStopsEveryRule) {
  std::set<std::string> names;
  vcreduce::ReduceOptions off;
  off.all_rules_off();
  for (const vcreduce::RuleInfo &info : vcreduce::rule_table) {
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    Rule found;
    ASSERT_TRUE(vcreduce::rule_by_name(info.name, found));
    EXPECT_EQ(found, info.rule);
    EXPECT_EQ(vcreduce::rule_name(info.rule), std::string(info.name));
    EXPECT_EQ(off.on(info.rule), !info.switchable) << info.name;
  }
  Rule unused;
  EXPECT_FALSE(vcreduce::rule_by_name("crown", unused));
  // With the rules off, a graph every rule would shrink stays whole, but
  // for the loop, which is settled anyway.
  int n = 0;
  std::vector<Edge> edges = digest_graph(1, n);
  edges.push_back({5, 5});
  Reduction r = vcreduce::reduce_graph(n, edges, off);
  for (const vcreduce::RuleInfo &info : vcreduce::rule_table)
    if (info.switchable) {
      EXPECT_EQ(r.stats.rule[info.rule].applications, 0) << info.name;
    }
  EXPECT_EQ(r.stats.rule[vcreduce::kSelfLoop].applications, 1);
  EXPECT_EQ(r.offset, 1);
}

}  // namespace

namespace {

// The loops of a digest graph taken out: the LP works on simple rows.
std::vector<Edge> without_loops(std::vector<Edge> edges) {
  std::erase_if(edges, [](const Edge &e) { return e.end1 == e.end2; });
  return edges;
}

// The rows a caller builds hold each vertex's neighbours in edge order,
// and handed them, the stage hands on what it does from the edge list
// itself, the threaded paths included.
TEST(ReduceDigest, RowsBuiltBeforeGiveTheSameReduction) {
  for (int kind = 0; kind < 4; kind++) {
    SCOPED_TRACE("graph kind " + std::to_string(kind));
    int n = 0;
    std::vector<Edge> edges = without_loops(digest_graph(kind, n));
    vcreduce::InputRows rows = vcreduce::input_rows(n, edges);
    std::vector<std::vector<int>> lists(size_t(n) + 1);
    for (const Edge &e : edges) {
      lists[e.end1].push_back(e.end2);
      lists[e.end2].push_back(e.end1);
    }
    ASSERT_EQ(rows.start[size_t(n) + 1], 2 * int64_t(edges.size()));
    for (int v = 1; v <= n; v++)
      ASSERT_EQ(std::vector<int>(rows.adj.begin() + rows.start[v],
                                 rows.adj.begin() + rows.start[v + 1]),
                lists[v])
          << "row " << v;
    const Reduction r = vcreduce::reduce_graph(n, edges, {}, std::move(rows));
    EXPECT_EQ(digest(r), digest(vcreduce::reduce_graph(n, edges)));
  }
}

// A stop ends the rules where they are: at once, the kernel is the
// settled graph and no LP round ran; later, fewer rules have run than
// without it. Either way a cover of the kernel lifts to a cover of the
// input of offset more vertices.
TEST(ReduceStop, TheKernelAsTheRulesLeftItStillLifts) {
  for (int kind = 0; kind < 3; kind++)
    for (int asked_at : {1, 2, 3}) {
      SCOPED_TRACE("graph kind " + std::to_string(kind) + ", stop at " +
                   std::to_string(asked_at));
      int n = 0;
      std::vector<Edge> edges = digest_graph(kind, n);
      int asked = 0;
      vcreduce::ReduceOptions options;
      options.stop = [&] { return ++asked >= asked_at; };
      const Reduction r = vcreduce::reduce_graph(n, edges, options);
      const Reduction whole = vcreduce::reduce_graph(n, edges);
      EXPECT_GE(r.kernel_n, whole.kernel_n);
      if (asked_at == 1) {
        EXPECT_EQ(r.stats.lp_rounds, 0);
        EXPECT_EQ(r.offset, r.stats.rule[vcreduce::kSelfLoop].offset);
      }
      expect_lifts(n, edges, r);
    }
}

// Every way to the maximum matching gives the same LP solution, from
// scratch and from another way's matching, and it is feasible and as
// large as the matching says; the large graph also races them.
TEST(LpMatching, EveryWayGivesTheSameSolution) {
  using vcreduce::MatchingWay;
  for (int kind = 0; kind < 4; kind++) {
    SCOPED_TRACE("graph kind " + std::to_string(kind));
    int n = 0;
    std::vector<Edge> edges = without_loops(digest_graph(kind, n));
    const vcreduce::Csr g = vcreduce::csr_of(n, edges);
    const vcreduce::LpSolution reference =
        vcreduce::solve_lp(g, true, {}, MatchingWay::karp_sipser);
    int64_t twice = 0;
    for (signed char x : reference.twice_value) twice += x;
    EXPECT_EQ(twice, reference.matching);
    for (const Edge &e : edges)
      ASSERT_GE(reference.twice_value[e.end1 - 1] +
                    reference.twice_value[e.end2 - 1], 2);
    for (MatchingWay way :
         {MatchingWay::race, MatchingWay::by_degree_depth_first,
          MatchingWay::by_degree_layered})
      for (bool warm : {false, true}) {
        SCOPED_TRACE("way " + std::to_string(int(way)) + (warm ? " warm" : ""));
        const vcreduce::LpSolution s = vcreduce::solve_lp(
            g, true, warm ? reference.match : std::vector<int>{}, way);
        EXPECT_EQ(s.matching, reference.matching);
        EXPECT_EQ(s.twice_value, reference.twice_value);
      }
  }
}

// A stop ends every way to the matching, the race too (it once read a
// winner that no way had become), and one that stays down changes nothing.
TEST(LpMatching, AStopEndsEveryWayAndNoStopChangesNothing) {
  using vcreduce::MatchingWay;
  int n = 0;
  std::vector<Edge> edges = without_loops(digest_graph(3, n));
  const vcreduce::Csr g = vcreduce::csr_of(n, edges);
  for (MatchingWay way :
       {MatchingWay::race, MatchingWay::karp_sipser,
        MatchingWay::by_degree_depth_first, MatchingWay::by_degree_layered}) {
    SCOPED_TRACE("way " + std::to_string(int(way)));
    std::atomic<bool> stop{true};
    const vcreduce::LpSolution stopped = vcreduce::solve_lp(g, true, {}, way, &stop);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(stopped.twice_value.empty());
    stop = false;
    const vcreduce::LpSolution s = vcreduce::solve_lp(g, true, {}, way, &stop);
    const vcreduce::LpSolution plain = vcreduce::solve_lp(g, true, {}, way);
    EXPECT_FALSE(s.stopped);
    EXPECT_EQ(s.matching, plain.matching);
    EXPECT_EQ(s.twice_value, plain.twice_value);
  }
}

// The abandon flag ends the reduction without a kernel: raised before it
// (in the settling, with the rows handed over or built), or midway through
// the rules (raised by the rules' own stop question, which comes every
// 4096 vertices). Down, it changes nothing.
TEST(ReduceAbandon, NoKernelOnceRaisedTheSameReductionWhileDown) {
  for (int kind : {1, 3}) {
    SCOPED_TRACE("graph kind " + std::to_string(kind));
    int n = 0;
    std::vector<Edge> edges = without_loops(digest_graph(kind, n));
    std::atomic<bool> flag{true};
    vcreduce::ReduceOptions options;
    options.abandon = &flag;
    for (bool rows : {false, true}) {
      const Reduction r =
          rows ? vcreduce::reduce_graph(n, edges, options,
                                        vcreduce::input_rows(n, edges))
               : vcreduce::reduce_graph(n, edges, options);
      EXPECT_TRUE(r.abandoned);
      EXPECT_EQ(r.kernel_n, 0);
      EXPECT_TRUE(r.kernel_edges.empty());
      EXPECT_EQ(r.lower_bound, 0);
    }
    flag = false;
    int asked = 0;
    options.stop = [&] {
      if (++asked == 2) flag = true;
      return false;
    };
    EXPECT_TRUE(vcreduce::reduce_graph(n, edges, options).abandoned);
    flag = false;
    options.stop = nullptr;
    const Reduction down = vcreduce::reduce_graph(n, edges, options);
    EXPECT_FALSE(down.abandoned);
    EXPECT_EQ(digest(down), digest(vcreduce::reduce_graph(n, edges)));
  }
}

// The clique-cover partition read from rows as the graph store holds them
// (1-based, each vertex's list in edge order) is the one read from
// compressed rows, and a stop turns it into -1.
TEST(CliquePartition, StoreRowsGiveTheSamePartitionAndStop) {
  for (int kind : {1, 3}) {
    SCOPED_TRACE("graph kind " + std::to_string(kind));
    int n = 0;
    std::vector<Edge> edges = without_loops(digest_graph(kind, n));
    std::vector<std::vector<int>> lists(size_t(n) + 1);
    for (const Edge &e : edges) {
      lists[e.end1].push_back(e.end2);
      lists[e.end2].push_back(e.end1);
    }
    std::vector<const int *> rows(size_t(n) + 1, nullptr);
    std::vector<int> degree(size_t(n) + 1, 0);
    for (int v = 1; v <= n; v++) {
      rows[v] = lists[v].data();
      degree[v] = int(lists[v].size());
    }
    const int from_csr =
        vcreduce::greedy_clique_partition(vcreduce::csr_of(n, edges));
    EXPECT_EQ(vcreduce::greedy_clique_partition(n, rows.data(), degree.data()),
              from_csr);
    std::atomic<bool> stop{true};
    // The stop is read once per 65536 vertices.
    if (n >= 65536) {
      EXPECT_EQ(vcreduce::greedy_clique_partition(n, rows.data(),
                                                  degree.data(), &stop),
                -1);
    }
  }
}

}  // namespace

namespace {

// A sink gets the kernel's edges as kernel_edges would hold them, with the
// counts it is told; one that declines leaves them in kernel_edges.
TEST(KernelSink, GetsTheKernelEdgesOrDeclines) {
  int n = 0;
  std::vector<Edge> edges = digest_graph(1, n);
  const Reduction plain = vcreduce::reduce_graph(n, edges);
  ASSERT_GT(plain.kernel_edges.size(), 0u);
  std::vector<Edge> sunk;
  vcreduce::ReduceOptions options;
  options.kernel_sink = [&](int k, int64_t m) {
    EXPECT_EQ(k, plain.kernel_n);
    sunk.resize(size_t(m));
    return sunk.data();
  };
  const Reduction into = vcreduce::reduce_graph(n, edges, options);
  EXPECT_TRUE(into.kernel_edges.empty());
  EXPECT_EQ(into.stats.kernel_m, plain.stats.kernel_m);
  ASSERT_EQ(sunk.size(), plain.kernel_edges.size());
  for (size_t i = 0; i < sunk.size(); i++) {
    ASSERT_EQ(sunk[i].end1, plain.kernel_edges[i].end1) << i;
    ASSERT_EQ(sunk[i].end2, plain.kernel_edges[i].end2) << i;
  }
  EXPECT_EQ(into.lower_bound, plain.lower_bound);
  options.kernel_sink = [](int, int64_t) -> Edge * { return nullptr; };
  EXPECT_EQ(vcreduce::reduce_graph(n, edges, options).kernel_edges.size(),
            plain.kernel_edges.size());
}

}  // namespace
