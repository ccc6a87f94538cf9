#include "cover/cover_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "cover/debug_check.h"
#include "cover/greedy.h"
#include "cover/removal_choice.h"
#include "support/test_graph.h"

namespace {

// The empty cover with unit weights, everything uncovered, as init_sol
// starts from, without building the greedy cover.
void empty_cover() {
  for (int v = 1; v <= v_num; v++) {
    v_in_c[v] = 0, dscore[v] = 0, conf_change[v] = 1, time_stamp[v] = 0;
  }
  for (int e = 0; e < e_num; e++) {
    edge_weight[e] = 1;
    dscore[edge[e].end1]++;
    dscore[edge[e].end2]++;
    uncov_stack[e] = index_in_uncov_stack[e] = e;
  }
  uncov_stack_fill_pointer = e_num;
  c_size = 0;
  reset_remove_cand();
}

std::set<int> uncovered_set() {
  return {uncov_stack, uncov_stack + uncov_stack_fill_pointer};
}

TEST(CoverState, TriangleScores) {
  load_and_reset(3, {{1, 2}, {2, 3}, {1, 3}});
  LoadedGraph g;
  empty_cover();
  for (int v = 1; v <= 3; v++) EXPECT_EQ(dscore[v], 2);
  add(1);
  EXPECT_EQ(dscore[1], -2);
  EXPECT_EQ(dscore[2], 1);
  EXPECT_EQ(dscore[3], 1);
  EXPECT_EQ(uncovered_set(), std::set<int>{1});
}

TEST(CoverState, RemoveAppendsInIncidenceOrder) {
  // Parallel edges 0 and 2 between 1 and 2: each counts, each is appended.
  load_and_reset(3, {{1, 2}, {1, 3}, {2, 1}});
  LoadedGraph g;
  empty_cover();
  add(1);
  EXPECT_EQ(uncov_stack_fill_pointer, 0);
  remove(1);
  EXPECT_EQ(std::vector<int>(uncov_stack, uncov_stack + 3),
            (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(dscore[2], 2);
  EXPECT_EQ(conf_change[1], 0);
}

TEST(CoverState, AddThenRemoveRestores) {
  std::vector<Edge> edges = random_edges(12, 0.4, 3, 4);
  load_and_reset(12, edges);
  LoadedGraph g;
  empty_cover();
  add(5);
  add(7);
  std::vector<int> scores(dscore, dscore + 13);
  std::set<int> uncovered = uncovered_set();
  add(3);
  remove(3);
  EXPECT_EQ(std::vector<int>(dscore, dscore + 13), scores);
  EXPECT_EQ(uncovered_set(), uncovered);
  EXPECT_EQ(conf_change[3], 0);
}

TEST(CoverState, IsolatedVertexOnlyChangesSides) {
  load_and_reset(3, {{1, 2}});
  LoadedGraph g;
  empty_cover();
  add(3);
  EXPECT_EQ(v_in_c[3], 1);
  EXPECT_EQ(dscore[3], 0);
  EXPECT_EQ(uncov_stack_fill_pointer, 1);
}

// A random cover under random weights, listed as the search lists it
// before its first step, every stamp back to 0.
void random_listed_cover(std::mt19937 &rng) {
  store_member_scores();
  for (int v = 1; v <= v_num; v++) {
    if (v_in_c[v]) remove(v);
    time_stamp[v] = 0;
  }
  for (int v = 1; v <= v_num; v++)
    if (rng() % 2) add(v);
  c_size = 0;
  for (int v = 1; v <= v_num; v++) c_size += v_in_c[v];
  reset_remove_cand();
  sync_member_scores();
}

// The search's own moves in random order on random graphs (parallel edges
// too) under random weights: mostly exchanges, the removed vertex taken by
// the removal choice with its list of the members near the top, or at
// random, its slot given to a random outside vertex (the removed one too),
// both stamped with a new step; now and then a shrink through the plain
// move with the list rebuilt, as the search's shrink step does. The full
// checkers after every move; the member list is never rebuilt between
// exchanges.
TEST(CoverState, RandomMovesKeepEveryInvariant) {
  const int list_from = near_top_from_vertices;
  near_top_from_vertices = 0;
  for (uint32_t seed = 1; seed <= 30; seed++) {
    // Small graphs, and graphs with more members than the list of those
    // near the top keeps, so that members rise to its floor.
    bool large = seed > 20;
    int n = large ? 150 + 20 * int(seed % 10) : 5 + int(seed % 20);
    std::vector<Edge> edges =
        random_edges(n, large ? 0.03 : 0.1 + 0.03 * seed, seed, 5);
    load_and_reset(n, edges);
    std::mt19937 rng(seed);
    empty_cover();
    for (int e = 0; e < e_num; e++) {
      int w = int(rng() % 5);
      dscore[edge[e].end1] += w - 1;
      dscore[edge[e].end2] += w - 1;
      edge_weight[e] = w;
    }
    sync_member_scores();
    random_listed_cover(rng);
    int exchanges = 0, shrinks = 0;
    for (int move = 0; move < 600; move++) {
      int kind = int(rng() % 20);
      if (remove_cand_size == 0 || remove_cand_size == n) {
        random_listed_cover(rng);
      } else if (kind > 0) {
        step++;
        if (kind < 12) choose_removal();
        int u = kind < 12 ? best_cov_v : remove_cand[rng() % remove_cand_size];
        int slot = remove_listed(u);
        int v;
        do v = int(rng() % n) + 1;
        while (v_in_c[v]);
        add_listed(v, slot);
        time_stamp[u] = time_stamp[v] = step;
        tabu_remove = v;
        exchanges++;
      } else {
        store_member_scores();
        remove(remove_cand[rng() % remove_cand_size]);
        c_size--;
        reset_remove_cand();
        shrinks++;
      }
      ASSERT_EQ(debug_check_search_state(), 1)
          << "seed " << seed << " move " << move << ": "
          << debug_check_failure();
    }
    EXPECT_GT(exchanges, 400);
    EXPECT_GT(shrinks, 5);
    store_member_scores();
    EXPECT_EQ(debug_check_cover_state(), 1) << debug_check_failure();
    free_memory();
  }
  near_top_from_vertices = list_from;
}

TEST(CoverState, ResetRemoveCandOnEmptyCover) {
  load_and_reset(4, {{1, 2}});
  LoadedGraph g;
  empty_cover();
  EXPECT_EQ(remove_cand_size, 0);
  for (int v = 1; v <= 4; v++) EXPECT_EQ(index_in_remove_cand[v], 0);
}

// Members in slot order with their scores and time stamps.
struct Member {
  int v, score;
  int64_t stamp;
};
struct Choice {
  const char *name;
  std::vector<Member> members;
  int tabu, chosen;
};

class RemovalChoice : public ::testing::TestWithParam<Choice> {};

TEST_P(RemovalChoice, Rule) {
  const Choice &c = GetParam();
  load_and_reset(8, {});
  LoadedGraph g;
  remove_cand_size = int(c.members.size());
  for (int i = 0; i < remove_cand_size; i++) {
    const Member &m = c.members[i];
    remove_cand[i] = m.v;
    dscore[m.v] = m.score;
    time_stamp[m.v] = m.stamp;
  }
  tabu_remove = c.tabu;
  update_best_cov_v();
  EXPECT_EQ(best_cov_v, c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RemovalChoice,
    ::testing::Values(
        Choice{"largest_score", {{1, -5, 0}, {2, -1, 0}, {3, -3, 0}}, 0, 2},
        Choice{"older_on_tie", {{1, -2, 9}, {2, -2, 4}, {3, -2, 6}}, 0, 2},
        Choice{"earlier_slot_on_full_tie", {{4, -2, 3}, {2, -2, 3}}, 0, 4},
        Choice{"lone_tabu_member", {{3, -1, 0}}, 3, 3},
        Choice{"tabu_in_slot_0_unbeaten", {{5, -1, 0}, {2, -4, 0}}, 5, 5},
        Choice{"tabu_passed_over", {{1, -4, 0}, {2, 0, 0}, {3, -2, 0}}, 2, 3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CoverState, RecordCopiesTheCover) {
  load_and_reset(4, {{1, 2}, {3, 4}});
  LoadedGraph g;
  empty_cover();
  add(1);
  add(4);
  c_size = 2;
  step = 17;
  update_best_sol();
  EXPECT_EQ(best_c_size, 2);
  EXPECT_EQ(best_step, 17);
  EXPECT_EQ(std::vector<int>(best_v_in_c + 1, best_v_in_c + 5),
            (std::vector<int>{1, 0, 0, 1}));
  EXPECT_GE(best_comp_time, 0.0);
  EXPECT_EQ(best_comp_time, std::round(best_comp_time * 100) / 100);
}

}  // namespace
