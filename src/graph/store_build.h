// The graph store's building steps, for the readers of graph/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graph/dimacs.h"
#include "graph/store.h"

// Allocates every array for n vertices and m edges, in the store's order,
// sets v_num and e_num, and, unless `clear` is false, clears the store
// (clear_store()). The per-edge arrays and
// the list blocks get room for edge_room <= m edges only: a caller that
// knows the input cannot hold more (a file of a known size) keeps a lying
// header from reserving memory. Returns false, nothing allocated, with the
// fault at `line` when the store does not fit.
bool allocate_store(int64_t line, int64_t n, int64_t m, int64_t edge_room,
                    ReadFault &fault, bool clear = true);
// Zeroes the degrees and the member list's slots and points no list
// anywhere yet, where the arrays are on the heap (mapped ones come so
// from the kernel): before the reader fills the store.
void clear_store();
// Whether the read of the graph v_num and e_num describe leaves its
// incidence lists for later (incidence_lists_later, for graphs whose
// lists are built in blocks).
bool incidences_later();
// Edges the per-edge arrays have room for.
int64_t store_edge_room();
// The big arrays the reader fills, for Prefault: the edge list and the
// two list blocks. Returns their count.
int store_fill_ranges(void *ranges[], size_t lengths[]);

// Where the lists of the graph v_num and e_num describe are built in
// blocks, the shift that cuts the vertex numbers into blocks (block v >>
// shift), else -1.
int list_block_shift();
// The incidences per block in two runs of the edge list, [bound[0],
// bound[1]) and [bound[1], bound[2]), counted by the reader while it
// parses, so that the list building need not read the edge list once more
// to count them.
struct BlockCounts {
  int shift = -1;
  std::vector<int> bound;
  std::vector<std::vector<int64_t>> in;  // in[run][block]
};
// Hands the reader's count of this store's edges to the list building
// (until the store is released); a count of other blocks or runs than it
// cuts is left unused.
void give_block_counts(BlockCounts counts);

// Points v_adj[v] and v_edges[v] at the starts of v's lists, sized by
// v_edge_count, and fills the padding behind the last list.
void place_lists();
// Fills every list from the edge list. On a graph whose lists are built
// in blocks (degrees_from_lists()) it counts the degrees and places the
// lists itself, whatever v_edge_count holds; on any other the degrees must
// be counted, and it starts with place_lists().
void build_lists();
// Whether build_lists() counts the degrees itself, for the graph v_num and
// e_num describe: the readers then leave them.
bool degrees_from_lists();

void release_store();

// The fault instance_fault() (graph/instance.h) reports, for the store's
// builders to fill.
ReadFault &instance_fault_slot();
