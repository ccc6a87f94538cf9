// The heap greedy's first cover against the linear one, on one DIMACS file
// loaded into the engine: wall time and size of each, alternating, the
// median of five.
//
//   first_cover_bench FILE.dimacs
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "cover/cover_state.h"
#include "cover/greedy.h"
#include "cover/report_stream.h"
#include "driver/run.h"
#include "graph/instance.h"
#include "large/large_search.h"

int main(int argc, char **argv) {
  if (argc != 2 || build_instance(argv[1]) != 1) {
    fprintf(stderr, "usage: first_cover_bench FILE.dimacs (a graph vcover reads)\n");
    return 1;
  }
  report_stream = nullptr;
  RunSettings settings;
  prepare_run(settings);
  using Clock = std::chrono::steady_clock;
  std::vector<double> heap, linear;
  int heap_size = 0, linear_size = 0;
  for (int round = 0; round < 5; round++) {
    auto t = Clock::now();
    init_sol();
    heap.push_back(std::chrono::duration<double>(Clock::now() - t).count());
    heap_size = c_size;
    t = Clock::now();
    large_init_sol();
    linear.push_back(std::chrono::duration<double>(Clock::now() - t).count());
    linear_size = c_size;
  }
  std::sort(heap.begin(), heap.end());
  std::sort(linear.begin(), linear.end());
  printf("heap greedy   %.3f s  size %d\nlinear cover  %.3f s  size %d  (%.1fx faster)\n",
         heap[2], heap_size, linear[2], linear_size, heap[2] / linear[2]);
  free_memory();
  return 0;
}
