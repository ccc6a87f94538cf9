#include <sys/times.h>

#include <cstdio>
#include <cstdlib>

#include "cover/cover_state.h"
#include "cover/greedy.h"
#include "driver/report.h"
#include "graph/instance.h"
#include "search/local_search.h"

int main(int argc, char *argv[]) {
  if (argc != 5) {
    printf("usage: \n");
    fflush(stdout);
    return 1;
  }
  if (build_instance(argv[1]) != 1) {
    if (!instance_error().empty()) {
      printf("%s\n", instance_error().c_str());
      fflush(stdout);
    }
    printf("can't open instance file\n");
    fflush(stdout);
    return -1;
  }

  // A seed without a leading number is 0, as the other numbers are.
  int seed = 0;
  sscanf(argv[2], "%d", &optimal_size);
  sscanf(argv[3], "%d", &seed);
  sscanf(argv[4], "%d", &cutoff_time);

  threshold = static_cast<int>(v_num * 0.5);
  srand(seed);
  times(&start);
  start_time = static_cast<int>(start.tms_utime + start.tms_stime);

  init_sol();
  if (c_size + uncov_stack_fill_pointer > optimal_size) cover_LS();

  if (check_solution() == 1)
    print_result();
  else {
    printf("the solution is wrong.\n");
    fflush(stdout);
  }
  free_memory();
  return 0;
}
