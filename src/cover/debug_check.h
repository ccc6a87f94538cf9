// Full-state checkers for tests: each recomputes from scratch what the
// incremental state keeps and compares. Never called on the product path.
// On a mismatch they return 0 and debug_check_failure() says which
// invariant broke, and where.
#pragma once

#include <string>

// Membership against the member list and its index map, every score
// against the weights, the uncovered set and its index map, and, when
// check_size, that C has exactly c_size members.
int debug_check_cover_state(bool check_size = true);

// What the search keeps between its steps (the state of cover_LS() after
// an exchange or a shrink): the cover state with each member's score read
// from member_score, where the search keeps it (its dscore is stale), and
// no_member for every other vertex; the member list full; no two members
// sharing a non-zero time stamp, and the members never moved (stamp 0)
// listed in vertex order, which the removal choice's tie-break relies on;
// near_top and near_listed agreeing, and every member at or above
// near_floor listed.
int debug_check_search_state();

// The record: best_v_in_c a cover of every edge with best_c_size members,
// best_step no later than step, best_comp_time not negative.
int debug_check_best_cover();

// Heap order, and my_heap and pos_in_my_heap being inverses.
int debug_check_heap();

const std::string &debug_check_failure();

// Prints the failure with where it was found and the step, and aborts,
// when ok is 0.
void debug_check_or_die(int ok, const char *where);

// In a build configured with VCOVER_EXPENSIVE_CHECKS, the engine runs the
// checkers above after every step of the greedy construction's end and of
// the search (cover_LS), and aborts on the first broken invariant; in
// every other build this is nothing.
#ifdef VCOVER_EXPENSIVE_CHECKS
#define VCOVER_EXPENSIVE_CHECK(check, where) debug_check_or_die(check, where)
#else
#define VCOVER_EXPENSIVE_CHECK(check, where) ((void)0)
#endif
