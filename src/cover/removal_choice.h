// The choice of the member of C to remove next: the rule itself
// (update_best_cov_v), and the search's fast form of it (choose_removal),
// which reads member_score in vertex order with vector scans and keeps a
// list of the members near the top score between calls.
#pragma once

#include <cstdint>
#include <vector>

#include "cover/cover_state.h"

// The rule: the member with the largest dscore, passing over tabu_remove
// except in slot 0, the older time stamp first on ties, then the earlier
// slot; into best_cov_v. Meaningful only when C has a member.
void update_best_cov_v();

// update_best_cov_v() on the states the search goes through, where no two
// members share a non-zero time stamp and the members with stamp 0 stand
// in the list in vertex order, reading member_score rather than dscore.
// On graphs of near_top_from_vertices or more it keeps a list of the
// members near the top score between calls, which the moves,
// reset_remove_cand() and sync_member_scores() keep up, so that most
// choices read a few members rather than all of them.
void choose_removal();
// Vertex count from which choose_removal() keeps its list: 1000.
extern int near_top_from_vertices;
// Makes choose_removal() use its portable scan where the machine has a
// vectorised one, so that tests can hold one against the other.
extern bool removal_scan_portable;
// Makes choose_removal() scan every member, leaving its list of the members
// near the top as it is.
extern bool removal_full_scan;

/*------------------------------------------------------------------------*/
// The list of the members near the top score, which the search's moves
// keep up for the choice.
//
// Invariant between the search's moves: every member whose member_score is
// at least near_floor is in near_top, once, and flagged in near_listed
// (near_listed[v] is 1 exactly for the vertices in near_top). The list may
// also hold vertices that have since fallen below the floor or left C,
// which the choice drops as it reads the list. A floor of INT32_MAX lists
// nobody: the list is off, and the next choice scans every member.

extern std::vector<int> near_top;
extern std::vector<unsigned char> near_listed;  // [0, v_num]
extern int near_floor;

inline void list_near_top(int v) {
  if (!near_listed[v]) {
    near_listed[v] = 1;
    near_top.push_back(v);
  }
}

// The list emptied and off.
void clear_near_top();

// The choice's scratch sized for the loaded graph, and the list emptied
// and off: sync_member_scores() calls it before a search's first choice.
void reset_removal_choice();
