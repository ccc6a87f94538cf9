// Work split into shares that run on threads side by side.
#pragma once

#include <sched.h>

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

// The cores this process may run on (its affinity mask, which a job
// pinned to one core has narrowed), at least 1: more threads than that
// only queue for them.
inline unsigned usable_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return unsigned(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Runs body(0) .. body(shares - 1) side by side and returns once all have
// ended. The shares must not wait on one another: one whose thread cannot
// be started (a process at its thread or memory limit) runs on the
// caller's thread after share 0. An exception in any share, such as an
// allocation that failed, is thrown here once every thread has been
// joined; left in its thread it would end the process without a word.
template <class Body>
void side_by_side(unsigned shares, Body &&body) {
  std::vector<std::exception_ptr> failed(shares);
  auto guarded = [&](unsigned share) {
    try {
      body(share);
    } catch (...) {
      failed[share] = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  unsigned started = 1;
  try {
    pool.reserve(shares);
    for (; started < shares; started++) pool.emplace_back(guarded, started);
  } catch (...) {
  }
  guarded(0);
  for (unsigned share = started; share < shares; share++) guarded(share);
  for (std::thread &thread : pool) thread.join();
  for (const std::exception_ptr &e : failed)
    if (e) std::rethrow_exception(e);
}
