#include "cover/greedy.h"

#include <gtest/gtest.h>

#include "cover/cover_state.h"
#include "cover/debug_check.h"
#include "support/test_graph.h"

namespace {

std::vector<int> members() {
  return {remove_cand, remove_cand + remove_cand_size};
}

struct Case {
  const char *name;
  int n;
  std::vector<Edge> edges;
  std::vector<int> cover;
};

class Greedy : public ::testing::TestWithParam<Case> {};

TEST_P(Greedy, Cover) {
  const Case &c = GetParam();
  load_and_reset(c.n, c.edges);
  LoadedGraph g;
  std::string out = report_of(init_sol);
  EXPECT_EQ(out, "c initial solution size = " +
                     std::to_string(c.cover.size()) +
                     "\nc initial solution time = 0\n");
  EXPECT_EQ(members(), c.cover);
  EXPECT_EQ(c_size, int(c.cover.size()));
  EXPECT_EQ(best_c_size, c_size);
  EXPECT_EQ(best_step, 0);
  EXPECT_EQ(uncov_stack_fill_pointer, 0);
  EXPECT_EQ(debug_check_cover_state(), 1) << debug_check_failure();
  for (int v = 1; v <= c.n; v++) {
    EXPECT_EQ(conf_change[v], 1);
    EXPECT_EQ(time_stamp[v], 0);
    EXPECT_EQ(best_v_in_c[v], v_in_c[v]);
  }
  for (int e = 0; e < e_num; e++) EXPECT_EQ(edge_weight[e], 1);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Greedy,
    ::testing::Values(
        Case{"no_edges", 3, {}, {}},
        Case{"star", 5, {{1, 2}, {1, 3}, {1, 4}, {1, 5}}, {1}},
        Case{"star_centre_last", 5, {{5, 2}, {3, 5}, {5, 4}, {1, 5}}, {5}},
        Case{"path", 3, {{1, 2}, {2, 3}}, {2}},
        Case{"triangle", 3, {{1, 2}, {2, 3}, {1, 3}}, {1, 2}},
        Case{"triangle_other_order", 3, {{1, 3}, {2, 3}, {1, 2}}, {1, 3}},
        Case{"parallel_edges", 3, {{1, 2}, {2, 1}, {2, 3}}, {2}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GreedyRandom, AlwaysACoverWithHeapInOrder) {
  for (uint32_t seed = 1; seed <= 40; seed++) {
    int n = 4 + int(seed % 30);
    load_and_reset(n, random_edges(n, 0.05 + 0.02 * seed, seed, 3));
    init_sol();
    EXPECT_EQ(debug_check_cover_state(), 1) << debug_check_failure();
    EXPECT_EQ(debug_check_heap(), 1) << debug_check_failure();
    free_memory();
  }
}

}  // namespace
