#include "cover/greedy.h"

#include <unistd.h>

#include <cassert>
#include <cinttypes>

#include "cover/cover_state.h"
#include "cover/my_heap.h"
#include "cover/report_stream.h"

void add_init(int v) {
  my_heap_remove(pos_in_my_heap[v]);
  v_in_c[v] = 1;
  dscore[v] = -dscore[v];
  const int *adj = v_adj[v], *edges = v_edges[v];
  for (int i = 0, degree = v_edge_count[v]; i < degree; i++) {
    int n = adj[i], e = edges[i];
    if (v_in_c[n]) {
      dscore[n] += edge_weight[e];
    } else {
      dscore[n] -= edge_weight[e];
      conf_change[n] = 1;
      my_heap_remove(pos_in_my_heap[n]);
      my_heap_insert(n);
      int last = uncov_stack[--uncov_stack_fill_pointer];
      int slot = index_in_uncov_stack[e];
      uncov_stack[slot] = last;
      index_in_uncov_stack[last] = slot;
    }
  }
}

void init_sol() {
  for (int v = 1; v <= v_num; v++) {
    v_in_c[v] = 0;
    dscore[v] = 0;
    conf_change[v] = 1;
    time_stamp[v] = 0;
  }
  for (int e = 0; e < e_num; e++) {
    edge_weight[e] = 1;
    dscore[edge[e].end1] += 1;
    dscore[edge[e].end2] += 1;
  }
  for (int e = 0; e < e_num; e++) {
    uncov_stack[e] = e;
    index_in_uncov_stack[e] = e;
  }
  uncov_stack_fill_pointer = e_num;
  my_heap_count = 0;
  for (int v = 1; v <= v_num; v++) my_heap_insert(v);

  int count = 0;
  while (uncov_stack_fill_pointer > 0) {
    int v = my_heap[0];
    // Both ends of an uncovered edge are in the heap with a positive score
    // as long as the graph has no self-loop, which the readers refuse.
    assert(dscore[v] > 0);
    if (dscore[v] <= 0) break;
    add_init(v);
    count++;
  }
  c_size = count;
  update_best_sol();

  int64_t seconds = int64_t(double(cpu_ticks_since_start()) /
                            double(sysconf(_SC_CLK_TCK)));
  report_line("c initial solution size = %d\n", c_size);
  report_line("c initial solution time = %" PRId64 "\n", seconds);

  reset_remove_cand();
  if (remove_cand_size > 0) update_best_cov_v();
}
