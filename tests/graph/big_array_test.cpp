// The prefault thread beside the reader: the reader holds back its scan
// helper while running() says the thread runs, so it must end, by itself
// or when stopped, and leave the arrays as the writers expect them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "graph/big_array.h"
#include "graph/side_by_side.h"

namespace {

bool ends_within_seconds(const Prefault &prefault, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (prefault.running()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(Prefault, EndsByItselfOrWhenStoppedAndLeavesTheArraysZeroAndWritable) {
  const int64_t ints = int64_t(24) << 20;  // 96 MB, past min_bytes
  for (bool stop_at_once : {false, true}) {
    SCOPED_TRACE(stop_at_once ? "stopped at once" : "left to end");
    const int64_t counts[3] = {ints, ints / 3, ints / 2};
    int *arrays[3];
    void *ranges[3];
    size_t lengths[3];
    for (int k = 0; k < 3; k++) {
      arrays[k] = allocate_big<int>(counts[k]);
      ASSERT_NE(arrays[k], nullptr);
      ranges[k] = arrays[k];
      lengths[k] = sizeof(int) * size_t(counts[k]);
    }
    // The writer's stores meet the thread's faults in the first array.
    arrays[0][ints - 1] = 7;
    {
      Prefault prefault;
      prefault.start(ranges, lengths, 3);
      if (usable_cores() < 2) {
        EXPECT_FALSE(prefault.running());
      }
      arrays[0][1] = 5;
      if (stop_at_once) {
        prefault.finish();
      } else {
        EXPECT_TRUE(ends_within_seconds(prefault, 60));
      }
      EXPECT_FALSE(prefault.running());
    }
    EXPECT_EQ(arrays[0][1], 5);
    EXPECT_EQ(arrays[0][ints - 1], 7);
    for (int k = 0; k < 3; k++) {
      const int64_t count = counts[k];
      int64_t nonzero = 0;
      for (int64_t i = 0; i < count; i++) nonzero += arrays[k][i] != 0;
      EXPECT_EQ(nonzero, k == 0 ? 2 : 0) << "array " << k;
      arrays[k][count - 1] = 1;  // every page writable
      release_big(arrays[k], count);
    }
  }
}

TEST(Prefault, ShortEdgeListIsLeftToTheReader) {
  const int64_t ints = int64_t(1) << 20;  // 4 MB
  int *array = allocate_big<int>(ints);
  ASSERT_NE(array, nullptr);
  void *ranges[1] = {array};
  size_t lengths[1] = {sizeof(int) * size_t(ints)};
  Prefault prefault;
  prefault.start(ranges, lengths, 1);
  EXPECT_FALSE(prefault.running());
  release_big(array, ints);
}

}  // namespace
