#include "search/local_search.h"

#include <gtest/gtest.h>

#include <random>

#include "cover/cover_state.h"
#include "cover/removal_choice.h"
#include "cover/debug_check.h"
#include "cover/greedy.h"
#include "cover/report_stream.h"
#include "driver/run.h"
#include "support/test_graph.h"

namespace {

// The driver's start of a run with the report dropped, on a graph loaded
// by build_instance(); hook as RunSettings::before_greedy.
void start_seeded(int seed, void (*hook)() = nullptr) {
  reset_search_state();
  report_stream = nullptr;
  RunSettings settings;
  settings.seed = seed;
  settings.before_greedy = hook;
  start_run(settings);
}

struct AddCase {
  const char *name;
  int conf_a, conf_b, score_a, score_b;
  int64_t stamp_a, stamp_b;
  int chosen;  // 1 for end1, 2 for end2
};

class AddChoice : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddChoice, Rule) {
  const AddCase &c = GetParam();
  load_and_reset(2, {{1, 2}});
  LoadedGraph g;
  conf_change[1] = c.conf_a, conf_change[2] = c.conf_b;
  dscore[1] = c.score_a, dscore[2] = c.score_b;
  time_stamp[1] = c.stamp_a, time_stamp[2] = c.stamp_b;
  EXPECT_EQ(choose_add_vertex(0), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AddChoice,
    ::testing::Values(
        AddCase{"end1_just_left", 0, 1, 9, 1, 0, 5, 2},
        AddCase{"end1_just_left_beats_all", 0, 0, 9, 1, 0, 5, 2},
        AddCase{"end2_just_left", 1, 0, 1, 9, 5, 0, 1},
        AddCase{"larger_score", 1, 1, 4, 3, 9, 0, 1},
        AddCase{"larger_score_end2", 1, 1, 3, 4, 0, 9, 2},
        AddCase{"older_on_tie", 1, 1, 3, 3, 2, 7, 1},
        AddCase{"younger_on_tie", 1, 1, 3, 3, 7, 2, 2},
        AddCase{"full_tie_takes_end2", 1, 1, 3, 3, 4, 4, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Shrink, DropsLowestNumberedBestMemberAndRebuildsList) {
  // Star centre 1 with leaves 2..4, plus isolated members 5 and 6.
  load_and_reset(6, {{1, 2}, {1, 3}, {1, 4}});
  LoadedGraph g;
  init_sol();
  add(6);
  add(5);
  c_size = 3;
  time_stamp[5] = 7;
  reset_remove_cand();
  update_target_size();
  EXPECT_EQ(c_size, 2);
  EXPECT_EQ(v_in_c[5], 0);  // score 0, lowest number among 5 and 6
  EXPECT_EQ(time_stamp[5], 7);
  EXPECT_EQ(std::vector<int>(remove_cand, remove_cand + remove_cand_size),
            (std::vector<int>{1, 6}));
  EXPECT_EQ(uncov_stack_fill_pointer, 0);
  EXPECT_EQ(debug_check_cover_state(), 1) << debug_check_failure();
}

TEST(Shrink, ScoreZeroMemberAloneOnWeightlessEdgesUncoversThem) {
  load_and_reset(3, {{1, 2}, {2, 3}});
  LoadedGraph g;
  init_sol();  // C = {2}
  edge_weight[0] = edge_weight[1] = 0;
  dscore[1] = dscore[2] = dscore[3] = 0;
  update_target_size();
  EXPECT_EQ(c_size, 0);
  EXPECT_EQ(uncov_stack_fill_pointer, 2);
  EXPECT_EQ(debug_check_cover_state(), 1) << debug_check_failure();
}

// Runs the full checker at every step by polling at every step; a poll
// only reads the clock, so the search's course is unchanged.
int64_t checked_steps;
std::string check_failure;
void check_at_poll(int64_t) {
  checked_steps++;
  if (check_failure.empty() && !debug_check_cover_state())
    check_failure = "step " + std::to_string(step) + ": " +
                    debug_check_failure();
}
void check_at_record() {
  if (check_failure.empty() && !debug_check_cover_state(false))
    check_failure = "record at step " + std::to_string(step) + ": " +
                    debug_check_failure();
}

int64_t stop_after;
void stop_at_step(int64_t) {
  if (step >= stop_after) search_stop_requested = 1;
}

bool covers(const std::vector<Edge> &edges) {
  for (const Edge &e : edges)
    if (best_v_in_c[e.end1] != 1 && best_v_in_c[e.end2] != 1) return false;
  return true;
}

int members_of_best() {
  int count = 0;
  for (int v = 1; v <= v_num; v++) count += best_v_in_c[v] == 1;
  return count;
}

TEST(Search, StateStaysExactAfterEveryStep) {
  for (uint32_t seed = 1; seed <= 24; seed++) {
    int n = 8 + int(seed % 17);
    std::vector<Edge> edges = random_edges(n, 0.15 + 0.02 * seed, seed, 4);
    load_and_reset(n, edges, int(seed));
    init_sol();
    // A low threshold so that forgetting happens in these short runs.
    threshold = 2 + int(seed % 3);
    try_step = 1;
    cutoff_time = 1000;
    optimal_size = 0;
    stop_after = 3000;
    checked_steps = 0;
    check_failure.clear();
    search_on_poll = [](int64_t t) {
      check_at_poll(t);
      stop_at_step(t);
    };
    search_on_record = check_at_record;
    cover_LS();
    EXPECT_EQ(check_failure, "") << "seed " << seed;
    EXPECT_GT(checked_steps, 0);
    EXPECT_TRUE(covers(edges));
    EXPECT_EQ(members_of_best(), best_c_size);
    free_memory();
  }
  reset_search_state();
}

TEST(Search, ReachesTheOptimumOfSmallGraphs) {
  for (uint32_t seed = 1; seed <= 60; seed++) {
    int n = 6 + int(seed % 17);
    std::vector<Edge> edges = random_edges(n, 0.1 + 0.01 * seed, seed, 2);
    int optimum = exact_cover_size(n, edges);
    load_and_reset(n, edges, int(seed));
    init_sol();
    optimal_size = optimum;
    cutoff_time = 60;
    if (c_size > optimal_size) cover_LS();
    EXPECT_EQ(best_c_size, optimum) << "seed " << seed;
    EXPECT_EQ(members_of_best(), best_c_size);
    EXPECT_TRUE(covers(edges));
    free_memory();
  }
}

TEST(Search, TargetBelowOneStopsAtTheSmallestCover) {
  // A star: one vertex covers it, and no smaller cover exists.
  load_and_reset(5, {{1, 2}, {1, 3}, {1, 4}, {1, 5}});
  LoadedGraph g;
  init_sol();
  optimal_size = -3;
  cutoff_time = 60;
  cover_LS();
  EXPECT_EQ(best_c_size, 1);
  EXPECT_EQ(best_step, 1);
}

TEST(Search, NegativeTargetOnEdgelessGraphEnds) {
  load_and_reset(4, {});
  LoadedGraph g;
  init_sol();
  optimal_size = -1;
  cutoff_time = 60;
  cover_LS();
  EXPECT_EQ(best_c_size, 0);
}

TEST(Search, ZeroTimeEndsAfter99Exchanges) {
  // A 5-cycle needs 3; with target 1 the search can never stop on its own.
  load_and_reset(5, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 1}});
  LoadedGraph g;
  init_sol();
  optimal_size = 1;
  cutoff_time = 0;
  cover_LS();
  EXPECT_EQ(step, 100);
  EXPECT_EQ(best_c_size, 3);
}

// A long search on a 760-vertex BHOSLIB instance, through several rounds
// of forgetting, pinned move for move by its end state.
TEST(Search, LongSearchThroughForgettingIsPinned) {
  ASSERT_EQ(build_instance(VCOVER_FIXTURES "/frb40-19-1.mis"), 1);
  LoadedGraph g;
  start_seeded(7);
  optimal_size = 0;
  cutoff_time = 100000;
  stop_after = 6000000;
  static int forgettings, last_average;
  forgettings = 0;
  last_average = ave_weight;
  search_on_poll = [](int64_t t) {
    if (ave_weight < last_average) forgettings++;
    last_average = ave_weight;
    stop_at_step(t);
  };
  cover_LS();
  int64_t weight_sum = 0;
  for (int e = 0; e < e_num; e++) weight_sum += edge_weight[e];
  EXPECT_EQ(step, stop_after);
  EXPECT_EQ(forgettings, 4);
  EXPECT_EQ(best_c_size, 720);
  EXPECT_EQ(best_step, 343165);
  EXPECT_EQ(ave_weight, 323);
  EXPECT_EQ(delta_total_weight, 19564);
  EXPECT_EQ(weight_sum, 13396101);
  reset_search_state();
}


// End states of searches pinned from the first implementation, on graphs
// unlike frb40: a sparse graph with isolated vertices and parallel edges,
// where covers are recorded in long runs without exchanges between them,
// and a small dense one through many rounds of forgetting, over several
// seeds. Any change of a figure is a change of the moves.
struct PinnedRun {
  const char *name;
  int seed;
  int64_t steps;
  int best_size;
  int64_t best_step;
  int ave_weight;
  int64_t weight_sum;
};

class PinnedSearch : public ::testing::TestWithParam<PinnedRun> {};

void load_pinned_graph(const char *name) {
  if (std::string(name).rfind("sparse", 0) == 0) {
    // 3000 vertices, about 4500 edges, a third of the vertices isolated.
    std::mt19937 rng(42);
    std::vector<Edge> edges;
    for (int i = 0; i < 4500; i++) {
      int a = int(rng() % 2000) + 1, b = int(rng() % 2000) + 1;
      if (a != b) edges.push_back({a, b});
    }
    for (int i = 0; i < 40; i++) edges.push_back(edges[rng() % edges.size()]);
    load_and_reset(3000, edges);
  } else {
    load_and_reset(200, random_edges(200, 0.25, 9, 10));
  }
}

// With and without the removal choice's list of members near the top,
// which graphs this small do not use by default.
TEST_P(PinnedSearch, EndStateIsPinned) {
  const PinnedRun &p = GetParam();
  const int list_from = near_top_from_vertices;
  for (int from : {list_from, 0}) {
    SCOPED_TRACE(from == 0 ? "with the list" : "default");
    near_top_from_vertices = from;
    load_pinned_graph(p.name);
    LoadedGraph g;
    RunSettings settings;
    settings.seed = p.seed;
    start_run(settings);
    optimal_size = 0;
    cutoff_time = 100000;
    stop_after = p.steps;
    search_on_poll = stop_at_step;
    cover_LS();
    int64_t weight_sum = 0;
    for (int e = 0; e < e_num; e++) weight_sum += edge_weight[e];
    EXPECT_EQ(step, p.steps);
    EXPECT_EQ(best_c_size, p.best_size);
    EXPECT_EQ(best_step, p.best_step);
    EXPECT_EQ(ave_weight, p.ave_weight);
    EXPECT_EQ(weight_sum, p.weight_sum);
    EXPECT_EQ(debug_check_cover_state(), 1) << debug_check_failure();
    reset_search_state();
  }
  near_top_from_vertices = list_from;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PinnedSearch,
    ::testing::Values(PinnedRun{"sparse_1", 1, 300000, 1088, 53606, 735, 3336843},
                      PinnedRun{"sparse_2", 2, 300000, 1087, 159682, 762, 3458325},
                      PinnedRun{"sparse_3", 3, 300000, 1088, 83163, 618, 2806104},
                      PinnedRun{"dense_1", 1, 400000, 179, 8970, 89, 451740},
                      PinnedRun{"dense_2", 2, 400000, 179, 8032, 89, 452772},
                      PinnedRun{"dense_3", 3, 400000, 179, 16980, 83, 420714},
                      PinnedRun{"dense_4", 4, 400000, 179, 7041, 91, 460889}),
    [](const auto &info) { return std::string(info.param.name); });

// The search's removal choice, from its list of members near the top or by
// a full scan, vectorised or portable, against the rule of
// update_best_cov_v() before every step: on a sparse graph, a dense one
// with many full ties among never-moved members, and a BHOSLIB instance of
// a dozen blocks.
std::string choice_failure;
void compare_choices(int64_t t) {
  update_best_cov_v();
  int expected = best_cov_v;
  struct Way {
    const char *name;
    bool full, portable;
  };
  for (Way way : {Way{"list", false, false}, Way{"vectorised", true, false},
                  Way{"portable", true, true}}) {
    removal_full_scan = way.full;
    removal_scan_portable = way.portable;
    choose_removal();
    if (choice_failure.empty() && best_cov_v != expected)
      choice_failure = "step " + std::to_string(step) + ", " + way.name +
                       ": chose " + std::to_string(best_cov_v) +
                       ", the rule " + std::to_string(expected);
  }
  removal_full_scan = removal_scan_portable = false;
  stop_at_step(t);
}

TEST(Search, RemovalChoiceFollowsTheRuleAtEveryStep) {
  for (const char *name : {"sparse", "dense", "frb40"}) {
    if (std::string(name) == "frb40")
      ASSERT_EQ(build_instance(VCOVER_FIXTURES "/frb40-19-1.mis"), 1);
    else
      load_pinned_graph(name);
    LoadedGraph g;
    // A threshold low enough that forgetting happens within the run.
    start_seeded(3, [] { threshold = 50; });
    optimal_size = 0;
    cutoff_time = 100000;
    try_step = 1;
    stop_after = 20000;
    choice_failure.clear();
    search_on_poll = compare_choices;
    const int list_from = near_top_from_vertices;
    near_top_from_vertices = 0;
    cover_LS();
    near_top_from_vertices = list_from;
    EXPECT_EQ(step, stop_after) << name;
    EXPECT_EQ(choice_failure, "") << name;
    reset_search_state();
  }
}

}  // namespace
