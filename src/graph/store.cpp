#include "graph/store.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "graph/big_array.h"
#include "graph/instance.h"
#include "graph/memory.h"
#include "graph/side_by_side.h"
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
// True from a read that left the incidence lists unfilled until
// fill_incidences() or release.
static bool incidences_left;
// The reader's count of the lists' blocks, until the store is released:
// kept for the incidences' pass too, which cuts the same blocks from the
// same edges.
static BlockCounts given_counts;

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
  incidences_left = false;
  given_counts = BlockCounts{};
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
                    ReadFault &fault, bool clear) {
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
  my_heap_count = 0;
  if (clear) clear_store();
  return true;
}

void clear_store() {
  // An array mapped on its own comes fresh from the kernel, all zeros (null
  // pointers): only those on the heap are cleared, so that the pages of
  // the mapped ones are first touched by their writers (the list building's
  // threads, the member list after the greedy cover) rather than here, on
  // the reader's thread, while it scans. Fresh they are: allocate_store
  // takes no store that is not new, and release_store unmaps every array,
  // so no earlier graph's degrees, lists or member places are left.
  const size_t slots = size_t(v_num) + 1;
  if (on_heap(sizeof(int *) * slots))
    for (size_t v = 0; v < slots; v++) v_adj[v] = v_edges[v] = nullptr;
  if (on_heap(sizeof(int) * slots)) {
    memset(v_edge_count, 0, sizeof(int) * slots);
    memset(index_in_remove_cand, 0, sizeof(int) * slots);
  }
}

int64_t store_edge_room() { return edge_slots; }

int store_fill_ranges(void *ranges[], size_t lengths[]) {
  ranges[0] = edge;
  lengths[0] = sizeof(Edge) * size_t(edge_slots);
  ranges[1] = adj_block;
  ranges[2] = inc_block;
  lengths[1] = lengths[2] = sizeof(int) * size_t(block_slots);
  // Incidences left for later are no page of the read's.
  return incidences_later() ? 2 : 3;
}

// Which of the two lists a building pass writes: both while reading, or
// the neighbours alone and the incidences later (incidences_later()).
enum class Lists { both, neighbours, incidences };

bool incidence_lists_later = false;

// The graphs whose lists are built in blocks (below) and, when vcover
// asks, in two goes: there the incidences are 80 MB of fresh pages on
// 10,000,000 edges, which nothing before the search reads.
static bool blocked_lists() {
  return v_num >= (1 << 16) && 2 * int64_t(e_num) >= (int64_t(1) << 21);
}

bool incidences_later() { return incidence_lists_later && blocked_lists(); }

bool incidences_pending() { return incidences_left; }

// Points v_edges[v] at the start of v's incidences and fills the padding
// behind the last list.
static void place_incidences() {
  const int64_t incidences = 2 * int64_t(e_num);
  for (int v = 1; v <= v_num; v++)
    v_edges[v] = inc_block + (v_adj[v] - adj_block);
  for (int64_t i = incidences; i < incidences + list_padding; i++)
    inc_block[i] = 0;
}

void place_lists() {
  int64_t incidences = 2 * int64_t(e_num);
  assert(incidences + list_padding <= block_slots);
  int64_t offset = 0;
  for (int v = 1; v <= v_num; v++) {
    v_adj[v] = adj_block + offset;
    offset += v_edge_count[v];
  }
  assert(offset == incidences);
  // Edge 0 and vertex 1 in the padding: the moves may read a few entries
  // past the last list (to prefetch), and find valid numbers there.
  for (int64_t i = incidences; i < incidences + list_padding; i++)
    adj_block[i] = 1;
  place_incidences();
}

// Fills the lists of vertices lo..hi-1 from the whole edge list, in edge
// order, with v_adj[v] and v_edges[v] as the cursors of v's lists, then
// winds the cursors back.
template <Lists lists> static void fill_lists(int lo, int hi) {
  constexpr bool adj_on = lists != Lists::incidences,
                 inc_on = lists != Lists::neighbours;
  int **adj = v_adj, **inc = v_edges;
  const Edge *edges = edge;
  const int m = e_num;
  const unsigned base = unsigned(lo), width = unsigned(hi - lo);
  for (int e = 0; e < m; e++) {
    int a = edges[e].end1, b = edges[e].end2;
    if (unsigned(a) - base < width) {
      if (adj_on) *adj[a]++ = b;
      if (inc_on) *inc[a]++ = e;
    }
    if (unsigned(b) - base < width) {
      if (adj_on) *adj[b]++ = a;
      if (inc_on) *inc[b]++ = e;
    }
  }
}

template <Lists lists> static void wind_back(int lo, int hi) {
  for (int v = lo; v < hi; v++) {
    if (lists != Lists::incidences) v_adj[v] -= v_edge_count[v];
    if (lists != Lists::neighbours) v_edges[v] -= v_edge_count[v];
  }
}

// Threads for the plain list building: ranges of vertices (balanced by
// incidences) are filled side by side, each reading the whole edge list.
// Two at most, so that the reader's CPU time stays within twice its wall
// time; the lists come out the same whatever the count.
constexpr int64_t incidences_per_thread = int64_t(1) << 20;
constexpr int most_list_threads = 2;

static int list_threads(int64_t incidences) {
  int64_t by_size = incidences / incidences_per_thread;
  int64_t cores = usable_cores();
  return int(std::max<int64_t>(
      1, std::min<int64_t>({by_size, cores, int64_t(most_list_threads)})));
}

template <Lists lists> static void fill_lists_side_by_side() {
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
  side_by_side(unsigned(ranges), [&](unsigned r) {
    fill_lists<lists>(bound[r], bound[r + 1]);
  });
  wind_back<lists>(1, v_num + 1);
}

/*------------------------------------------------------------------------*/
// The lists of a graph with many vertices, in two passes that stay in the
// caches: the plain fill writes each incidence to a list of its own among
// two per vertex, a miss for nearly every one once the lists outgrow the
// caches. Vertices are cut into blocks of 2^shift numbers, about
// block_incidences incidences each. The first pass walks the edge list
// once (two threads, each a half of it) and appends each incidence to its
// block's stretch of the list blocks (one write stream per block and
// list), with the vertex's place within its block beside it in a scratch
// array; a block's stretch is where its vertices' lists lie, so the second
// pass sorts each stretch within itself, through a copy the size of a
// stretch, into the vertices' lists. Both passes keep edge order, so the
// lists are the plain fill's. While reading, the scratch is edge_weight's
// memory, which nothing reads before every weight is set (after the
// greedy construction's report), and the copy of a stretch too large for a thread's buffer (a
// hub's) is made in uncov_stack and index_in_uncov_stack, which the greedy
// construction does not read either; for the incidences left for later,
// the scratch is uncov_stack and the copy index_in_uncov_stack, which hold
// nothing between the greedy cover (no edge uncovered) and the search.
//
// Where a pass writes the neighbours and a neighbour's number and a place
// fit in 32 bits together (u10m: 20 and 11 bits), the place rides in the
// neighbour's entry above its number instead of in the scratch: the first
// pass then writes one stream per block instead of two and 4 bytes per
// incidence instead of 6, and the read faults in no scratch pages (40 MB
// on 10,000,000 edges).

constexpr int64_t block_incidences = int64_t(1) << 16;
// The most vertices in a block: their places are 16-bit.
constexpr int most_shift = 16;

struct Blocks {
  int shift = 0;
  int count = 0;                // blocks 0..count-1 hold vertices 0..v_num
  std::vector<int64_t> start;   // block b's stretch is [start[b], start[b+1])
  // The first pass's shares of the edge list, [bound[t], bound[t + 1]),
  // and the cursor of each in each block: a share's incidences in a block
  // go after those of the shares before it.
  std::vector<int> bound;
  std::vector<std::vector<int64_t>> at;
  int64_t stretch(int b) const { return start[size_t(b) + 1] - start[size_t(b)]; }
};

// Where a block's incidences keep their vertices' places: apart, in a
// 16-bit scratch entry each, or above the neighbour in its entry.
struct PlacesApart {
  uint16_t *place;
  void put(int *adj, int64_t i, int neighbour, int where) const {
    adj[i] = neighbour;
    place[i] = uint16_t(where);
  }
  unsigned where(int, int64_t i) const { return place[i]; }
  int neighbour(int entry) const { return entry; }
};

struct PlacesAbove {
  int shift;       // bits of the neighbour's number
  unsigned below;  // their mask
  void put(int *adj, int64_t i, int neighbour, int where) const {
    adj[i] = int(unsigned(neighbour) | unsigned(where) << shift);
  }
  unsigned where(int entry, int64_t) const { return unsigned(entry) >> shift; }
  int neighbour(int entry) const { return int(unsigned(entry) & below); }
};

bool block_places_apart = false;

// The blocks, their stretches and the shares' cursors, from a count of
// each share's incidences per block made side by side (the counts fit in
// a core's cache, the edge list is read in order): no degree is needed,
// so that the reader need not count them first on one thread.
static int block_shift() {
  const int64_t incidences = 2 * int64_t(e_num);
  int shift = 0;
  while (shift < most_shift &&
         (int64_t(1) << (shift + 1)) * incidences <=
             block_incidences * (int64_t(v_num) + 1))
    shift++;
  return shift;
}

int list_block_shift() { return blocked_lists() ? block_shift() : -1; }

void give_block_counts(BlockCounts counts) {
  given_counts = std::move(counts);
}

// The reader's count as `threads` runs of the edge list, when it counted
// the blocks of this store's graph.
static bool take_given_counts(Blocks &k, unsigned threads) {
  const BlockCounts &c = given_counts;
  if (c.shift != k.shift || c.bound.size() != 3 || c.bound[0] != 0 ||
      c.bound[2] != e_num || c.in.size() != 2 ||
      c.in[0].size() != size_t(k.count) || c.in[1].size() != size_t(k.count))
    return false;
  if (threads == 2) {
    k.bound = c.bound;
    k.at = c.in;
    return true;
  }
  if (threads != 1) return false;
  k.bound = {0, e_num};
  k.at.assign(1, c.in[0]);
  for (size_t b = 0; b < size_t(k.count); b++) k.at[0][b] += c.in[1][b];
  return true;
}

static Blocks cut_blocks(unsigned threads) {
  Blocks k;
  const int64_t incidences = 2 * int64_t(e_num);
  k.shift = block_shift();
  k.count = int((int64_t(v_num) >> k.shift) + 1);
  if (!take_given_counts(k, threads)) {
    k.bound.resize(threads + 1);
    for (unsigned t = 0; t <= threads; t++)
      k.bound[t] = int(int64_t(e_num) * t / threads);
    k.at.assign(threads, std::vector<int64_t>(size_t(k.count), 0));
    side_by_side(threads, [&](unsigned t) {
      int64_t *in = k.at[t].data();
      const Edge *edges = edge;
      const int shift = k.shift;
      for (int e = k.bound[t]; e < k.bound[t + 1]; e++) {
        in[edges[e].end1 >> shift]++;
        in[edges[e].end2 >> shift]++;
      }
    });
  }
  k.start.resize(size_t(k.count) + 1);
  int64_t offset = 0;
  for (int b = 0; b < k.count; b++) {
    k.start[size_t(b)] = offset;
    for (unsigned t = 0; t < threads; t++) {
      int64_t here = k.at[t][size_t(b)];
      k.at[t][size_t(b)] = offset;
      offset += here;
    }
  }
  assert(offset == incidences);
  k.start[size_t(k.count)] = incidences;
  return k;
}

// The first pass: every incidence into its block's stretch, in edge order,
// for the edges from..to-1, from the cursors `at`.
template <Lists lists, typename P>
static void scatter_to_blocks(const Blocks &k, P places, int from, int to,
                              int64_t *at) {
  constexpr bool adj_on = lists != Lists::incidences,
                 inc_on = lists != Lists::neighbours;
  int *adj = adj_block, *inc = inc_block;
  const Edge *edges = edge;
  const int shift = k.shift;
  const int mask = (1 << shift) - 1;
  for (int e = from; e < to; e++) {
    int a = edges[e].end1, b = edges[e].end2;
    int64_t i = at[a >> shift]++;
    if (inc_on) inc[i] = e;
    if constexpr (adj_on)
      places.put(adj, i, b, a & mask);
    else
      places.place[i] = uint16_t(a & mask);
    int64_t j = at[b >> shift]++;
    if (inc_on) inc[j] = e;
    if constexpr (adj_on)
      places.put(adj, j, a, b & mask);
    else
      places.place[j] = uint16_t(b & mask);
  }
}

// The vertices of block b: first..last (first may be vertex 0's block
// start, which no incidence names).
static void block_vertices(const Blocks &k, int b, int &first, int &last) {
  first = b << k.shift;
  last = int(std::min<int64_t>(v_num, (int64_t(b + 1) << k.shift) - 1));
}

// Where a pass that builds the neighbours sets each vertex's degree and
// the starts of its lists, block b's from the places in its stretch (in
// a core's cache, where the reader's count was a scattered increment per
// incidence), and leaves each vertex's list start in cursor.
template <Lists lists, typename P>
static void place_block(const Blocks &k, P places, int b, int64_t *cursor) {
  int first, last;
  block_vertices(k, b, first, last);
  const int64_t from = k.start[size_t(b)], length = k.stretch(b);
  if (lists == Lists::incidences) {
    for (int v = std::max(1, first); v <= last; v++)
      cursor[v - first] = v_adj[v] - adj_block;
    return;
  }
  const int width = last - first + 1;
  std::fill(cursor, cursor + width, 0);
  for (int64_t i = from; i < from + length; i++)
    cursor[places.where(adj_block[i], i)]++;
  int64_t offset = from;
  for (int v = std::max(1, first); v <= last; v++) {
    int64_t degree = cursor[v - first];
    v_edge_count[v] = int(degree);
    v_adj[v] = adj_block + offset;
    if (lists == Lists::both) v_edges[v] = inc_block + offset;
    cursor[v - first] = offset;
    offset += degree;
  }
}

// The second pass on block b, through a copy of its stretch in
// copy_adj/copy_inc (each needed only for the list it sorts).
template <Lists lists, typename P>
static void sort_block(const Blocks &k, P places, int b, int *copy_adj,
                       int *copy_inc, int64_t *cursor) {
  constexpr bool adj_on = lists != Lists::incidences,
                 inc_on = lists != Lists::neighbours;
  place_block<lists>(k, places, b, cursor);
  const int64_t from = k.start[size_t(b)], length = k.stretch(b);
  if (length == 0) return;
  int *adj = adj_block, *inc = inc_block;
  if (adj_on) memcpy(copy_adj, adj + from, sizeof(int) * size_t(length));
  if (inc_on) memcpy(copy_inc, inc + from, sizeof(int) * size_t(length));
  for (int64_t i = 0; i < length; i++) {
    const int entry = adj_on ? copy_adj[i] : 0;
    int64_t to = cursor[places.where(entry, from + i)]++;
    if (adj_on) adj[to] = places.neighbour(entry);
    if (inc_on) inc[to] = copy_inc[i];
  }
}

// The two passes for `lists` on the blocks k, with the places kept as
// `places` says and a hub's stretch copied into big_adj and big_inc (room
// for the edge room each, those of the lists written). A pass that builds
// the neighbours also sets the degrees and places the lists.
template <Lists lists, typename P>
static void sort_into_blocks(Blocks k, P places, unsigned threads,
                             int *big_adj, int *big_inc) {
  const int64_t incidences = 2 * int64_t(e_num);
  side_by_side(threads, [&](unsigned t) {
    scatter_to_blocks<lists>(k, places, k.bound[t], k.bound[t + 1],
                             k.at[t].data());
  });

  // Stretches up to four blocks' worth are sorted side by side, each
  // thread through a buffer of its own; the larger ones after, one by one.
  const int64_t buffer = 4 * block_incidences;
  int middle = 0;
  for (int64_t half = incidences / 2; middle < k.count &&
                                      k.start[size_t(middle)] < half;)
    middle++;
  const int bound[3] = {0, threads == 2 ? middle : k.count, k.count};
  const size_t block_width = size_t(1) << k.shift;
  const size_t copies = lists == Lists::both ? 2 : 1;
  side_by_side(threads, [&](unsigned t) {
    std::vector<int> copy(size_t(copies * buffer));
    std::vector<int64_t> cursor(block_width);
    int *copy_adj = copy.data(),
        *copy_inc = copy.data() + (copies - 1) * size_t(buffer);
    for (int b = bound[t]; b < bound[t + 1]; b++)
      if (k.stretch(b) <= buffer)
        sort_block<lists>(k, places, b, copy_adj, copy_inc, cursor.data());
  });
  std::vector<int64_t> cursor(block_width);
  for (int b = 0; b < k.count; b++) {
    const int64_t length = k.stretch(b);
    if (length <= buffer) continue;
    if (length <= store_edge_room()) {
      sort_block<lists>(k, places, b, big_adj, big_inc, cursor.data());
    } else {
      // More than half of all incidences in one block: filled from the
      // edge list, as the plain fill does.
      place_block<lists>(k, places, b, cursor.data());
      int first, last;
      block_vertices(k, b, first, last);
      first = std::max(1, first);
      fill_lists<lists>(first, last + 1);
      wind_back<lists>(first, last + 1);
    }
  }
}

// The two passes for `lists`, with the places in the neighbours' entries
// where they fit, else in `place` (a 16-bit place per incidence, which
// then needs room for two per edge slot).
template <Lists lists>
static bool build_lists_in_blocks(uint16_t *place, int *big_adj,
                                  int *big_inc) {
  const int64_t incidences = 2 * int64_t(e_num);
  const unsigned threads =
      incidences >= 2 * incidences_per_thread && usable_cores() > 1 ? 2 : 1;
  if constexpr (lists != Lists::incidences) {
    const int number_bits = int(std::bit_width(unsigned(v_num)));
    Blocks k = cut_blocks(threads);
    if (!block_places_apart && number_bits + k.shift <= 32) {
      const PlacesAbove above{number_bits, (1u << number_bits) - 1};
      sort_into_blocks<lists>(std::move(k), above, threads, big_adj,
                              big_inc);
      return true;
    }
    if (2 * store_edge_room() < incidences) return false;
    sort_into_blocks<lists>(std::move(k), PlacesApart{place}, threads,
                            big_adj, big_inc);
    return true;
  }
  if (2 * store_edge_room() < incidences) return false;
  sort_into_blocks<lists>(cut_blocks(threads), PlacesApart{place}, threads,
                          big_adj, big_inc);
  return true;
}

// The degrees from the edge list, for the plain fill where the blocks'
// own count could not be made.
static void count_degrees() {
  memset(v_edge_count, 0, sizeof(int) * (size_t(v_num) + 1));
  for (int64_t e = 0; e < e_num; e++) {
    v_edge_count[edge[e].end1]++;
    v_edge_count[edge[e].end2]++;
  }
}

bool degrees_from_lists() { return blocked_lists(); }

void build_lists() {
  incidences_left = false;
  if (!blocked_lists()) {
    place_lists();
    fill_lists_side_by_side<Lists::both>();
    return;
  }
  // With the incidences later, v_edges stays null until fill_incidences():
  // its array is mapped (blocked lists are of large graphs) and new.
  const bool later = incidence_lists_later;
  uint16_t *place = reinterpret_cast<uint16_t *>(edge_weight);
  try {
    bool built =
        later ? build_lists_in_blocks<Lists::neighbours>(place, uncov_stack,
                                                         nullptr)
              : build_lists_in_blocks<Lists::both>(place, uncov_stack,
                                                   index_in_uncov_stack);
    if (built) {
      // Edge 0 and vertex 1 in the padding, as place_lists() leaves it.
      const int64_t end = 2 * int64_t(e_num);
      std::fill(adj_block + end, adj_block + end + list_padding, 1);
      if (!later) std::fill(inc_block + end, inc_block + end + list_padding, 0);
      incidences_left = later;
      return;
    }
  } catch (const std::bad_alloc &) {
    // Its buffers could not be had: the plain fill needs none, and
    // rewrites every list whatever the blocks left in them.
  }
  count_degrees();
  place_lists();
  fill_lists_side_by_side<Lists::both>();
}

void fill_incidences() {
  if (!incidences_left) return;
  incidences_left = false;
  place_incidences();
  uint16_t *place = reinterpret_cast<uint16_t *>(uncov_stack);
  try {
    if (build_lists_in_blocks<Lists::incidences>(place, nullptr,
                                                 index_in_uncov_stack))
      return;
  } catch (const std::bad_alloc &) {
  }
  place_incidences();
  fill_lists_side_by_side<Lists::incidences>();
}

Edge *open_instance(int n, int64_t m) {
  ReadFault &fault = instance_fault_slot();
  fault = {};
  if (n < 0 || m < 0 || m > INT32_MAX) {
    fault.reason = "the graph's counts do not fit in 32 bits";
    return nullptr;
  }
  if (!allocate_store(0, n, m, m, fault)) return nullptr;
  return edge;
}

int close_instance() {
  ReadFault &fault = instance_fault_slot();
  const int n = v_num;
  const bool counted_by_lists = degrees_from_lists();
  for (int64_t e = 0; e < e_num; e++) {
    int a = edge[e].end1, b = edge[e].end2;
    if (a < 1 || a > n || b < 1 || b > n || a == b) {
      release_store();
      fault.reason = "edge " + std::to_string(e) + " is not an edge of 1.." +
                     std::to_string(n);
      return 0;
    }
    if (!counted_by_lists) {
      v_edge_count[a]++;
      v_edge_count[b]++;
    }
  }
  build_lists();
  return 1;
}

int build_instance_from_edges(int n, int64_t m, const Edge *edges) {
  Edge *to = open_instance(n, m);
  if (!to) return 0;
  std::copy_n(edges, m, to);
  return close_instance();
}
