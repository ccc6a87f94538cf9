/*
 * Recounts membership, scores and uncovered edges from the graph and the weights and compares them
 * with what the solver keeps up to date as it goes. Each checker stops at its first mismatch
 * through fail(), which stores the message in one static string and returns 0, so the checker can
 * return that result directly. debug_check_or_die() turns a 0 into a printed message and an abort.
 * The search check runs the cover check first, because its own loops index by the list entries
 * that check has validated.
 */
#include "cover/debug_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <utility>
#include <vector>

#include "cover/cover_state.h"
#include "cover/removal_choice.h"

// A check that passes does not clear this, so the text describes the latest call only when that
// call returned 0.
static std::string failure;

const std::string &debug_check_failure() { return failure; }

static int fail(const std::string &what) {
  failure = what;
  return 0;
}

// The cover state; a member's score read from member_score when
// member_scores, from dscore otherwise.
static int check_cover(bool check_size, bool member_scores) {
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
    // The index map holds one slot per vertex, so a vertex listed twice fails at one of its two
    // slots. Together with the equal counts above, this proves that the list holds each member
    // exactly once.
    if (index_in_remove_cand[v] != i)
      return fail("index_in_remove_cand of " + std::to_string(v) + " is " +
                  std::to_string(index_in_remove_cand[v]) + ", not " +
                  std::to_string(i));
  }
  // Summed in 64 bits, so that a total too large for an int shows up as a mismatch instead of
  // wrapping round to the held value.
  std::vector<int64_t> score(size_t(v_num) + 1, 0);
  std::vector<char> uncovered(size_t(e_num), 0);
  int64_t uncovered_count = 0;
  for (int e = 0; e < e_num; e++) {
    int a = edge[e].end1, b = edge[e].end2, w = edge_weight[e];
    if (w < 0) return fail("edge " + std::to_string(e) + " weighs " +
                           std::to_string(w));
    // An edge of weight 3 with both ends outside C adds 3 to each end, the gain from adding
    // either. With one end inside, it takes 3 from that end, the loss from removing it. With both
    // ends inside it counts for neither, since removing one leaves it covered.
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
  for (int v = 1; v <= v_num; v++) {
    bool kept = member_scores && v_in_c[v];
    int held = kept ? member_score[v] : dscore[v];
    if (score[v] != held)
      return fail(std::string(kept ? "member_score" : "dscore") + " of " +
                  std::to_string(v) + " is " + std::to_string(held) +
                  ", recomputed " + std::to_string(score[v]));
    if (member_scores && !v_in_c[v] && member_score[v] != no_member)
      return fail("member_score of non-member " + std::to_string(v) +
                  " is " + std::to_string(member_score[v]));
  }
  // Slot 0 belongs to no vertex, so the loop above, which starts at 1, does not reach it.
  if (member_scores && member_score[0] != no_member)
    return fail("member_score[0] is not no_member");
  // With the counts equal, and each slot below shown to name a different uncovered edge, the stack
  // must hold the whole uncovered set; no second pass for missing edges is needed.
  if (uncovered_count != uncov_stack_fill_pointer)
    return fail(std::to_string(uncovered_count) + " edges uncovered, fill "
                "pointer " + std::to_string(uncov_stack_fill_pointer));
  for (int i = 0; i < uncov_stack_fill_pointer; i++) {
    int e = uncov_stack[i];
    // The range is tested first, since e indexes uncovered here and the index map below.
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

int debug_check_cover_state(bool check_size) {
  return check_cover(check_size, false);
}

int debug_check_search_state() {
  if (!check_cover(true, true)) return 0;
  // Members by stamp: no non-zero stamp twice, and the never-moved ones
  // in the list in vertex order.
  std::vector<std::pair<int64_t, int>> stamps;
  // Below every vertex number, so the first unmoved member passes.
  int last_unmoved = 0;
  for (int i = 0; i < remove_cand_size; i++) {
    int v = remove_cand[i];
    if (time_stamp[v] < 0 || time_stamp[v] > step)
      return fail("time_stamp of " + std::to_string(v) + " is " +
                  std::to_string(time_stamp[v]) + ", step " +
                  std::to_string(step));
    if (time_stamp[v] != 0) {
      stamps.push_back({time_stamp[v], v});
    } else {
      // Stamped members may stand anywhere between the unmoved ones: unmoved 2, 5, 9 pass in that
      // order, while 5 followed by 2 fails.
      if (v < last_unmoved)
        return fail("unmoved member " + std::to_string(v) + " listed after " +
                    std::to_string(last_unmoved));
      last_unmoved = v;
    }
  }
  // Sorting brings equal stamps next to each other, so comparing neighbours is enough: (7,3),
  // (4,9), (7,1) becomes (4,9), (7,1), (7,3), and members 1 and 3 are reported.
  std::sort(stamps.begin(), stamps.end());
  for (size_t i = 1; i < stamps.size(); i++)
    if (stamps[i].first == stamps[i - 1].first)
      return fail("members " + std::to_string(stamps[i - 1].second) + " and " +
                  std::to_string(stamps[i].second) + " share stamp " +
                  std::to_string(stamps[i].first));
  // The list of the members near the top.
  if (near_listed.size() != size_t(v_num) + 1)
    return fail("near_listed has " + std::to_string(near_listed.size()) +
                " entries for " + std::to_string(v_num) + " vertices");
  std::vector<char> seen(size_t(v_num) + 1, 0);
  for (int v : near_top) {
    // Vertex 0 is accepted as an entry, which is why seen has a slot for it and the loop below
    // starts at 0.
    if (v < 0 || v > v_num || seen[v])
      return fail("near_top holds " + std::to_string(v) +
                  (v >= 0 && v <= v_num ? " twice" : ", not a vertex"));
    seen[v] = 1;
  }
  for (int v = 0; v <= v_num; v++) {
    if (bool(near_listed[v]) != bool(seen[v]))
      return fail("near_listed of " + std::to_string(v) + " is " +
                  std::to_string(near_listed[v]) + " against the list");
    // This holds in one direction only: a listed vertex may score below the floor or be outside C.
    // A floor of INT32_MAX switches the test off, so the list may then leave out any member.
    if (near_floor != INT32_MAX && v_in_c[v] && member_score[v] >= near_floor &&
        !seen[v])
      return fail("member " + std::to_string(v) + " scores " +
                  std::to_string(member_score[v]) + ", at the floor " +
                  std::to_string(near_floor) + ", and is not listed");
  }
  return 1;
}

int debug_check_best_cover() {
  int members = 0;
  for (int v = 1; v <= v_num; v++) {
    if (best_v_in_c[v] != 0 && best_v_in_c[v] != 1)
      return fail("best_v_in_c of " + std::to_string(v) + " is not 0 or 1");
    members += best_v_in_c[v];
  }
  if (members != best_c_size)
    return fail("the best cover has " + std::to_string(members) +
                " members, best_c_size is " + std::to_string(best_c_size));
  for (int e = 0; e < e_num; e++)
    if (!best_v_in_c[edge[e].end1] && !best_v_in_c[edge[e].end2])
      return fail("the best cover misses edge " + std::to_string(e));
  if (best_step < 0 || best_step > step)
    return fail("best_step " + std::to_string(best_step) + " past step " +
                std::to_string(step));
  // Written as a negated comparison so that a NaN, which compares false with everything, fails
  // too.
  if (!(best_comp_time >= 0))
    return fail("best_comp_time " + std::to_string(best_comp_time));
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
    // Equal scores pass, since ties may stand in either order. Slot 5, for example, is compared
    // with slot 2, whose vertex an earlier turn of the loop has already found in range.
    if (p > 0 && dscore[my_heap[(p - 1) / 2]] < dscore[v])
      return fail("slot " + std::to_string(p) + " outranks its parent");
  }
  return 1;
}

void debug_check_or_die(int ok, const char *where) {
  if (ok) return;
  // The cast makes the argument match %lld whatever integer type step has.
  fprintf(stderr, "vcover: invariant broken %s at step %lld: %s\n", where,
          (long long)step, failure.c_str());
  abort();
}
