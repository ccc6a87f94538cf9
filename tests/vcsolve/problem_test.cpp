// The complement graph vcsolve solves for cliques.
#include "vcsolve/problem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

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
