// The graph store and every long-lived array of the solver.
//
// All state is process-wide: one instance per process. The reader
// (graph/instance.h) allocates every array once, sized from the counts the
// instance announces, and free_memory() releases them; nothing is ever
// resized. Before a load and after free_memory() every pointer here is
// null and every count 0. Per-vertex arrays have v_num + 1 slots indexed by
// vertex number (slot 0 holds no vertex); per-edge arrays have e_num slots
// indexed by edge number.
#pragma once

#include <cstdint>

#include "graph/edge.h"

/*------------------------------------------------------------------------*/
// The instance: fixed once read.

// Number of vertices, numbered 1..v_num; from the problem line, >= 0.
extern int v_num;
// Number of edges, numbered 0..e_num-1 in file order; >= 0. Equal to the
// count the problem line announces once a load has succeeded.
extern int e_num;
// [0, e_num): the endpoints as written, each in 1..v_num, end1 != end2.
extern Edge *edge;
// [1, v_num]: the degree, counting parallel edges separately; the sum over
// all vertices is 2 * e_num.
extern int *v_edge_count;
// [1, v_num]: v_adj[v][i] is the other end of edge v_edges[v][i], for i
// below v_edge_count[v]; a vertex's incidences are in increasing
// edge-number order. The lists of all vertices lie in two contiguous
// blocks, in vertex order (v_adj[v + 1] == v_adj[v] + v_edge_count[v]),
// each followed by list_padding entries (vertex 1, edge 0) that loops may
// read ahead into.
extern int **v_adj;
extern int **v_edges;
constexpr int list_padding = 32;

// Set before a read, asks that the incidence lists (v_edges) of a graph
// whose lists are built in blocks (from 65,536 vertices and 2^21
// incidences) be filled only by fill_incidences(): the greedy cover reads
// the neighbours alone, and on 10,000,000 edges the incidences are 80 MB
// of fresh pages before the first report. vcover sets it; every other
// reader gets both lists at once.
extern bool incidence_lists_later;
// Tests only: the lists built in blocks keep their vertices' places in
// the scratch even where they would ride in the neighbour entries.
extern bool block_places_apart;
// Whether the last read left the incidence lists to fill_incidences():
// until then every v_edges[v] is null and only the neighbour lists hold.
bool incidences_pending();
// Fills the incidence lists a read left, as the read would have, with
// uncov_stack and index_in_uncov_stack (then holding no uncovered edge) as
// scratch; nothing when none are pending. Before anything reads v_edges.
void fill_incidences();

/*------------------------------------------------------------------------*/
// Solver arrays allocated with the instance and left uninitialised (but
// for index_in_remove_cand, all 0); the cover and search layers
// (cover/cover_state.h) own their contents and state the invariants the
// moves keep.

// [0, e_num): the weight of each edge; 1 after the greedy construction's
// reset, raised by one per step the edge stays uncovered and scaled down
// when forgetting; never negative.
extern int *edge_weight;
// [0, uncov_stack_fill_pointer): the uncovered edges, each exactly once,
// in no order; a covered edge is not listed.
extern int *uncov_stack;
// [0, e_num): for an uncovered edge e, uncov_stack[index_in_uncov_stack[e]]
// == e; meaningless for a covered edge.
extern int *index_in_uncov_stack;
// [1, v_num]: outside C, the weight adding the vertex would cover (>= 0);
// in C, minus the weight removing it would uncover (<= 0). Exact at every
// point but, for members, between the search's own moves, which keep the
// members' scores in member_score instead.
extern int *dscore;
// [1, v_num]: the search step at which the vertex last changed side, 0
// before its first move. No two members of C share a non-zero stamp (each
// step stamps the two vertices it exchanges with a new step), which the
// removal choice's tie-break relies on.
extern int64_t *time_stamp;
// [1, v_num]: 1 when the vertex is in the candidate cover C, else 0.
extern int *v_in_c;
// [0, remove_cand_size): the members of C, each once; during an exchange
// the removed vertex's slot is empty until the added vertex takes it.
extern int *remove_cand;
// [0, v_num]: a member's score, kept by the search's own moves so that the
// choice of the vertex to remove reads one contiguous array, and INT32_MIN
// for every other vertex (and at 0); reset_remove_cand() fills it afresh.
extern int *member_score;
// [1, v_num]: a listed member's slot in remove_cand, 0 for a non-member
// (so 0 is ambiguous between slot 0 and not listed); all 0 after a load,
// so that the moves' writes through it stay in bounds before the first
// listing.
extern int *index_in_remove_cand;
// [1, v_num]: 1 for the members of the best cover recorded, else 0.
extern int *best_v_in_c;
// [1, v_num]: 1 when the vertex may be chosen for adding, else 0.
extern int *conf_change;
// [0, my_heap_count): the score heap's slots, each a vertex, filled from
// slot 0; a slot's score is at least its children's.
extern int *my_heap;
// [1, v_num]: a heaped vertex's slot in my_heap (my_heap[pos_in_my_heap[v]]
// == v); meaningless for a vertex not in the heap.
extern int *pos_in_my_heap;
// Number of vertices in the heap, 0..v_num; 0 after a load.
extern int my_heap_count;

/*------------------------------------------------------------------------*/

// Installs a graph given as an edge list (vertices 1..n, edges in the
// order given), allocating every array exactly as the reader does. Front
// ends that read other formats use it. Returns 1 on success, 0 (nothing
// allocated) when the list does not fit or names a vertex outside 1..n or
// a loop, with the reason in instance_fault() (graph/instance.h).
int build_instance_from_edges(int n, int64_t m, const Edge *edges);
// The same in two halves, so that a front end can write the edges straight
// into the store instead of into a list of its own that the store copies:
// open_instance() allocates every array and returns `edge` (m slots) for
// the caller to fill, or nullptr, nothing allocated, with the reason in
// instance_fault(); close_instance() then checks the edges and builds the
// lists, returning as build_instance_from_edges() does.
Edge *open_instance(int n, int64_t m);
int close_instance();

// Releases every array above and sets every count back to 0.
void free_memory();
