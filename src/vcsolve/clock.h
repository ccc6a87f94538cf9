// The clocks vcsolve reports by: process CPU time and wall time, both to
// the microsecond (the engine's own clock counts 10 ms ticks).
#pragma once

#include <sys/resource.h>
#include <time.h>

inline double seconds_of(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double monotonic_seconds() { return seconds_of(CLOCK_MONOTONIC); }
inline double process_cpu_seconds() {
  return seconds_of(CLOCK_PROCESS_CPUTIME_ID);
}
// The calling thread's: a search's own, whatever runs beside it.
inline double thread_cpu_seconds() {
  return seconds_of(CLOCK_THREAD_CPUTIME_ID);
}

// This process and the children it has waited for (the --jobs searches).
inline double total_cpu_seconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u;
    if (getrusage(who, &u) != 0) continue;
    total += double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) * 1e-6 +
             double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) * 1e-6;
  }
  return total;
}
