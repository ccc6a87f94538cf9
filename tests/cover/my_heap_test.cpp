/*
 * Pins how a binary max-heap of vertices keyed by dscore arranges them, ties included. The heap is
 * global state: my_heap holds the vertices, pos_in_my_heap the slot of each, my_heap_count how
 * many slots are in use. A test calls make() first for zero keys and an empty heap, then fills it
 * by inserts or by place(), and TearDown() frees the graph. The small tests compare exact slots or
 * removal order; the random one checks order and maximum after each round.
 */
#include "cover/my_heap.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "cover/debug_check.h"
#include "support/test_graph.h"

namespace {

// A heap over n isolated vertices whose keys the test sets directly.
class Heap : public ::testing::Test {
 protected:
  void SetUp() override {}
  void make(int n) {
    ASSERT_EQ(build_instance_from_edges(n, 0, nullptr), 1);
    for (int v = 0; v <= n; v++) dscore[v] = 0;
    my_heap_count = 0;
  }
  void TearDown() override { free_memory(); }
  std::vector<int> slots() { return {my_heap, my_heap + my_heap_count}; }
  // Writes slots and positions together and sifts nothing, so the heap starts in exactly the order
  // given, whatever the keys say.
  void place(const std::vector<int> &order) {
    my_heap_count = int(order.size());
    for (int p = 0; p < my_heap_count; p++) {
      my_heap[p] = order[p];
      pos_in_my_heap[order[p]] = p;
    }
  }
};

TEST_F(Heap, EqualKeysDoNotRiseOnInsert) {
  make(4);
  for (int v = 1; v <= 4; v++) my_heap_insert(v);
  EXPECT_EQ(slots(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(Heap, EqualKeysSinkOnShiftdown) {
  make(3);
  dscore[1] = 5, dscore[2] = 5, dscore[3] = 3;
  place({1, 2, 3});
  my_heap_shiftdown(0);
  EXPECT_EQ(slots(), (std::vector<int>{2, 1, 3}));
}

TEST_F(Heap, TopGoesDownTheLeftmostPath) {
  make(7);
  place({1, 2, 3, 4, 5, 6, 7});
  my_heap_shiftdown(0);
  EXPECT_EQ(slots(), (std::vector<int>{2, 4, 3, 1, 5, 6, 7}));
}

TEST_F(Heap, EqualKeysLeaveTheTopInThisOrder) {
  make(6);
  for (int v = 1; v <= 6; v++) my_heap_insert(v);
  std::vector<int> out;
  while (my_heap_count > 0) out.push_back(my_heap_remove(0));
  // After 1 leaves, 6 fills the top and sinks below 2 and 4, giving {2, 4, 3, 6, 5}; each later
  // removal refills the top from the last slot likewise.
  EXPECT_EQ(out, (std::vector<int>{1, 2, 4, 6, 5, 3}));
}

TEST_F(Heap, RemovingTheLastSlotMovesNothing) {
  make(5);
  dscore[1] = 9, dscore[2] = 4, dscore[3] = 7, dscore[4] = 1, dscore[5] = 2;
  for (int v = 1; v <= 5; v++) my_heap_insert(v);
  std::vector<int> before = slots();
  EXPECT_EQ(my_heap_remove(4), before[4]);
  before.pop_back();
  EXPECT_EQ(slots(), before);
}

TEST_F(Heap, ReplacementRisesAndIsCheckedBelow) {
  make(7);
  // Slot 4's replacement (vertex 7, key 8) outranks its new parent.
  int keys[] = {0, 10, 3, 9, 2, 1, 8, 8};
  for (int v = 1; v <= 7; v++) dscore[v] = keys[v];
  place({1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(my_heap_remove(4), 5);
  EXPECT_EQ(slots(), (std::vector<int>{1, 7, 3, 4, 2, 6}));
  EXPECT_EQ(debug_check_heap(), 1) << debug_check_failure();
}

TEST_F(Heap, RandomOperationsKeepOrderAndMaximum) {
  const int n = 64;
  make(n);
  std::mt19937 rng(42);
  std::vector<char> inside(n + 1, 0);
  for (int round = 0; round < 20000; round++) {
    int v = int(rng() % n) + 1;
    if (!inside[v]) {
      // Nine possible keys, -4 to 4, for 64 vertices make ties frequent.
      dscore[v] = int(rng() % 9) - 4;
      my_heap_insert(v);
      inside[v] = 1;
    } else if (rng() % 3 == 0) {
      my_heap_remove(pos_in_my_heap[v]);
      // The key changes only while the vertex is out, since a stored vertex's slot depends on its
      // key.
      dscore[v] = int(rng() % 9) - 4;
      my_heap_insert(v);
    } else {
      EXPECT_EQ(my_heap_remove(pos_in_my_heap[v]), v);
      inside[v] = 0;
    }
    ASSERT_EQ(debug_check_heap(), 1) << debug_check_failure();
    int best = INT32_MIN;
    for (int u = 1; u <= n; u++)
      if (inside[u]) best = std::max(best, dscore[u]);
    if (my_heap_count > 0) {
      ASSERT_EQ(dscore[my_heap[0]], best);
    }
  }
}

}  // namespace
