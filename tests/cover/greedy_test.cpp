#include "cover/greedy.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <new>
#include <random>

#include "cover/cover_state.h"
#include "cover/debug_check.h"
#include "cover/my_heap.h"
#include "support/test_graph.h"

// The nothrow array allocations of this test program, with one size that
// can be refused: how the construction's fallbacks for memory it cannot
// have are reached without a hook in the engine.
static size_t refused_array_bytes = 0;
static int arrays_refused = 0;

void *operator new[](size_t bytes, const std::nothrow_t &) noexcept {
  if (refused_array_bytes != 0 && bytes == refused_array_bytes) {
    arrays_refused++;
    return nullptr;
  }
  try {
    return ::operator new[](bytes);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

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

// From 2^20 edges the weights are set after the report, in shares on
// threads: every one of them must be 1 when the search starts.
TEST(GreedyLarge, EveryWeightIsSetWhenTheSharesRunOnThreads) {
  const int n = 70000;
  load_and_reset(n, random_sparse_edges(n, 1100000, 9));
  LoadedGraph g;
  report_of(init_sol);
  int64_t unset = 0;
  for (int e = 0; e < e_num; e++) unset += edge_weight[e] != 1;
  EXPECT_EQ(unset, 0);
  EXPECT_EQ(debug_check_cover_state(), 1) << debug_check_failure();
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

bool every_edge_covered(const int *in_cover) {
  for (int e = 0; e < e_num; e++)
    if (in_cover[edge[e].end1] != 1 && in_cover[edge[e].end2] != 1)
      return false;
  return true;
}

TEST(GreedyRandom, AlwaysACoverWithHeapInOrder) {
  for (uint32_t seed = 1; seed <= 40; seed++) {
    int n = 4 + int(seed % 30);
    load_and_reset(n, random_edges(n, 0.05 + 0.02 * seed, seed, 3));
    init_sol();
    EXPECT_EQ(uncov_stack_fill_pointer, 0) << "seed " << seed;
    EXPECT_TRUE(every_edge_covered(v_in_c)) << "seed " << seed;
    EXPECT_TRUE(every_edge_covered(best_v_in_c)) << "seed " << seed;
    EXPECT_EQ(debug_check_cover_state(), 1) << debug_check_failure();
    EXPECT_EQ(debug_check_heap(), 1) << debug_check_failure();
    free_memory();
  }
}

// The construction on the keyed heap, in both slot layouts, with the
// members' scores raised as it goes and counted after it, against
// add_init() on the plain one: the same cover, scores and heap slot for
// slot, on graphs with ties, parallel edges and isolated vertices, on a
// BHOSLIB instance, and on hubs whose degree just fits beside the vertex
// numbers in a packed slot, and one bit past it; and the same record of
// the cover.
struct Built {
  std::vector<int> in_c, score, heap, pos, best;
  int size, best_size;
};

enum class Heap { plain, keyed, keyed_wide };

Built build_greedy(Heap heap) {
  greedy_plain_heap = heap == Heap::plain;
  keyed_heap_wide_only = heap == Heap::keyed_wide;
  // Else a record left out would pass for the one before.
  std::fill(best_v_in_c + 1, best_v_in_c + v_num + 1, -1);
  init_sol();
  greedy_plain_heap = false;
  keyed_heap_wide_only = false;
  Built b{{v_in_c, v_in_c + v_num + 1},
          {dscore + 1, dscore + v_num + 1},
          {my_heap, my_heap + my_heap_count},
          {},
          {best_v_in_c + 1, best_v_in_c + v_num + 1},
          c_size,
          best_c_size};
  for (int v : b.heap) b.pos.push_back(pos_in_my_heap[v]);
  return b;
}

void expect_same_greedy(const std::string &name) {
  Built plain = build_greedy(Heap::plain);
  const int counted_from = greedy_scores_counted_from;
  for (int scores_from : {INT32_MAX, 0}) {
    for (Heap heap : {Heap::keyed, Heap::keyed_wide}) {
      greedy_scores_counted_from = scores_from;
      Built keyed = build_greedy(heap);
      greedy_scores_counted_from = counted_from;
      std::string what = name + (heap == Heap::keyed ? "" : ", wide slots") +
                         (scores_from == 0 ? ", scores counted after" : "");
      EXPECT_EQ(keyed.size, plain.size) << what;
      EXPECT_EQ(keyed.in_c, plain.in_c) << what;
      // The keyed construction records its members after the report.
      EXPECT_EQ(keyed.best_size, plain.size) << what;
      EXPECT_EQ(keyed.best, std::vector<int>(plain.in_c.begin() + 1,
                                             plain.in_c.end()))
          << what;
      EXPECT_EQ(keyed.score, plain.score) << what;
      EXPECT_EQ(keyed.heap, plain.heap) << what;
      EXPECT_EQ(keyed.pos, plain.pos) << what;
      EXPECT_EQ(uncov_stack_fill_pointer, 0) << what;
    }
  }
}

TEST(GreedyRandom, KeyedHeapMakesThePlainHeapsMoves) {
  for (uint32_t seed = 1; seed <= 60; seed++) {
    int n = 5 + int(seed * 7 % 200);
    load_and_reset(n, random_edges(n, 0.02 + 0.004 * (seed % 40), seed,
                                   int(seed % 4) * 3));
    expect_same_greedy("seed " + std::to_string(seed));
    free_memory();
  }
  ASSERT_EQ(build_instance(VCOVER_FIXTURES "/frb40-19-1.mis"), 1);
  {
    LoadedGraph g;
    expect_same_greedy("frb40-19-1");
  }
  // Vertex 1 joined to every other vertex, and a few edges among the
  // others: 65,535 vertices take 16 bits, which leave 16 for the hub's
  // score of 65,534; 65,536 vertices take 17.
  for (int n : {65535, 65536}) {
    std::vector<Edge> edges;
    for (int v = 2; v <= n; v++) edges.push_back({1, v});
    for (int v = 2; v + 7 <= n; v += 5) edges.push_back({v, v + 7});
    load_and_reset(n, edges);
    expect_same_greedy("hub of " + std::to_string(n - 1));
    free_memory();
  }
}

// From 2^20 edges the members' scores are counted on up to four threads,
// each over a range of vertices, against a bitmap of the members or, when
// its memory cannot be had, against v_in_c: each way, and on one core, the
// plain heap's scores. Hubs put long lists at the ranges' edges.
TEST(GreedyRandom, ScoresCountedOnThreadsMatchThePlainHeap) {
  const int n = 100000;
  std::mt19937 rng(31);
  std::vector<Edge> edges;
  for (int hub : {1, n / 4, n / 2 + 1, n})
    for (int k = 0; k < 3000; k++) {
      int other = int(rng() % n) + 1;
      if (other != hub) edges.push_back({hub, other});
    }
  while (edges.size() < (size_t(1) << 20) + 4000) {
    int a = int(rng() % n) + 1, b = int(rng() % n) + 1;
    if (a != b) edges.push_back({a, b});
  }
  load_and_reset(n, edges);
  LoadedGraph g;
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; c++) {
    if (!CPU_ISSET(c, &all)) continue;
    CPU_SET(c, &one);
    break;
  }
  const size_t bitmap_bytes = sizeof(uint64_t) * (size_t(n) / 64 + 1);
  for (bool bitmap : {true, false})
    for (cpu_set_t *cores : {&all, &one}) {
      ASSERT_EQ(sched_setaffinity(0, sizeof *cores, cores), 0);
      refused_array_bytes = bitmap ? 0 : bitmap_bytes;
      arrays_refused = 0;
      expect_same_greedy(std::string(bitmap ? "bitmap" : "no bitmap") +
                         (cores == &one ? ", one core" : ""));
      refused_array_bytes = 0;
      EXPECT_EQ(arrays_refused > 0, !bitmap);
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace
