// The local searches' tests hold what they return to the graph: each vertex
// in range and once, and no edge between two of them.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "exact/exact.h"

inline void expect_independent(const vcexact::Graph &g,
                               const std::vector<int> &set) {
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
