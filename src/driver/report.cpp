#include "driver/report.h"

#include <cinttypes>
#include <cstdio>

#include "cover/cover_state.h"
#include "cover/report_stream.h"

int check_solution() {
  for (int e = 0; e < e_num; e++) {
    if (best_v_in_c[edge[e].end1] != 1 && best_v_in_c[edge[e].end2] != 1) {
      report_line("uncovered edge %d\n", e);
      return 0;
    }
  }
  return 1;
}

void print_solution() {
  int count = 0;
  for (int v = 1; v <= v_num; v++)
    if (best_v_in_c[v] != 1) count++;
  if (count + best_c_size != v_num)
    report_line("The size of independent set + the size of vertex cover is "
                "not equal to |V(G)|!\n");
  report_line("c Best found independent set size = %d\n", count);
  report_line("c The following output is the found independent set.\n");
  // One line of vertex numbers, flushed once at its end; a failed write
  // along it leaves the stream's error flag, which the end of line reads.
  if (report_stream)
    for (int v = 1; v <= v_num; v++)
      if (best_v_in_c[v] != 1) fprintf(report_stream, "%d\t", v);
  report_line("\n");
}

void print_result() {
  report_line("c Best found vertex cover size = %d\n", best_c_size);
  report_line("c searchSteps = %" PRId64 "\n", best_step);
  // %g is the stream's default notation: 2.5, 3, 0, 0.07, 1e+06.
  report_line("c solveTime = %g\n", best_comp_time);
}
