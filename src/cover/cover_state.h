// The candidate cover C and the two moves that change it.
//
// Score invariant, kept exact by add, remove, the greedy construction and
// the weighting: for a vertex outside C, dscore is the weight of its
// uncovered incidences (what adding it would cover); for a vertex in C it
// is minus the weight of its incidences whose other end is outside C (what
// removing it would uncover). Larger is better for the vertex that moves.
#pragma once

#include <sys/times.h>

#include <cstdint>

#include "graph/instance.h"

/*------------------------------------------------------------------------*/
// Cover and search state. The arrays themselves are allocated with the
// instance (graph/instance.h); uncov_stack and index_in_uncov_stack are
// inverses on the first uncov_stack_fill_pointer slots, remove_cand and
// index_in_remove_cand on the first remove_cand_size slots.

extern int c_size;                    // size C is worked at
extern int uncov_stack_fill_pointer;  // number of uncovered edges
extern int remove_cand_size;          // number of listed members of C
extern int best_cov_v;                // member chosen by update_best_cov_v
extern int tabu_remove;               // last vertex added; 0 names none

// The search's step counter, read here when a cover is recorded; 0 before
// the search starts.
extern int64_t step;

/*------------------------------------------------------------------------*/
// The best cover recorded.

extern int best_c_size;
extern int64_t best_step;
extern double best_comp_time;  // CPU seconds since start, to hundredths

/*------------------------------------------------------------------------*/
// CPU clock: the start snapshot, taken by the driver, and the latest
// reading, scratch of whoever reads the clock.

extern struct tms start;
extern struct tms finish;

// Ticks of user plus system time between start and a fresh reading.
int64_t cpu_ticks_since_start();

/*------------------------------------------------------------------------*/

void add(int v);
void remove(int v);
// Asks for v's neighbour and incidence lists ahead of a move of v.
void prefetch_lists(int v);
void reset_remove_cand();
void update_best_cov_v();
void update_best_sol();

/*------------------------------------------------------------------------*/
// The search's own moves and choice. They keep the members' scores in
// member_score, which the choice reads, and leave the dscore of a member
// stale until store_member_scores(); a non-member's dscore stays exact.
// The list must hold every member exactly once, and member_score must
// agree with it (reset_remove_cand(), sync_member_scores() or the search's
// exchanges make it so).
//
// An exchange is remove_listed(u), which empties u's slot and returns it,
// then add_listed(v, slot): v takes u's slot, as the member list's
// exchange rule says.

int remove_listed(int v);
void add_listed(int v, int slot);
// update_best_cov_v() on the states the search goes through, where no two
// members share a non-zero time stamp and the members with stamp 0 stand
// in the list in vertex order. On graphs of near_top_from_vertices or more
// it keeps a list of the members near the top score between calls, which
// the moves, reset_remove_cand() and sync_member_scores() keep up, so
// that most choices read a few members rather than all of them.
void choose_removal();
extern int near_top_from_vertices;
// Makes choose_removal() use its portable scan where the machine has a
// vectorised one, so that tests can hold one against the other.
extern bool removal_scan_portable;
// Makes choose_removal() scan every member, leaving its list of the members
// near the top as it is.
extern bool removal_full_scan;
// dscore of every member from member_score, so that dscore is exact again
// for whoever reads it next.
void store_member_scores();
// member_score afresh from dscore, after scores were changed wholesale.
void sync_member_scores();
