#include "graph/store.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "graph/big_array.h"
#include "graph/instance.h"
#include "graph/memory.h"
#include "graph/store_build.h"

int v_num;
int e_num;
Edge *edge;
int *v_edge_count;
int **v_adj;
int **v_edges;

int *edge_weight;
int *uncov_stack;
int *index_in_uncov_stack;
int *dscore;
int64_t *time_stamp;
int *v_in_c;
int *remove_cand;
int *member_score;
int *index_in_remove_cand;
int *best_v_in_c;
int *conf_change;
int *my_heap;
int *pos_in_my_heap;
int my_heap_count;

// The neighbour lists of all vertices share one block and the incidence
// lists another, in vertex order, so that v_adj[v] and v_edges[v] point
// into them and a vertex's list ends where the next one's begins.
static int *adj_block;
static int *inc_block;
// The counts the mapped arrays were allocated with, which release must
// unmap: the edge room may be below the announced count.
static int64_t edge_slots;
static int64_t block_slots;
static int64_t vertex_slots;

void release_store() {
  release_big(adj_block, block_slots);
  release_big(inc_block, block_slots);
  release_big(edge, edge_slots);
  release_big(edge_weight, edge_slots);
  release_big(uncov_stack, edge_slots);
  release_big(index_in_uncov_stack, edge_slots);
  release_big(dscore, vertex_slots);
  release_big(time_stamp, vertex_slots);
  release_big(v_edges, vertex_slots);
  release_big(v_adj, vertex_slots);
  release_big(v_edge_count, vertex_slots);
  release_big(v_in_c, vertex_slots);
  release_big(remove_cand, vertex_slots);
  release_big(member_score, vertex_slots);
  release_big(index_in_remove_cand, vertex_slots);
  release_big(best_v_in_c, vertex_slots);
  release_big(conf_change, vertex_slots);
  release_big(my_heap, vertex_slots);
  release_big(pos_in_my_heap, vertex_slots);
  edge_slots = block_slots = vertex_slots = 0;
  dscore = nullptr;
  time_stamp = nullptr;
  v_edges = v_adj = nullptr;
  v_edge_count = v_in_c = remove_cand = index_in_remove_cand = nullptr;
  member_score = nullptr;
  best_v_in_c = conf_change = my_heap = pos_in_my_heap = nullptr;
  v_num = e_num = my_heap_count = 0;
}

void free_memory() { release_store(); }

// Bytes the store needs for n vertices and room for m edges: per edge the
// entry, its weight, its two slots in the uncovered set and two incidences
// of two entries each; per vertex the thirteen per-vertex arrays. The
// figure named in the refusal.
static double needed_bytes(int64_t n, int64_t m) {
  double per_edge = sizeof(Edge) + 3 * sizeof(int) + 4 * sizeof(int);
  double per_vertex = 10 * sizeof(int) + sizeof(int64_t) + 2 * sizeof(int *);
  return per_edge * double(m) + per_vertex * double(n + 1);
}

bool allocate_store(int64_t line, int64_t n, int64_t m, int64_t edge_room,
                    ReadFault &fault) {
  assert(n >= 0 && n <= INT32_MAX && m >= 0 && m <= INT32_MAX);
  assert(edge_room >= 0 && edge_room <= m && !edge && !dscore);
  std::string short_of = memory_shortfall(needed_bytes(n, edge_room),
                                          "the graph");
  if (!short_of.empty()) {
    fault = {line, short_of};
    return false;
  }
  v_num = static_cast<int>(n);
  e_num = static_cast<int>(m);
  edge_slots = edge_room;
  block_slots = 2 * edge_room + list_padding;
  vertex_slots = n + 1;
  bool ok = (adj_block = allocate_big<int>(block_slots)) &&
            (inc_block = allocate_big<int>(block_slots)) &&
            (edge = allocate_big<Edge>(edge_room)) &&
            (edge_weight = allocate_big<int>(edge_room)) &&
            (uncov_stack = allocate_big<int>(edge_room)) &&
            (index_in_uncov_stack = allocate_big<int>(edge_room)) &&
            (dscore = allocate_big<int>(n + 1)) &&
            (time_stamp = allocate_big<int64_t>(n + 1)) &&
            (v_edges = allocate_big<int *>(n + 1)) &&
            (v_adj = allocate_big<int *>(n + 1)) &&
            (v_edge_count = allocate_big<int>(n + 1)) &&
            (v_in_c = allocate_big<int>(n + 1)) &&
            (remove_cand = allocate_big<int>(n + 1)) &&
            (member_score = allocate_big<int>(n + 1)) &&
            (index_in_remove_cand = allocate_big<int>(n + 1)) &&
            (best_v_in_c = allocate_big<int>(n + 1)) &&
            (conf_change = allocate_big<int>(n + 1)) &&
            (my_heap = allocate_big<int>(n + 1)) &&
            (pos_in_my_heap = allocate_big<int>(n + 1));
  if (!ok) {
    release_store();
    fault = {line, "out of memory: " +
                       std::to_string(int64_t(needed_bytes(n, edge_room) /
                                              1048576)) +
                       " MB for " + std::to_string(n) + " vertices and " +
                       std::to_string(m) + " edges could not be had"};
    return false;
  }
  for (int64_t v = 0; v <= n; v++) v_adj[v] = v_edges[v] = nullptr;
  memset(v_edge_count, 0, sizeof(int) * size_t(n + 1));
  memset(index_in_remove_cand, 0, sizeof(int) * size_t(n + 1));
  my_heap_count = 0;
  return true;
}

int64_t store_edge_room() { return edge_slots; }

int store_fill_ranges(void *ranges[], size_t lengths[]) {
  ranges[0] = edge;
  lengths[0] = sizeof(Edge) * size_t(edge_slots);
  ranges[1] = adj_block;
  ranges[2] = inc_block;
  lengths[1] = lengths[2] = sizeof(int) * size_t(block_slots);
  return 3;
}

void place_lists() {
  int64_t incidences = 2 * int64_t(e_num);
  assert(incidences + list_padding <= block_slots);
  int64_t offset = 0;
  for (int v = 1; v <= v_num; v++) {
    v_adj[v] = adj_block + offset;
    v_edges[v] = inc_block + offset;
    offset += v_edge_count[v];
  }
  assert(offset == incidences);
  // Edge 0 and vertex 1 in the padding: the moves may read a few entries
  // past the last list (to prefetch), and find valid numbers there.
  for (int64_t i = incidences; i < incidences + list_padding; i++) {
    adj_block[i] = 1;
    inc_block[i] = 0;
  }
}

// Fills the lists of vertices lo..hi-1 from the whole edge list, in edge
// order, with v_adj[v] and v_edges[v] as the cursors of v's lists.
static void fill_lists(int lo, int hi) {
  int **adj = v_adj, **inc = v_edges;
  const Edge *edges = edge;
  const int m = e_num;
  const unsigned base = unsigned(lo), width = unsigned(hi - lo);
  for (int e = 0; e < m; e++) {
    int a = edges[e].end1, b = edges[e].end2;
    if (unsigned(a) - base < width) {
      *adj[a]++ = b;
      *inc[a]++ = e;
    }
    if (unsigned(b) - base < width) {
      *adj[b]++ = a;
      *inc[b]++ = e;
    }
  }
}

// Threads for the list building: its writes scatter over one cursor per
// vertex and list, more lines than a core's cache holds on a dense graph,
// so ranges of vertices (balanced by incidences) are filled side by side,
// each reading the whole edge list. The lists come out the same whatever
// the count; all threads are joined before the store is used.
constexpr int64_t incidences_per_thread = int64_t(1) << 20;
constexpr int most_list_threads = 8;

static int list_threads(int64_t incidences) {
  int64_t by_size = incidences / incidences_per_thread;
  int64_t cores = std::max(1u, std::thread::hardware_concurrency());
  return int(std::max<int64_t>(
      1, std::min<int64_t>({by_size, cores, int64_t(most_list_threads)})));
}

void build_lists() {
  place_lists();
  int64_t incidences = 2 * int64_t(e_num);
  const int ranges = list_threads(incidences);
  std::array<int, most_list_threads + 1> bound;
  bound.fill(v_num + 1);
  bound[0] = 1;
  for (int r = 1, v = 1; r < ranges; r++) {
    int64_t share = incidences * r / ranges;
    while (v <= v_num && v_adj[v] - adj_block < share) v++;
    bound[size_t(r)] = v;
  }
  std::vector<std::thread> workers;
  int r = 1;
  try {
    for (; r < ranges; r++)
      workers.emplace_back(fill_lists, bound[size_t(r)], bound[size_t(r) + 1]);
  } catch (const std::exception &) {
    // No thread to be had: the rest of the ranges here, one after another.
  }
  fill_lists(bound[0], bound[1]);
  for (int k = r; k < ranges; k++)
    fill_lists(bound[size_t(k)], bound[size_t(k) + 1]);
  for (std::thread &worker : workers) worker.join();
  // The cursors stand at the list ends: wind them back.
  for (int v = 1; v <= v_num; v++) {
    v_adj[v] -= v_edge_count[v];
    v_edges[v] -= v_edge_count[v];
  }
}

int build_instance_from_edges(int n, int64_t m, const Edge *edges) {
  ReadFault &fault = instance_fault_slot();
  fault = {};
  if (n < 0 || m < 0 || m > INT32_MAX) {
    fault.reason = "the graph's counts do not fit in 32 bits";
    return 0;
  }
  if (!allocate_store(0, n, m, m, fault)) return 0;
  for (int64_t e = 0; e < m; e++) {
    int a = edges[e].end1, b = edges[e].end2;
    if (a < 1 || a > n || b < 1 || b > n || a == b) {
      release_store();
      fault.reason = "edge " + std::to_string(e) + " is not an edge of 1.." +
                     std::to_string(n);
      return 0;
    }
    edge[e] = edges[e];
    v_edge_count[a]++;
    v_edge_count[b]++;
  }
  build_lists();
  return 1;
}
