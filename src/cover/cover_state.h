// The candidate cover C and the two moves that change it.
//
// Score invariant, kept exact by add, remove, the greedy construction and
// the weighting: for a vertex outside C, dscore is the weight of its
// uncovered incidences (what adding it would cover); for a vertex in C it
// is minus the weight of its incidences whose other end is outside C (what
// removing it would uncover). Larger is better for the vertex that moves.
// Between the search's own moves a member's score is kept in member_score
// instead, and its dscore is stale until store_member_scores().
//
// The arrays of this state are allocated with the instance
// (graph/store.h), which gives each one's index range; the counters and
// records below are this layer's. A debug_check_ function
// (cover/debug_check.h) holds each invariant stated here.
#pragma once

#include <sys/times.h>

#include <cstdint>

#include "graph/instance.h"

/*------------------------------------------------------------------------*/
// Cover and search state.

// The size C is worked at: the greedy cover's size, then one less at each
// shrink step of the search. After the greedy construction and after every
// completed search step C has exactly c_size members; 0..v_num.
extern int c_size;
// Number of uncovered edges, 0..e_num: uncov_stack[0, fill) lists them,
// each once, and index_in_uncov_stack is its inverse there. 0 whenever a
// cover is recorded.
extern int uncov_stack_fill_pointer;
// Number of listed members, 0..v_num: remove_cand[0, size) lists the
// members of C, each once, and index_in_remove_cand is its inverse there.
// Equal to the number of members between moves; during an exchange
// (remove_listed() then add_listed()) the removed vertex's slot holds 0
// and its index entry 0 until the added vertex takes the slot.
extern int remove_cand_size;
// The member the last choice (update_best_cov_v() or choose_removal())
// picked for removal, 1..v_num; names no vertex while C is empty.
extern int best_cov_v;
// The vertex the search's last exchange added, passed over by the removal
// choice unless it stands in slot 0; 0 (no vertex) before the first
// exchange. Only the search sets it.
extern int tabu_remove;

// The search's step counter, >= 0: 0 before the search, 1 at its first
// step, one more after each exchange, never reset within a search. Every
// non-zero time_stamp is a value it had; the member added at step s is
// the only member stamped s, so no two members share a non-zero stamp.
extern int64_t step;

// member_score's entry for every vertex outside C, and for slot 0: below
// any score a member can have, so that a maximum over member_score is a
// maximum over the members.
constexpr int no_member = INT32_MIN;

/*------------------------------------------------------------------------*/
// The best cover recorded by update_best_sol(): best_v_in_c (graph/store.h)
// is a copy of v_in_c at that moment, and covers every edge (the driver
// verifies it edge by edge before reporting).

// c_size at the record; equal to the number of members of best_v_in_c.
// Never rises: each record of a search holds the greedy cover's size or
// less.
extern int best_c_size;
// step at the record: 0 for the greedy cover, then >= 1.
extern int64_t best_step;
// CPU seconds from the start snapshot to the record, rounded to
// hundredths (halves away from zero); >= 0.
extern double best_comp_time;

/*------------------------------------------------------------------------*/
// CPU clock.

// The start snapshot: taken once per run by prepare_run() (driver/run.h),
// after the instance is loaded, so loading is never counted. Read by
// every report of a time.
extern struct tms start;
// The latest reading: scratch of whoever reads the clock (the record, the
// greedy construction's report, the search's polls).
extern struct tms finish;

// Ticks of user plus system time between start and a fresh reading.
int64_t cpu_ticks_since_start();

/*------------------------------------------------------------------------*/

void add(int v);
void remove(int v);
// Asks for v's neighbour and incidence lists ahead of a move of v.
void prefetch_lists(int v);
void reset_remove_cand();
void update_best_sol();
// update_best_sol()'s two halves, for the greedy construction, which
// reports its cover between them: best_v_in_c copied from v_in_c; the
// size, step and time of the record.
void record_best_members();
void record_best_size_and_time();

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
// dscore of every member from member_score, so that dscore is exact again
// for whoever reads it next.
void store_member_scores();
// member_score afresh from dscore, after scores were changed wholesale.
void sync_member_scores();
