#include "graph/side_by_side.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>

// A share that fails must reach the caller after every share has run: an
// exception left in its thread ends the process (an allocation that failed
// in the reducer's threads aborted vcsolve under a memory limit).
TEST(SideBySide, EveryShareRunsAndAFailureReachesTheCaller) {
  std::atomic<int> ran{0};
  EXPECT_THROW(side_by_side(6,
                            [&](unsigned share) {
                              ran++;
                              if (share == 3) throw std::bad_alloc();
                            }),
               std::bad_alloc);
  EXPECT_EQ(ran, 6);
  int sum = 0;
  std::atomic<int> total{0};
  side_by_side(1, [&](unsigned share) { sum += int(share) + 1; });
  side_by_side(4, [&](unsigned share) { total += int(share); });
  EXPECT_EQ(sum, 1);
  EXPECT_EQ(total, 6);
}
