/*
 * Checks the raising and forgetting of edge weights against figures worked out by hand on small
 * graphs. Each test loads a graph, forces a chosen cover through set_cover(), runs
 * update_edge_weight() or forget_edge_weights() and reads the solver's globals. Weights written by
 * hand go in after set_cover(), whose scores are for unit weights.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "cover/cover_state.h"
#include "cover/debug_check.h"
#include "cover/greedy.h"
#include "search/local_search.h"
#include "support/test_graph.h"

namespace {

// C set to the given members, unit weights, scores exact.
void set_cover(const std::vector<int> &members) {
  init_sol();
  for (int v = 1; v <= v_num; v++)
    if (v_in_c[v]) remove(v);
  for (int v : members) add(v);
  reset_remove_cand();
  c_size = int(members.size());
}

TEST(EdgeWeights, RaisesUncoveredEdgesAndTheirEndpoints) {
  load_and_reset(4, {{1, 2}, {2, 3}, {3, 4}});
  LoadedGraph g;
  threshold = 1000;
  set_cover({3});  // edge 0 uncovered
  update_edge_weight();
  EXPECT_EQ(edge_weight[0], 2);
  EXPECT_EQ(edge_weight[1], 1);
  EXPECT_EQ(debug_check_cover_state(false), 1) << debug_check_failure();
}

TEST(EdgeWeights, AverageRisesOnceDeltaReachesEdgeCount) {
  // Ten disjoint edges, three of them uncovered at every call.
  std::vector<Edge> edges;
  for (int i = 0; i < 10; i++) edges.push_back({2 * i + 1, 2 * i + 2});
  load_and_reset(20, edges);
  LoadedGraph g;
  threshold = 1000;
  // Edges 0 to 2 stay uncovered, so each call adds 3 to the delta. The fourth brings it to 12,
  // past the 10 edges: the mean rises by one and 12 - 10 = 2 is carried over.
  set_cover({8, 10, 12, 14, 16, 18, 20});
  std::vector<int> deltas, averages;
  for (int call = 0; call < 4; call++) {
    update_edge_weight();
    deltas.push_back(delta_total_weight);
    averages.push_back(ave_weight);
  }
  EXPECT_EQ(deltas, (std::vector<int>{3, 6, 9, 2}));
  EXPECT_EQ(averages, (std::vector<int>{1, 1, 1, 2}));
}

TEST(EdgeWeights, NoUncoveredEdgeStillComparesWithThreshold) {
  load_and_reset(3, {{1, 2}, {2, 3}});
  LoadedGraph g;
  threshold = 1;
  set_cover({2});
  edge_weight[0] = 7, edge_weight[1] = 4;  // both covered by vertex 2 only
  // Vertex 2 alone covers both edges, so its score is -(7 + 4).
  dscore[2] = -11;
  delta_total_weight = 1;
  // Nothing is raised and the delta stays 1, but the mean of 1 meets the threshold, so forgetting
  // runs: 7 * 0.3 truncates to 2, 4 * 0.3 to 1, and the mean is 3 / 2 = 1.
  update_edge_weight();
  EXPECT_EQ(delta_total_weight, 1);
  EXPECT_EQ(edge_weight[0], 2);
  EXPECT_EQ(edge_weight[1], 1);
  EXPECT_EQ(ave_weight, 1);
  EXPECT_EQ(debug_check_cover_state(), 1) << debug_check_failure();
}

TEST(EdgeWeights, FirstCallForgetsOnTinyGraphs) {
  load_and_reset(3, {{1, 2}, {2, 3}, {1, 3}});
  LoadedGraph g;
  ASSERT_EQ(threshold, 1);
  set_cover({2});  // edge (1,3) uncovered
  update_edge_weight();
  // Weight 2 then forgotten to 0; the others 1 -> 0; mean 0.
  EXPECT_EQ(ave_weight, 0);
  for (int e = 0; e < 3; e++) EXPECT_EQ(edge_weight[e], 0);
  EXPECT_EQ(debug_check_cover_state(false), 1) << debug_check_failure();
  // delta_total_weight kept its 1 through forgetting, so two more calls
  // bring the mean back to 1, which forgets again at once.
  update_edge_weight();
  EXPECT_EQ(ave_weight, 0);
  EXPECT_EQ(edge_weight[2], 1);
  // Edge 2 rises to 2 and the delta to 3, the edge count, so the delta returns to 0 and the mean
  // reaches 1. Forgetting then truncates 2 * 0.3 to 0.
  update_edge_weight();
  EXPECT_EQ(delta_total_weight, 0);
  EXPECT_EQ(ave_weight, 0);
  EXPECT_EQ(edge_weight[2], 0);
}

TEST(EdgeWeights, ForgettingTruncatesInSinglePrecision) {
  std::vector<Edge> edges;
  for (int i = 0; i < 10; i++) edges.push_back({2 * i + 1, 2 * i + 2});
  load_and_reset(20, edges);
  LoadedGraph g;
  set_cover({6, 8, 10, 12, 14, 16, 18, 20});  // edges 0, 1 uncovered
  for (int e = 0; e < 10; e++) edge_weight[e] = e + 1;
  forget_edge_weights();
  std::vector<int> weights(edge_weight, edge_weight + 10);
  EXPECT_EQ(weights, (std::vector<int>{0, 0, 0, 1, 1, 1, 2, 2, 2, 3}));
  EXPECT_EQ(ave_weight, 12 / 10);
  EXPECT_EQ(debug_check_cover_state(false), 1) << debug_check_failure();
}

TEST(EdgeWeights, ForgettingAnEdgeCoveredTwiceChangesNoScore) {
  load_and_reset(3, {{1, 2}, {2, 3}});
  LoadedGraph g;
  set_cover({1, 2});  // edge 0 covered by both ends
  edge_weight[0] = 10;
  // Vertex 1 has only edge 0, which vertex 2 would still cover without it, so the weight's fall
  // from 10 to 3 must not reach this score.
  int before = dscore[1];
  forget_edge_weights();
  EXPECT_EQ(edge_weight[0], 3);
  EXPECT_EQ(dscore[1], before);
  EXPECT_EQ(debug_check_cover_state(false), 1) << debug_check_failure();
}

TEST(EdgeWeights, MeanStaysExactBeyond32Bits) {
  std::vector<Edge> edges;
  for (int i = 0; i < 4; i++) edges.push_back({2 * i + 1, 2 * i + 2});
  load_and_reset(8, edges);
  LoadedGraph g;
  set_cover({1, 3, 5, 7});
  // Four weights of about 600 million remain after forgetting. Their sum, near 2.4 billion, passes
  // the 32-bit limit of 2147483647, though the mean fits an int.
  for (int e = 0; e < 4; e++) edge_weight[e] = 2000000000;
  forget_edge_weights();
  // 0.3f * 2e9 in single precision.
  int w = static_cast<int>(2000000000.0f * 0.3f);
  EXPECT_EQ(edge_weight[0], w);
  EXPECT_EQ(ave_weight, w);
}

}  // namespace
