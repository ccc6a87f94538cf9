// The edge-weighted local search: from the greedy cover, record each cover
// reached, drop one vertex, and repair the uncovered edges by exchanging
// one member for one outside vertex per step, under edge weights that grow
// on edges left uncovered and are scaled down from time to time.
#pragma once

#include <csignal>
#include <cstdint>

/*------------------------------------------------------------------------*/
// Set by the driver's prepare_run() (driver/run.h) before the search.

// The target: the search ends on recording a cover of this size. Any
// int; below 1 the search ends at the smallest cover it can tell exists
// (C empty, or one vertex with an edge left) instead.
extern int optimal_size;
// CPU seconds, after the start snapshot, from which a clock poll ends the
// search; 0 ends it at the first poll (step try_step).
extern int cutoff_time;
// User plus system ticks of the start snapshot, as the polls compare them.
extern int start_time;

/*------------------------------------------------------------------------*/
// Tuning values.

// The clock is read only at steps that are multiples of try_step: 100 (1
// in tests and fuzzing, which check the state at every poll); >= 1.
extern int try_step;

/*------------------------------------------------------------------------*/
// Edge weighting. Every weight stays >= 0: the updates only add, and
// forgetting truncates a non-negative product toward zero.

// The mean edge weight, truncated: 1 at process start, one more each time
// delta_total_weight passes e_num, and set anew to the truncated mean of
// the scaled weights by forgetting (then possibly 0); >= 0.
extern int ave_weight;
// Weight added by the updates and not yet counted into ave_weight:
// 0..e_num-1 after every update (an update adds at most e_num); kept
// through forgetting.
extern int delta_total_weight;
// Forgetting starts when ave_weight reaches it: v_num * 0.5, truncated
// (prepare_run() sets it; tests and fuzzing lower it so that forgetting
// happens in short runs).
extern int threshold;
// The share of its weight an edge keeps when forgetting: 0.3, in single
// precision, as the product is computed.
extern float p_scale;

// After each exchange: every uncovered edge gains one unit of weight.
void update_edge_weight();
// Scales every weight by p_scale and recomputes every score.
void forget_edge_weights();
// update_edge_weight() telling whether it forgot, for the search, which
// then lists the members' scores afresh.
bool raise_uncovered_weights();

/*------------------------------------------------------------------------*/
// The search.

// Runs until a cover of optimal_size is recorded or a clock poll finds the
// CPU-time limit reached; the result is the best-cover record.
void cover_LS();

// The endpoint of uncovered edge e to add: not one that just left C
// (conf_change 0), else the larger score, else the older time stamp, else
// end2.
int choose_add_vertex(int e);

// The step counter, tabu vertex, weighting state, poll interval, stop
// request and hooks back to their values at process start, for callers
// that run more than one search in a process (tests, benchmarks); vcover
// runs one and needs none of it.
void reset_search_state();

// The shrink step: lowers c_size by one and drops the member whose removal
// uncovers the least weight (lowest number on ties).
void update_target_size();

/*------------------------------------------------------------------------*/
// Hooks for front ends. They are called only where the search reads the
// clock anyway, so watching a search never changes its course; all three
// are back to their process-start values (0, null, null) after
// reset_search_state().

// Set from a signal handler: the next poll ends the search as the time
// limit would. 0 or 1.
extern volatile sig_atomic_t search_stop_requested;
// When set, called at every clock poll with the ticks since the start;
// dscore is exact for every vertex during the call.
extern void (*search_on_poll)(int64_t ticks);
// When set, called after every recorded cover.
extern void (*search_on_record)();
