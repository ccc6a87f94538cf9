#include "driver/report.h"

#include <cinttypes>
#include <cstdio>
#include <iostream>

#include "cover/cover_state.h"

int check_solution() {
  for (int e = 0; e < e_num; e++) {
    if (best_v_in_c[edge[e].end1] != 1 && best_v_in_c[edge[e].end2] != 1) {
      printf("uncovered edge %d\n", e);
      fflush(stdout);
      return 0;
    }
  }
  return 1;
}

void print_solution() {
  int count = 0;
  for (int v = 1; v <= v_num; v++)
    if (best_v_in_c[v] != 1) count++;
  if (count + best_c_size != v_num) {
    printf("The size of independent set + the size of vertex cover is not "
           "equal to |V(G)|!\n");
    fflush(stdout);
  }
  printf("c Best found independent set size = %d\n", count);
  fflush(stdout);
  printf("c The following output is the found independent set.\n");
  fflush(stdout);
  for (int v = 1; v <= v_num; v++)
    if (best_v_in_c[v] != 1) printf("%d\t", v);
  printf("\n");
  fflush(stdout);
}

void print_result() {
  printf("c Best found vertex cover size = %d\n", best_c_size);
  fflush(stdout);
  printf("c searchSteps = %" PRId64 "\n", best_step);
  fflush(stdout);
  // The stream's default notation: 2.5, 3, 0, 0.07.
  std::cout << "c solveTime = " << best_comp_time << std::endl;
}
