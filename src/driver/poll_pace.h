// The search's polls spaced by the clock rather than by a fixed count of
// steps: a poll refreshes every member's score, O(n), so one every hundred
// steps takes most of the search's time on a graph of millions of
// vertices, while on a small graph a stop should still take effect soon.
#pragma once

#include <algorithm>
#include <cstdint>

#include "cover/cover_state.h"
#include "search/local_search.h"

struct PollPace {
  double last_wall = 0;   // the wall clock at the last poll
  int64_t last_step = 0;  // the search's step then

  // At a poll, at wall time now: try_step set so that polls come about
  // interval seconds apart at the step rate since the last one.
  void pace(double now, double interval) {
    const int64_t steps = step - last_step;
    const double spent = now - last_wall;
    if (steps > 0 && spent > 0)
      try_step = int(std::clamp(interval * double(steps) / spent, 1.0, 1e6));
    last_wall = now;
    last_step = step;
  }
};
