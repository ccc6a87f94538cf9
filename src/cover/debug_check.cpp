#include "cover/debug_check.h"

#include <vector>

#include "cover/cover_state.h"

static std::string failure;

const std::string &debug_check_failure() { return failure; }

static int fail(const std::string &what) {
  failure = what;
  return 0;
}

int debug_check_cover_state(bool check_size) {
  int members = 0;
  for (int v = 1; v <= v_num; v++) {
    if (v_in_c[v] != 0 && v_in_c[v] != 1)
      return fail("v_in_c of " + std::to_string(v) + " is not 0 or 1");
    members += v_in_c[v];
  }
  if (check_size && members != c_size)
    return fail("C has " + std::to_string(members) + " members, c_size is " +
                std::to_string(c_size));
  if (remove_cand_size != members)
    return fail("remove_cand_size " + std::to_string(remove_cand_size) +
                " but C has " + std::to_string(members) + " members");
  for (int i = 0; i < remove_cand_size; i++) {
    int v = remove_cand[i];
    if (v < 1 || v > v_num || v_in_c[v] != 1)
      return fail("remove_cand[" + std::to_string(i) + "] = " +
                  std::to_string(v) + " is not a member");
    if (index_in_remove_cand[v] != i)
      return fail("index_in_remove_cand of " + std::to_string(v) + " is " +
                  std::to_string(index_in_remove_cand[v]) + ", not " +
                  std::to_string(i));
  }
  std::vector<int64_t> score(size_t(v_num) + 1, 0);
  std::vector<char> uncovered(size_t(e_num), 0);
  int64_t uncovered_count = 0;
  for (int e = 0; e < e_num; e++) {
    int a = edge[e].end1, b = edge[e].end2, w = edge_weight[e];
    if (w < 0) return fail("edge " + std::to_string(e) + " weighs " +
                           std::to_string(w));
    if (!v_in_c[a] && !v_in_c[b]) {
      score[a] += w;
      score[b] += w;
      uncovered[e] = 1;
      uncovered_count++;
    } else if (v_in_c[a] && !v_in_c[b]) {
      score[a] -= w;
    } else if (!v_in_c[a] && v_in_c[b]) {
      score[b] -= w;
    }
  }
  for (int v = 1; v <= v_num; v++)
    if (score[v] != dscore[v])
      return fail("dscore of " + std::to_string(v) + " is " +
                  std::to_string(dscore[v]) + ", recomputed " +
                  std::to_string(score[v]));
  if (uncovered_count != uncov_stack_fill_pointer)
    return fail(std::to_string(uncovered_count) + " edges uncovered, fill "
                "pointer " + std::to_string(uncov_stack_fill_pointer));
  for (int i = 0; i < uncov_stack_fill_pointer; i++) {
    int e = uncov_stack[i];
    if (e < 0 || e >= e_num || !uncovered[e])
      return fail("uncov_stack[" + std::to_string(i) + "] = " +
                  std::to_string(e) + " is not an uncovered edge");
    if (index_in_uncov_stack[e] != i)
      return fail("index_in_uncov_stack of edge " + std::to_string(e) +
                  " is " + std::to_string(index_in_uncov_stack[e]) +
                  ", not " + std::to_string(i));
    uncovered[e] = 0;  // a second listing of e now fails above
  }
  return 1;
}

int debug_check_heap() {
  for (int p = 0; p < my_heap_count; p++) {
    int v = my_heap[p];
    if (v < 1 || v > v_num)
      return fail("my_heap[" + std::to_string(p) + "] = " +
                  std::to_string(v) + " is not a vertex");
    if (pos_in_my_heap[v] != p)
      return fail("pos_in_my_heap of " + std::to_string(v) + " is " +
                  std::to_string(pos_in_my_heap[v]) + ", not " +
                  std::to_string(p));
    if (p > 0 && dscore[my_heap[(p - 1) / 2]] < dscore[v])
      return fail("slot " + std::to_string(p) + " outranks its parent");
  }
  return 1;
}
