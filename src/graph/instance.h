// The graph store and every long-lived array of the solver.
//
// All state is process-wide: one instance per process. build_instance()
// allocates every array once, sized from the counts the file announces, and
// free_memory() releases them. Nothing is ever resized.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct Edge {
  int end1;
  int end2;
};

/*------------------------------------------------------------------------*/
// Instance data: fixed once read.

extern int v_num;          // vertices, numbered 1..v_num
extern int e_num;          // edges, numbered 0..e_num-1 in file order
extern Edge *edge;         // [0, e_num): endpoints as written in the file
extern int *v_edge_count;  // [1, v_num]: incidences (parallel edges count)
// [1, v_num]: v_adj[v][i] is the other end of edge v_edges[v][i]; a vertex's
// incidences are in increasing edge-number order. The lists of all
// vertices lie in two contiguous blocks, in vertex order, each followed
// by list_padding entries (vertex 1, edge 0) that loops may read ahead into.
extern int **v_adj;
extern int **v_edges;
constexpr int list_padding = 32;

/*------------------------------------------------------------------------*/
// Solver arrays allocated with the instance and left uninitialised; the
// cover and search layers own their contents.

extern int *edge_weight;           // [0, e_num)
extern int *uncov_stack;           // [0, uncov_stack_fill_pointer)
extern int *index_in_uncov_stack;  // [0, e_num): inverse of uncov_stack
extern int *dscore;                // [1, v_num]
extern int64_t *time_stamp;        // [1, v_num]
extern int *v_in_c;                // [1, v_num]: 1 in the cover, else 0
extern int *remove_cand;           // [0, remove_cand_size): cover members
// [0, v_num]: a member's dscore, kept by the search's own moves so that
// the choice of the vertex to remove reads one contiguous array, and
// INT32_MIN for every other vertex (and at 0); reset_remove_cand() fills
// it afresh.
extern int *member_score;
extern int *index_in_remove_cand;  // [1, v_num]: inverse of remove_cand
extern int *best_v_in_c;           // [1, v_num]
extern int *conf_change;           // [1, v_num]
extern int *my_heap;               // [0, my_heap_count)
extern int *pos_in_my_heap;        // [1, v_num]: inverse of my_heap
extern int my_heap_count;

/*------------------------------------------------------------------------*/

// Reads a DIMACS graph. Returns 1 when the graph is loaded and every array
// allocated; returns 0 having allocated nothing otherwise, with the reason
// in instance_error(). A large graph is read and its lists built by several
// threads, all of them joined before it returns; the store is the same as
// one thread would build.
int build_instance(const char *path);

// The same from an open stream, which the caller closes. With
// accept_short_section an edge section shorter than the problem line
// announces is not a fault: e_num is the number of edges read, and
// instance_announced_edges() the number announced.
int build_instance_from_file(FILE *file, bool accept_short_section);
int64_t instance_announced_edges();

// Installs a graph given as an edge list (vertices 1..n), allocating every
// array exactly as build_instance does. Front ends that read other formats
// use it. Returns 1 on success, 0 (nothing allocated) when it does not fit.
int build_instance_from_edges(int n, int64_t m, const Edge *edges);

void free_memory();

// Why the last build_instance() failed ("line 12: vertex 0 is outside
// 1..10"), and the 1-based line of the file where the fault stands (0 when
// the fault has no line, such as a file that cannot be opened).
const std::string &instance_error();
int64_t instance_error_line();
