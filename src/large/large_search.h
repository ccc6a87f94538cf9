// The search for large covers: the edge-weighted exchange search of
// search/local_search with a step that does not grow with the cover. The
// member to remove is the best (largest score, then oldest time stamp,
// passing over the vertex just added) of a sample: the members among a
// window of consecutive vertex numbers at a random place, and the members
// whose score the last additions raised to the level of the last choice;
// and
// the best cover is recorded from a log of the moves since the last
// record rather than by copying every vertex, so a step costs the
// degrees of the two exchanged vertices and the uncovered edges.
//
// It runs on the engine's graph store and arrays, through its public
// moves add() and remove(), which keep every score exact, and its edge
// weighting; it reads the same settings (optimal_size, cutoff_time,
// start, threshold) and hooks (search_on_poll, search_on_record,
// search_stop_requested), and leaves its result in the same record
// (best_v_in_c, best_c_size, best_step, best_comp_time).
#pragma once

#include <cstdint>

// Tuning values.
// Members sampled for each removal choice (256), and for the shrink step
// after a recorded cover (256). On the 1M-vertex, 10M-edge uniform graph
// (10 CPU s, with the uncovered-edge limit below) a window of 256 reached
// 796,356 at 221,000 steps a second, one of 64 797,834 at 236,000; on the
// geometric graph samples of 64 to 1,024 and a shrink sample of 32 gave
// 882,377 to 882,754 against 882,552.
extern int large_sample;
extern int large_shrink_sample;
// More uncovered edges than this (100) and the walk goes back to the best
// cover and shrinks it afresh: past the best, with a sampled removal, the
// uncovered edges grow without end (removals uncover slightly more than
// additions cover) and the weight update, which reads every one of them,
// slows each step down (on the uniform graph above from 200,000 steps a
// second to 20,000 as 6,000 edges piled up).
extern int large_uncovered_limit;

// The work of a region slice (large/regions.h), in search steps
// (200,000: 0.17 to 0.35 s on the 10-million-edge geometric graph); the
// search runs at least a sixteenth of it between two slices (a quarter
// gave 880,799 there after 60 s, a sixteenth 880,555), and a probe after a
// slice that lost is a sixteenth of it.
extern int64_t large_region_budget;

// What the region slices (large/regions.h) of the last large_LS() did:
// how many ran and how many vertices they took off the cover.
extern int64_t large_region_slices, large_region_gain;

// The state from a first cover in linear time (large/first_cover.h): C
// that cover, unit weights, no edge uncovered, conf_change 1, time stamps
// 0, the members listed in remove_cand in vertex order, and the cover
// recorded as the best with step 0. Prints nothing. With start
// (start[1..v_num], nonzero for a member), C is that set completed to a
// cover without a redundant member instead (complete_first_cover()).
void large_init_sol(const char *start = nullptr);

// Runs from that state until a cover of optimal_size is recorded, a poll
// finds the CPU-time limit reached or a stop requested; the generator is
// seeded with `seed` (the system's rand() is not drawn).
void large_LS(uint64_t seed);
