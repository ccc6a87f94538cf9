// The edge-weighted local search: from the greedy cover, record each cover
// reached, drop one vertex, and repair the uncovered edges by exchanging
// one member for one outside vertex per step, under edge weights that grow
// on edges left uncovered and are scaled down from time to time.
#pragma once

#include <csignal>
#include <cstdint>

/*------------------------------------------------------------------------*/
// Set by the driver before the search.

extern int optimal_size;  // stop on recording a cover of this size
extern int cutoff_time;   // CPU seconds after the start snapshot
extern int start_time;    // user plus system ticks of the start snapshot

/*------------------------------------------------------------------------*/
// Tuning values.

extern int try_step;  // the clock is read only every try_step steps: 100

/*------------------------------------------------------------------------*/
// Edge weighting.

extern int ave_weight;          // running mean edge weight, starts at 1
extern int delta_total_weight;  // weight added, not yet in ave_weight
extern int threshold;           // forget when ave_weight reaches it
extern float p_scale;           // forgetting keeps this share: 0.3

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
// clock anyway, so watching a search never changes its course.

// Set from a signal handler: the next poll ends the search as the time
// limit would.
extern volatile sig_atomic_t search_stop_requested;
// When set, called at every clock poll with the ticks since the start.
extern void (*search_on_poll)(int64_t ticks);
// When set, called after every recorded cover.
extern void (*search_on_record)();
