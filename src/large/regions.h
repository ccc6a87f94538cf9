// Improvement of the large search's cover region by region: a ball of
// vertices around a random one is cut out, every vertex of it with a
// neighbour outside that is not in the cover stays in, and the rest is
// solved exactly by branch-and-reduce (src/exact) under a node limit; a
// smaller cover of the ball replaces the one held. A large-neighbourhood
// step: it finds the improvements that need many vertices exchanged at
// once, which the exchange search, one pair a step, rarely reaches on
// graphs of local structure (geometric, road-like), and on random graphs
// it costs little, since their balls are all boundary.
#pragma once

#include <cstdint>

// Tuning values: vertices of a ball (160) and the tree nodes a ball may
// take (5000). On the kernel of the 1M-vertex, 10M-edge geometric graph,
// from a 20 s cover, 15 s of balls took 1,527 vertices off with these,
// 1,057 with balls of 120 and 1,528 with balls of 200 given 20,000 nodes.
extern int region_size;
extern int region_node_limit;

struct RegionOutcome {
  int gain = 0;      // vertices the cover lost
  int tries = 0;     // balls tried
  int64_t work = 0;  // in the search's steps (see regions.cpp)
};

// Precondition: the engine's state holds a cover (no edge uncovered) of
// c_size members. Tries balls, centres drawn from the generator seeded
// by regions_seed(), until `budget` work is spent or `stop` (polled every
// few balls) returns true. Every vertex moved is passed to `moved`.
// Postcondition: a cover again, c_size its size, never larger; every
// score exact (the moves are the engine's add and remove).
RegionOutcome improve_regions(int64_t budget, void (*moved)(int),
                              bool (*stop)());
void regions_seed(uint64_t seed);
