#include <cassert>

#include "cover/cover_state.h"
#include "search/local_search.h"

int ave_weight = 1;
int delta_total_weight = 0;
int threshold;
float p_scale = 0.3f;

// Both ends of an uncovered edge are outside C, so no listed member's
// score changes here, except through the forgetting.
bool raise_uncovered_weights() {
  const int *uncovered = uncov_stack;
  int *weight = edge_weight, *score = dscore;
  const Edge *ends = edge;
  for (int i = 0, count = uncov_stack_fill_pointer; i < count; i++) {
    int e = uncovered[i];
    weight[e]++;
    score[ends[e].end1]++;
    score[ends[e].end2]++;
  }
  delta_total_weight += uncov_stack_fill_pointer;
  if (delta_total_weight >= e_num) {
    ave_weight++;
    delta_total_weight -= e_num;
  }
  if (ave_weight < threshold) return false;
  forget_edge_weights();
  return true;
}

void update_edge_weight() { raise_uncovered_weights(); }

void forget_edge_weights() {
  for (int v = 1; v <= v_num; v++) dscore[v] = 0;
  // 64 bits: near 0.3 * threshold * e_num, which overflows 32 bits on
  // large instances, and the mean must stay exact.
  int64_t sum = 0;
  for (int e = 0; e < e_num; e++) {
    int w = static_cast<int>(static_cast<float>(edge_weight[e]) * p_scale);
    assert(w >= 0);
    edge_weight[e] = w;
    sum += w;
    int a = edge[e].end1, b = edge[e].end2;
    int k = v_in_c[a] + v_in_c[b];
    if (k == 0) {
      dscore[a] += w;
      dscore[b] += w;
    } else if (k == 1) {
      dscore[v_in_c[a] == 1 ? a : b] -= w;
    }
  }
  ave_weight = static_cast<int>(sum / e_num);
}
