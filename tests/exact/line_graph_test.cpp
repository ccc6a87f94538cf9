// Line graphs: the recogniser must accept exactly the line graphs (checked
// against an exhaustive root search on every graph of up to six vertices,
// which must also find Beineke's nine minimal non-line graphs), the root
// check must refuse every wrong root, and the cover from a maximum
// matching must be a minimum cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "exact/exact.h"
#include "exact/line_graph.h"
#include "support/test_graph.h"

namespace {

using vcexact::Graph;
using vcexact::LineRoot;
using Pairs = std::vector<std::pair<int, int>>;  // edges over 0..n-1

Graph graph_of(int n, const Pairs &pairs) {
  std::vector<Edge> edges;
  for (auto [u, v] : pairs) edges.push_back({u + 1, v + 1});
  return vcexact::graph_from_edges(n, edges);
}

std::vector<Edge> edges_of(const Graph &g) {
  std::vector<Edge> edges;
  for (int u = 0; u < g.n; u++)
    for (int v : g.adj[size_t(u)])
      if (u < v) edges.push_back({u + 1, v + 1});
  return edges;
}

// The edges of L(H): a pair of H's edges (by index) that share an end.
Pairs line_pairs(const Pairs &h) {
  Pairs pairs;
  for (size_t i = 0; i < h.size(); i++)
    for (size_t j = i + 1; j < h.size(); j++)
      if (h[i].first == h[j].first || h[i].first == h[j].second ||
          h[i].second == h[j].first || h[i].second == h[j].second)
        pairs.push_back({int(i), int(j)});
  return pairs;
}

// L(H) of a simple graph H, its vertices H's edges in a shuffled order.
Graph line_graph(const Pairs &root_edges, std::mt19937 &rng) {
  Pairs h = root_edges;
  std::shuffle(h.begin(), h.end(), rng);
  return graph_of(int(h.size()), line_pairs(h));
}

Pairs complete(int n) {
  Pairs p;
  for (int u = 0; u < n; u++)
    for (int v = u + 1; v < n; v++) p.push_back({u, v});
  return p;
}

Pairs complete_bipartite(int a, int b) {
  Pairs p;
  for (int u = 0; u < a; u++)
    for (int v = 0; v < b; v++) p.push_back({u, a + v});
  return p;
}

Pairs random_simple(int n, double p, std::mt19937 &rng) {
  std::uniform_real_distribution<double> coin(0, 1);
  Pairs edges;
  for (int u = 0; u < n; u++)
    for (int v = u + 1; v < n; v++)
      if (coin(rng) < p) edges.push_back({u, v});
  return edges;
}

// Whether g is a line graph, by trying every root edge for every vertex
// in turn (new root vertices numbered in order of use, nothing else
// assumed): the reference the recogniser is held to.
bool has_root_by_search(const Graph &g, Pairs &ends, int k, int used) {
  if (k == g.n) return true;
  auto adjacent = [&](int u, int v) {
    return std::binary_search(g.adj[size_t(u)].begin(), g.adj[size_t(u)].end(),
                              v);
  };
  for (int a = 0; a <= used; a++)
    for (int b = a + 1; b <= used + (a == used ? 1 : 0); b++) {
      bool fits = true;
      for (int j = 0; j < k && fits; j++) {
        const auto [c, d] = ends[size_t(j)];
        const bool share = a == c || a == d || b == c || b == d;
        fits = !(a == c && b == d) && share == adjacent(j, k);
      }
      if (!fits) continue;
      ends[size_t(k)] = {a, b};
      if (has_root_by_search(g, ends, k + 1, std::max(used, b + 1)))
        return true;
    }
  return false;
}

bool is_line_graph_by_search(const Graph &g) {
  Pairs ends(static_cast<size_t>(g.n));
  return has_root_by_search(g, ends, 0, 0);
}

// The graph on n <= 6 vertices whose edge i (in complete(n)'s order) is
// bit i of mask.
Graph graph_of_mask(int n, unsigned mask) {
  Pairs all = complete(n), chosen;
  for (size_t i = 0; i < all.size(); i++)
    if (mask >> i & 1) chosen.push_back(all[i]);
  return graph_of(n, chosen);
}

// The least mask over every relabelling: one per isomorphism class.
unsigned canonical_mask(int n, unsigned mask) {
  const Pairs all = complete(n);
  std::map<std::pair<int, int>, int> bit;
  for (size_t i = 0; i < all.size(); i++) bit[all[i]] = int(i);
  std::vector<int> perm(static_cast<size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);
  unsigned best = ~0u;
  do {
    unsigned m = 0;
    for (size_t i = 0; i < all.size(); i++)
      if (mask >> i & 1) {
        int u = perm[size_t(all[i].first)], v = perm[size_t(all[i].second)];
        m |= 1u << bit[{std::min(u, v), std::max(u, v)}];
      }
    best = std::min(best, m);
  } while (std::next_permutation(perm.begin(), perm.end()));
  return best;
}

int cover_size(const std::vector<char> &cover) {
  return int(std::count(cover.begin(), cover.end(), 1));
}

bool covers(const Graph &g, const std::vector<char> &cover) {
  if (cover.size() != size_t(g.n)) return false;
  for (int u = 0; u < g.n; u++)
    for (int v : g.adj[size_t(u)])
      if (!cover[size_t(u)] && !cover[size_t(v)]) return false;
  return true;
}

// Every graph of up to six vertices: accepted exactly when a root exists,
// the accepted ones covered minimally. The minimal non-line graphs among
// them must be Beineke's nine (one on four vertices, two on five, six on
// six), or the reference search is wrong too.
TEST(LineGraph, AcceptsExactlyTheLineGraphsUpToSixVertices) {
  std::map<int, std::vector<char>> line;  // per n, per mask
  std::map<int, std::set<unsigned>> minimal_non_line;
  int accepted = 0;
  for (int n = 1; n <= 6; n++) {
    const unsigned masks = 1u << (n * (n - 1) / 2);
    line[n].assign(masks, 0);
    for (unsigned mask = 0; mask < masks; mask++) {
      const Graph g = graph_of_mask(n, mask);
      const bool expected = is_line_graph_by_search(g);
      LineRoot root;
      ASSERT_EQ(vcexact::find_line_root(g, root), expected)
          << "n " << n << " mask " << mask;
      line[n][mask] = expected;
      std::vector<char> cover;
      ASSERT_EQ(vcexact::line_graph_cover(g, cover), expected);
      if (!expected) {
        // Minimal: every graph with one vertex less is a line graph.
        bool minimal = true;
        for (int drop = 0; drop < n && minimal; drop++) {
          Pairs rest;
          for (int u = 0; u < n; u++)
            for (int v : g.adj[size_t(u)])
              if (u < v && u != drop && v != drop)
                rest.push_back({u - (u > drop), v - (v > drop)});
          unsigned sub = 0;
          const Pairs all = complete(n - 1);
          for (auto e : rest)
            sub |= 1u << (std::find(all.begin(), all.end(), e) - all.begin());
          minimal = line[n - 1][sub];
        }
        if (minimal) minimal_non_line[n].insert(canonical_mask(n, mask));
        continue;
      }
      accepted++;
      EXPECT_TRUE(vcexact::line_root_matches(g, root));
      ASSERT_TRUE(vcexact::may_be_line_graph(n, edges_of(g)));
      ASSERT_TRUE(covers(g, cover));
      ASSERT_EQ(cover_size(cover), exact_cover_size(n, edges_of(g)))
          << "n " << n << " mask " << mask;
    }
  }
  EXPECT_EQ(minimal_non_line[4].size(), 1u);
  EXPECT_EQ(minimal_non_line[5].size(), 2u);
  EXPECT_EQ(minimal_non_line[6].size(), 6u);
  EXPECT_GT(accepted, 1000);
}

// The named cases: both roots of K3, stars' and complete graphs' line
// graphs, and non-line graphs with a claw and without one.
TEST(LineGraph, NamedGraphs) {
  std::mt19937 rng(5);
  struct Row {
    const char *name;
    Graph g;
    int tau;  // -1: not a line graph
  };
  Pairs wheel5;  // hub 0, rim 1..5
  for (int i = 0; i < 5; i++) {
    wheel5.push_back({0, 1 + i});
    wheel5.push_back({1 + i, 1 + (i + 1) % 5});
  }
  Pairs k5_minus_edge = complete(5);
  k5_minus_edge.pop_back();
  const Row rows[] = {
      {"K3 = L(K3)", line_graph(complete(3), rng), 2},
      {"K3 = L(K1,3)", line_graph(complete_bipartite(1, 3), rng), 2},
      {"K4 = L(K1,4)", line_graph(complete_bipartite(1, 4), rng), 3},
      {"L(K4)", line_graph(complete(4), rng), 6 - 2},
      {"L(K3,3)", line_graph(complete_bipartite(3, 3), rng), 9 - 3},
      {"L(K5)", line_graph(complete(5), rng), 10 - 2},
      {"L(K7)", line_graph(complete(7), rng), 21 - 3},
      {"L(K4,5)", line_graph(complete_bipartite(4, 5), rng), 20 - 4},
      {"claw", graph_of(4, {{0, 1}, {0, 2}, {0, 3}}), -1},
      {"K5 - e", graph_of(5, k5_minus_edge), -1},
      {"W5", graph_of(6, wheel5), -1},
      {"Petersen", graph_of(10, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0},
                                 {0, 5}, {1, 6}, {2, 7}, {3, 8}, {4, 9},
                                 {5, 7}, {7, 9}, {9, 6}, {6, 8}, {8, 5}}),
       -1},
  };
  for (const Row &row : rows) {
    LineRoot root;
    std::vector<char> cover;
    const bool line = vcexact::line_graph_cover(row.g, cover);
    EXPECT_EQ(line, row.tau >= 0) << row.name;
    EXPECT_EQ(vcexact::find_line_root(row.g, root), row.tau >= 0) << row.name;
    if (!line) continue;
    EXPECT_TRUE(covers(row.g, cover)) << row.name;
    EXPECT_EQ(cover_size(cover), row.tau) << row.name;
    EXPECT_EQ(root.ends.size(), size_t(row.g.n)) << row.name;
  }
}

// Line graphs of random simple graphs, relabelled: always recognised, and
// the cover equals brute force on small ones, the branch-and-reduce
// tree's optimum on larger ones. Graphs near them (one pair toggled) are
// accepted exactly when the exhaustive root search finds a root.
TEST(LineGraph, RandomRootsAndNearMisses) {
  std::mt19937 rng(2024);
  // Line graphs past the first seven vertices, which are placed without
  // trying each way.
  int near_line = 0, near_not = 0, near_line_forced = 0;
  for (int round = 0; round < 600; round++) {
    const bool large = round % 5 == 4;
    const int hn = large ? 12 + int(rng() % 9) : 2 + int(rng() % 9);
    const double p = large ? 0.1 + 0.2 * double(rng() % 8) / 8
                           : 0.15 + 0.1 * double(rng() % 8);
    Pairs h = random_simple(hn, p, rng);
    if (h.empty()) continue;
    // Line graphs are hard for the trees: the references stay small.
    h.resize(std::min(h.size(), size_t(large ? 40 : 22)));
    const Graph g = line_graph(h, rng);
    std::vector<char> cover;
    ASSERT_TRUE(vcexact::line_graph_cover(g, cover)) << "round " << round;
    std::vector<Edge> shuffled = edges_of(g);
    std::mt19937 order{unsigned(round)};
    std::shuffle(shuffled.begin(), shuffled.end(), order);
    ASSERT_TRUE(vcexact::may_be_line_graph(g.n, shuffled));
    ASSERT_TRUE(covers(g, cover));
    if (!large) {
      ASSERT_EQ(cover_size(cover), exact_cover_size(g.n, edges_of(g)))
          << "round " << round;
    } else {
      std::vector<char> best;
      vcexact::Tree tree;
      tree.on_caller_stack = true;
      ASSERT_TRUE(vcexact::branch_and_reduce(g, best, tree));
      ASSERT_EQ(cover_size(cover), cover_size(best)) << "round " << round;
    }
    if (large || g.n < 2 || g.n > 10) continue;
    Pairs pairs;
    for (const Edge &e : edges_of(g)) pairs.push_back({e.end1 - 1, e.end2 - 1});
    const int u = int(rng() % unsigned(g.n));
    int v = int(rng() % unsigned(g.n - 1));
    v += v >= u;
    auto at = std::find_if(pairs.begin(), pairs.end(), [&](auto e) {
      return e == std::make_pair(std::min(u, v), std::max(u, v));
    });
    if (at == pairs.end())
      pairs.push_back({u, v});
    else
      pairs.erase(at);
    const Graph near = graph_of(g.n, pairs);
    const bool expected = is_line_graph_by_search(near);
    (expected ? near_line : near_not)++;
    if (expected && near.n >= 7) near_line_forced++;
    std::vector<char> near_cover;
    ASSERT_EQ(vcexact::line_graph_cover(near, near_cover), expected)
        << "round " << round;
    if (expected) {
      ASSERT_EQ(cover_size(near_cover), exact_cover_size(g.n, edges_of(near)));
    }
  }
  EXPECT_GT(near_line, 30);
  EXPECT_GT(near_not, 30);
  EXPECT_GT(near_line_forced, 10);
}

// The root check alone: the true root of L(K4) passes; every root that is
// wrong in one place fails, whatever found it.
TEST(LineGraph, RootCheckRefusesWrongRoots) {
  const Pairs k4 = complete(4);
  const Pairs pairs = line_pairs(k4);
  const Graph g = graph_of(6, pairs);
  const LineRoot right{4, k4};
  EXPECT_TRUE(vcexact::line_root_matches(g, right));

  struct Wrong {
    const char *what;
    LineRoot root;
  };
  auto with = [&](size_t v, std::pair<int, int> e) {
    LineRoot r = right;
    r.ends[v] = e;
    return r;
  };
  // K4 still, as many pairs at its ends as g has edges, but vertices 0
  // and 1 trade places: 0 (now 0-2) meets 5 (2-3), which g does not join.
  LineRoot swapped = right;
  std::swap(swapped.ends[0], swapped.ends[1]);
  LineRoot short_root = right;
  short_root.ends.pop_back();
  const Wrong wrongs[] = {
      {"a parallel root edge", with(5, k4[0])},
      {"a loop", with(5, {3, 3})},
      {"an end out of range", with(5, {2, 4})},
      {"a negative end", with(5, {-1, 2})},
      {"two vertices traded", swapped},
      {"one vertex too few", short_root},
  };
  for (const Wrong &w : wrongs)
    EXPECT_FALSE(vcexact::line_root_matches(g, w.root)) << w.what;
  // The right root against g with one edge more or one less.
  Pairs more = pairs, fewer = pairs;
  more.push_back({0, 5});  // K4's edges 0-1 and 2-3 share no end
  fewer.pop_back();
  EXPECT_FALSE(vcexact::line_root_matches(graph_of(6, more), right));
  EXPECT_FALSE(vcexact::line_root_matches(graph_of(6, fewer), right));
}

// In the whole stage: a line-graph component is answered by matching and
// called optimal, another component still goes to its tree, and a forced
// method or the size limit leaves the matching out.
TEST(LineGraph, ComponentsSolvedByMatching) {
  std::mt19937 rng(9);
  const Graph lk6 = line_graph(complete(6), rng);  // 15 vertices, tau 12
  std::vector<Edge> edges = edges_of(lk6);
  // Petersen graph on 16..25: no line graph (every vertex a claw's centre).
  const int outer[5][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}};
  for (auto [u, v] : outer) {
    edges.push_back({16 + u, 16 + v});
    edges.push_back({16 + u, 21 + u});
  }
  for (int i = 0; i < 5; i++) edges.push_back({21 + i, 21 + (i + 2) % 5});
  vcexact::Options options;
  vcexact::Result r = vcexact::solve(25, edges, {}, options);
  ASSERT_EQ(r.components.size(), 2u);
  EXPECT_EQ(r.components[0].n, 10);
  EXPECT_NE(r.components[0].method, vcexact::Method::matching);
  EXPECT_EQ(r.components[1].method, vcexact::Method::matching);
  EXPECT_EQ(r.components[1].size, 12);
  EXPECT_TRUE(r.components[1].optimal);
  EXPECT_TRUE(r.optimal);
  EXPECT_EQ(r.size, 12 + 6);
  EXPECT_EQ(r.lower_bound, 12 + 6);
  EXPECT_STREQ(vcexact::method_name(vcexact::Method::matching), "matching");

  options.force = vcexact::Method::clique;
  r = vcexact::solve(25, edges, {}, options);
  EXPECT_EQ(r.components[1].method, vcexact::Method::clique);
  EXPECT_EQ(r.size, 12 + 6);

  // Above the size limit the line graph goes to a tree like any other.
  options.force = vcexact::Method::none;
  options.matching_max_n = 14;
  r = vcexact::solve(25, edges, {}, options);
  EXPECT_NE(r.components[1].method, vcexact::Method::matching);
  EXPECT_TRUE(r.optimal);
  EXPECT_EQ(r.size, 12 + 6);
}

}  // namespace
