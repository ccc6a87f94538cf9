#include "graph/instance.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <new>
#include <thread>
#include <vector>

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

static std::string error_text;
static int64_t error_line;
static int64_t announced_edges;

int64_t instance_announced_edges() { return announced_edges; }

const std::string &instance_error() { return error_text; }
int64_t instance_error_line() { return error_line; }

static int fail(int64_t line, const std::string &what) {
  error_line = line;
  error_text = line > 0 ? "line " + std::to_string(line) + ": " + what : what;
  return 0;
}

/*------------------------------------------------------------------------*/
// Allocation.
//
// The neighbour lists of all vertices share one block and the incidence
// lists another, in vertex order, so that v_adj[v] and v_edges[v] point
// into them and a vertex's list ends where the next one's begins.

static int *adj_block;
static int *inc_block;
// The counts the mapped arrays were allocated with: the edge section may
// end short of the announced count, and release must unmap what was mapped.
static int64_t edge_slots;
static int64_t block_slots;

template <typename T> static T *allocate(int64_t count) {
  return new (std::nothrow) T[static_cast<size_t>(count)];
}

// The arrays sized by the edge count are mapped on their own, starting at
// a 2 MB boundary and asking for transparent huge pages: the reader's
// scattered writes into fresh memory and the search's random reads of
// edge weights then take a page fault and a TLB entry per 2 MB instead of
// per 4 KB. A mapping's tail short of 2 MB stays in small pages, so the
// resident size is what the array needs. Small arrays stay on the heap,
// where a mapping of their own would waste most of a page.
constexpr size_t huge_page = size_t(2) << 20;
constexpr size_t small_arrays = size_t(64) << 10;

static size_t page_round(size_t bytes) {
  return (bytes + 4095) & ~size_t(4095);
}

static void *map_big(size_t bytes) {
  size_t length = page_round(bytes);
  // Over-map by a huge page and cut the ends off so that the array starts
  // on a 2 MB boundary.
  size_t span = length + huge_page;
  void *raw = mmap(nullptr, span, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  uintptr_t at = reinterpret_cast<uintptr_t>(raw);
  uintptr_t begin = (at + huge_page - 1) & ~(huge_page - 1),
            end = begin + length;
  if (begin > at) munmap(raw, begin - at);
  if (at + span > end) munmap(reinterpret_cast<void *>(end), at + span - end);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void *>(begin), length, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void *>(begin);
}

// count is the one the array was allocated with.
template <typename T> static T *allocate_big(int64_t count) {
  size_t bytes = sizeof(T) * static_cast<size_t>(count);
  if (bytes < small_arrays) return allocate<T>(count);
  return static_cast<T *>(map_big(bytes));
}

template <typename T> static void release_big(T *&array, int64_t count) {
  if (!array) return;
  size_t bytes = sizeof(T) * static_cast<size_t>(count);
  if (bytes < small_arrays)
    delete[] array;
  else
    munmap(array, page_round(bytes));
  array = nullptr;
}

static void release_all() {
  release_big(adj_block, block_slots);
  release_big(inc_block, block_slots);
  release_big(edge, edge_slots);
  release_big(edge_weight, edge_slots);
  release_big(uncov_stack, edge_slots);
  release_big(index_in_uncov_stack, edge_slots);
  edge_slots = block_slots = 0;
  delete[] dscore;
  delete[] time_stamp;
  delete[] v_edges;
  delete[] v_adj;
  delete[] v_edge_count;
  delete[] v_in_c;
  delete[] remove_cand;
  delete[] member_score;
  delete[] index_in_remove_cand;
  delete[] best_v_in_c;
  delete[] conf_change;
  delete[] my_heap;
  delete[] pos_in_my_heap;
  edge = nullptr;
  edge_weight = uncov_stack = index_in_uncov_stack = nullptr;
  dscore = nullptr;
  time_stamp = nullptr;
  v_edges = v_adj = nullptr;
  v_edge_count = v_in_c = remove_cand = index_in_remove_cand = nullptr;
  member_score = nullptr;
  best_v_in_c = conf_change = my_heap = pos_in_my_heap = nullptr;
  v_num = e_num = 0;
}

void free_memory() { release_all(); }

// Bytes the store needs for n vertices and m edges: per edge the entry, its
// weight, its two slots in the uncovered set and two incidences of two
// entries each; per vertex the thirteen per-vertex arrays. The figure named
// in the refusal.
static double needed_bytes(int64_t n, int64_t m) {
  double per_edge = sizeof(Edge) + 3 * sizeof(int) + 4 * sizeof(int);
  double per_vertex = 10 * sizeof(int) + sizeof(int64_t) + 2 * sizeof(int *);
  return per_edge * m + per_vertex * (n + 1);
}

static double machine_bytes() {
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? double(pages) * double(size) : 1e18;
}

// Large graphs: while the reader scans, a second thread has the kernel
// fault in (and zero) the pages the scan and the list building will
// write, the edge list first, so that the zeroing is off the reader's
// path. MADV_POPULATE_WRITE maps the pages without touching their
// contents, so it may run over pages the reader is writing.
constexpr size_t prefault_bytes = size_t(16) << 20;

struct Prefault {
  std::thread worker;
  void start() {
#ifdef MADV_POPULATE_WRITE
    size_t edge_bytes = sizeof(Edge) * size_t(edge_slots);
    if (edge_bytes < prefault_bytes) return;
    size_t block_bytes = sizeof(int) * size_t(block_slots);
    void *ranges[3] = {edge, adj_block, inc_block};
    size_t lengths[3] = {page_round(edge_bytes), page_round(block_bytes),
                         page_round(block_bytes)};
    try {
      worker = std::thread([ranges, lengths] {
        // A refusal (an older kernel) only leaves the faults to the reader.
        for (int k = 0; k < 3; k++)
          madvise(ranges[k], lengths[k], MADV_POPULATE_WRITE);
      });
    } catch (const std::exception &) {
    }
#endif
  }
  // Before the arrays are read whole or released.
  void finish() {
    if (worker.joinable()) worker.join();
  }
  ~Prefault() { finish(); }
};

// Allocates every array, in the store's order.
static int allocate_arrays(int64_t line, int64_t n, int64_t m) {
  double need = needed_bytes(n, m), have = machine_bytes();
  if (need > have)
    return fail(line, "the graph needs " +
                          std::to_string(int64_t(need / 1048576)) +
                          " MB, more than the " +
                          std::to_string(int64_t(have / 1048576)) +
                          " MB of memory this machine has");
  v_num = static_cast<int>(n);
  e_num = static_cast<int>(m);
  edge_slots = m;
  // The list blocks are sized from the announced count too (a short
  // section leaves their tail untouched, so not resident).
  block_slots = 2 * m + list_padding;
  bool ok = (adj_block = allocate_big<int>(block_slots)) &&
            (inc_block = allocate_big<int>(block_slots)) &&
            (edge = allocate_big<Edge>(m)) &&
            (edge_weight = allocate_big<int>(m)) &&
            (uncov_stack = allocate_big<int>(m)) &&
            (index_in_uncov_stack = allocate_big<int>(m)) &&
            (dscore = allocate<int>(n + 1)) &&
            (time_stamp = allocate<int64_t>(n + 1)) &&
            (v_edges = allocate<int *>(n + 1)) &&
            (v_adj = allocate<int *>(n + 1)) &&
            (v_edge_count = allocate<int>(n + 1)) &&
            (v_in_c = allocate<int>(n + 1)) &&
            (remove_cand = allocate<int>(n + 1)) &&
            (member_score = allocate<int>(n + 1)) &&
            (index_in_remove_cand = allocate<int>(n + 1)) &&
            (best_v_in_c = allocate<int>(n + 1)) &&
            (conf_change = allocate<int>(n + 1)) &&
            (my_heap = allocate<int>(n + 1)) &&
            (pos_in_my_heap = allocate<int>(n + 1));
  if (!ok) {
    release_all();
    return fail(line, "out of memory for " + std::to_string(n) +
                          " vertices and " + std::to_string(m) + " edges");
  }
  for (int64_t v = 0; v <= n; v++) v_adj[v] = v_edges[v] = nullptr;
  memset(v_edge_count, 0, sizeof(int) * size_t(n + 1));
  // The search's moves index the score list through this map; slot 0
  // keeps every write in bounds before the first listing.
  memset(index_in_remove_cand, 0, sizeof(int) * size_t(n + 1));
  my_heap_count = 0;
  return 1;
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

// Builds the per-vertex lists from the edge list and v_edge_count, with
// v_adj[v] and v_edges[v] as the cursors of v's lists, wound back to the
// list starts at the end.
// Points v_adj[v] and v_edges[v] at the starts of v's lists, sized by
// v_edge_count, and fills the padding behind the last list.
static void place_lists() {
  int64_t incidences = 2 * int64_t(e_num);
  int64_t offset = 0;
  for (int v = 1; v <= v_num; v++) {
    v_adj[v] = adj_block + offset;
    v_edges[v] = inc_block + offset;
    offset += v_edge_count[v];
  }
  // Edge 0 and vertex 1 in the padding: the moves may read a few entries
  // past the last list (to prefetch), and find valid numbers there.
  for (int64_t i = incidences; i < incidences + list_padding; i++) {
    adj_block[i] = 1;
    inc_block[i] = 0;
  }
}

static int build_lists() {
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
  for (int v = 1; v <= v_num; v++) {
    v_adj[v] -= v_edge_count[v];
    v_edges[v] -= v_edge_count[v];
  }
  return 1;
}

int build_instance_from_edges(int n, int64_t m, const Edge *edges) {
  error_text.clear();
  error_line = 0;
  if (n < 0 || m < 0 || m > INT32_MAX)
    return fail(0, "the graph's counts do not fit in 32 bits");
  if (!allocate_arrays(0, n, m)) return 0;
  for (int64_t e = 0; e < m; e++) {
    int a = edges[e].end1, b = edges[e].end2;
    if (a < 1 || a > n || b < 1 || b > n || a == b) {
      release_all();
      return fail(0, "edge " + std::to_string(e) + " is not an edge of 1.." +
                         std::to_string(n));
    }
    edge[e] = edges[e];
    v_edge_count[a]++;
    v_edge_count[b]++;
  }
  return build_lists();
}

/*------------------------------------------------------------------------*/
// The DIMACS reader.
//
// The file is read in fixed-size blocks into one buffer; nothing else of it
// is kept. Each edge is first tried by a fast scanner that handles the
// common shape (tag, white space, two short unsigned or signed numbers,
// all inside the buffered bytes) and bails out on anything else, leaving
// the edge to the general scanner below, which takes one byte at a time
// exactly as the token rules say and produces every rejection. So the fast
// scanner never has to be right about a fault, only about a good edge.

namespace {

constexpr size_t block_size = size_t(1) << 20;
// The fast scanner starts an edge only with this many bytes buffered after
// it, so that a typical edge never meets the end of the buffer; it bails
// out should a token reach the end anyway.
constexpr size_t fast_margin = 4096;

// isspace and isdigit of the C locale, which the reader is defined by.
struct CharClass {
  unsigned char space[256] = {};
  CharClass() {
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r'}) space[c] = 1;
  }
};
const CharClass char_class;
inline bool is_space(int c) { return c >= 0 && char_class.space[c]; }
inline bool is_digit(int c) { return unsigned(c - '0') < 10; }

struct Reader {
  FILE *file;
  unsigned char *buffer = nullptr;  // block_size + fast_margin + 1 bytes
  size_t pos = 0, end = 0;          // unread bytes are [pos, end)
  bool at_eof = false;
  bool read_error = false;
  int64_t line = 1;
  int64_t token_line = 0;  // line of the last item read

  // Moves the unread bytes to the front and reads up to a block behind
  // them. Returns false when nothing more could be read.
  bool refill() {
    if (at_eof) return false;
    if (pos > 0) {
      memmove(buffer, buffer + pos, end - pos);
      end -= pos;
      pos = 0;
    }
    size_t room = block_size + fast_margin - end;
    size_t got = fread(buffer + end, 1, room, file);
    end += got;
    if (got < room) {
      at_eof = true;
      if (ferror(file)) read_error = true;
    }
    // A NUL stops every scanning loop of the fast scanner at the end.
    buffer[end] = 0;
    return got > 0;
  }
  int next() {
    if (pos == end && !refill()) return EOF;
    int c = buffer[pos++];
    if (c == '\n') line++;
    return c;
  }
  void back(int c) {
    if (c == EOF) return;
    if (c == '\n') line--;
    pos--;  // next() never refills between handing out c and this
  }
  int skip_space() {
    int c;
    do c = next();
    while (c != EOF && is_space(c));
    if (c != EOF) token_line = line;
    return c;
  }
};

enum class Scan { ok, end, not_number, too_large };

// A decimal integer with optional sign after optional white space, as "%d"
// takes it, but refusing what does not fit in 32 bits.
Scan scan_int(Reader &in, int64_t &value, std::string &text) {
  int c = in.skip_space();
  if (c == EOF) return Scan::end;
  text.clear();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    text += char(c);
    c = in.next();
  }
  if (c == EOF || !is_digit(c)) {
    while (c != EOF && !is_space(c) && text.size() < 20) {
      text += char(c);
      c = in.next();
    }
    return Scan::not_number;
  }
  int64_t v = 0;
  bool big = false;
  while (c != EOF && is_digit(c)) {
    if (text.size() < 24) text += char(c);
    if (v <= INT32_MAX) v = v * 10 + (c - '0');
    if (v > int64_t(INT32_MAX) + 1) big = true;
    c = in.next();
  }
  in.back(c);
  if (negative) v = -v;
  if (big || v > INT32_MAX || v < INT32_MIN) return Scan::too_large;
  value = v;
  return Scan::ok;
}

// One count of the problem line: like scan_int, but a missing number
// leaves the count at 0, as sscanf leaves an unconverted field.
bool parse_count(const char *&p, int64_t &value, bool &present) {
  while (*p && is_space(static_cast<unsigned char>(*p))) p++;
  const char *q = p;
  if (*q == '+' || *q == '-') q++;
  present = is_digit(static_cast<unsigned char>(*q));
  if (!present) return true;
  bool negative = *p == '-';
  int64_t v = 0;
  for (; is_digit(static_cast<unsigned char>(*q)); q++)
    if ((v = v * 10 + (*q - '0')) > int64_t(INT32_MAX) + 1) return false;
  v = negative ? -v : v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = v;
  p = q;
  return true;
}

const char *skip_word(const char *p) {
  while (*p && is_space(static_cast<unsigned char>(*p))) p++;
  while (*p && !is_space(static_cast<unsigned char>(*p))) p++;
  return p;
}

// The general scanner: one edge, byte by byte. Returns 1 with the edge
// stored, 0 on a fault, 2 when the section ended at edge e.
int read_edge_slowly(Reader &in, int e, std::string &text) {
  int tag = in.skip_space();
  if (tag == EOF) return 2;
  int after = in.next();
  if (after != EOF && !is_space(after) && !is_digit(after) && after != '+' &&
      after != '-') {
    std::string word(1, char(tag));
    while (after != EOF && !is_space(after) && word.size() < 20) {
      word += char(after);
      after = in.next();
    }
    return fail(in.token_line,
                "edge tag \"" + word + "\" is more than one character");
  }
  in.back(after);
  int64_t ends[2];
  for (int k = 0; k < 2; k++) {
    switch (scan_int(in, ends[k], text)) {
    case Scan::end:
      return 2;
    case Scan::not_number:
      return fail(in.token_line,
                  "vertex \"" + text + "\" is not a decimal integer");
    case Scan::too_large:
      return fail(in.token_line, "number " + text + " does not fit in 32 bits");
    case Scan::ok:
      break;
    }
    if (ends[k] < 1 || ends[k] > v_num)
      return fail(in.token_line, "vertex " + std::to_string(ends[k]) +
                                     " is outside 1.." + std::to_string(v_num));
  }
  if (ends[0] == ends[1])
    return fail(in.token_line,
                "edge from vertex " + std::to_string(ends[0]) + " to itself");
  edge[e].end1 = static_cast<int>(ends[0]);
  edge[e].end2 = static_cast<int>(ends[1]);
  v_edge_count[ends[0]]++;
  v_edge_count[ends[1]]++;
  return 1;
}

// The fast scanner on the buffered bytes from p: one vertex number in
// 1..n after white space, at most nine digits. Returns 0 to bail out.
inline int fast_vertex(const unsigned char *&p, int64_t &line, int n) {
  while (char_class.space[*p]) line += *p++ == '\n';
  if (*p == '+') p++;
  unsigned d = unsigned(*p) - '0';
  if (d > 9) return 0;  // '-', no digit, or the end of the buffer
  unsigned v = d;
  const unsigned char *first = p++;
  while ((d = unsigned(*p) - '0') <= 9) {
    v = v * 10 + d;
    p++;
  }
  if (p - first > 9 || v - 1 >= unsigned(n)) return 0;
  return int(v);
}

// The fast scanner on one edge from its tag at p: the tag, then two
// different vertex numbers. Returns false to bail out; the caller tells
// whether the second number may go on past what is buffered.
inline bool fast_edge(const unsigned char *&p, int64_t &line, int n, int &a,
                      int &b) {
  unsigned after = p[1];
  if (!(char_class.space[after] || is_digit(int(after)) || after == '+'))
    return false;
  p++;
  a = fast_vertex(p, line, n);
  b = a ? fast_vertex(p, line, n) : 0;
  return b && a != b;
}

int read_edges(Reader &in, bool accept_short_section, int first_edge) {
  std::string text;
  const int n = v_num;
  Edge *out = edge;
  int *count = v_edge_count;
  const int m = e_num;
  for (int e = first_edge; e < m; e++) {
    if (in.end - in.pos < fast_margin) in.refill();
    {
      // The fast scanner takes edge after edge while fast_margin bytes (or
      // the rest of the file) lie ahead, on local copies of the position
      // and the line, committed at the last good edge.
      const unsigned char *const stop = in.buffer + in.end;
      const unsigned char *const limit =
          in.at_eof ? stop : stop - fast_margin;
      const unsigned char *good = in.buffer + in.pos;
      int64_t good_line = in.line;
      const int first = e;
      while (e < m && good <= limit) {
        const unsigned char *p = good;
        int64_t line = good_line;
        while (char_class.space[*p]) line += *p++ == '\n';
        if (p >= stop) break;
        int a, b;
        if (!fast_edge(p, line, n, a, b) || p >= stop) break;
        out[e].end1 = a;
        out[e].end2 = b;
        count[a]++;
        count[b]++;
        good = p;
        good_line = line;
        e++;
      }
      if (e > first) {
        in.pos = size_t(good - in.buffer);
        in.line = in.token_line = good_line;
      }
      if (e == m) break;
      // Out of margin: refill and go on; a bail-out: the general scanner.
      if (good > limit) {
        e--;
        continue;
      }
    }
    switch (read_edge_slowly(in, e, text)) {
    case 1:
      continue;
    case 0:
      return 0;
    }
    if (in.read_error) return fail(0, "the file cannot be read");
    if (accept_short_section) {
      // The arrays keep the announced size; only e_num shrinks.
      e_num = e;
      return 1;
    }
    return fail(in.token_line, "the edge section ends after " +
                                   std::to_string(e) + " of the " +
                                   std::to_string(e_num) +
                                   " edges the problem line announces");
  }
  return 1;
}

// Large files are scanned by several threads: the rest of the file is cut
// into chunks at line ends, each chunk read with pread into a buffer of its
// thread and scanned by the fast scanner's rules, first only to count its
// edges and lines, then again to store them where the counts say. This is
// exact only while every chunk is a whole number of edges in the common
// shape; at the first chunk that is not, the block reader takes over at the
// end of that chunk's last good edge, so that every fault is found and
// reported by the same code, on the same line, as in a file read whole.
#ifndef VCOVER_SMALL_CHUNKS
constexpr size_t chunk_bytes = size_t(1) << 19;
constexpr size_t boundary_window = size_t(64) << 10;  // to find a line end
constexpr int64_t parallel_min_bytes = int64_t(16) << 20;
constexpr int64_t bytes_per_thread = int64_t(4) << 20;
#else
// The fuzzing build: tiny chunks, so that the fuzzer's short inputs are
// cut into many and read by several threads.
constexpr size_t chunk_bytes = 64;
constexpr size_t boundary_window = 32;
constexpr int64_t parallel_min_bytes = 128;
constexpr int64_t bytes_per_thread = 64;
#endif
constexpr int most_scan_threads = 12;
// Bytes of chunk histograms taken whatever the graph's size.
constexpr int64_t histogram_budget = int64_t(1) << 20;
static_assert(boundary_window < chunk_bytes);

struct ChunkScan {
  int64_t edges = 0;     // good edges from the chunk's start
  int64_t newlines = 0;  // in the whole chunk, when it is clean
  bool clean = false;    // nothing but good edges and white space
  int64_t good_bytes = 0;     // from the start to the end of the last good edge
  int64_t good_newlines = 0;  // newlines in those bytes
};

// The fast scanner's rules over [p, end), where *end is a NUL: at most
// `limit` edges, stored into out when it is given.
ChunkScan scan_chunk(const unsigned char *p, const unsigned char *end, int n,
                     int64_t limit, Edge *out, int *count) {
  ChunkScan r;
  const unsigned char *const first = p;
  const unsigned char *good = p;
  int64_t line = 0, good_line = 0, k = 0;
  for (;;) {
    while (char_class.space[*p]) line += *p++ == '\n';
    if (p >= end) {
      r.clean = true;
      break;
    }
    if (k == limit) break;
    // A chunk ends at a line end or the end of the file, so a number that
    // reaches the end is whole.
    int a, b;
    if (!fast_edge(p, line, n, a, b)) break;
    if (out) {
      out[k].end1 = a;
      out[k].end2 = b;
    }
    if (count) {
      count[a]++;
      count[b]++;
    }
    k++;
    good = p;
    good_line = line;
  }
  r.edges = k;
  r.newlines = line;
  r.good_bytes = good - first;
  r.good_newlines = good_line;
  return r;
}

// What a pass over the chunks does with each one.
enum class Pass { count, store, store_and_list };

struct ParallelSection {
  int fd;
  int n;
  std::vector<int64_t> start;  // chunk j is [start[j], start[j + 1])
  std::vector<ChunkScan> scans;
  std::vector<int64_t> first_edge, take;
  // Per chunk, when they fit: the degrees its edges give each vertex, and
  // later, for the list building, the incidences of each vertex in the
  // chunks before it.
  std::vector<int> histograms;
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};

  int chunks() const { return int(start.size()) - 1; }
  int *histogram(int j) {
    if (histograms.empty()) return nullptr;
    return histograms.data() + size_t(j) * (size_t(n) + 1);
  }

  // Reads chunk j into buffer, NUL after it; false on a short read.
  bool read_chunk(int j, unsigned char *buffer) const {
    size_t length = size_t(start[size_t(j) + 1] - start[size_t(j)]);
    size_t got = 0;
    while (got < length) {
      ssize_t r = pread(fd, buffer + got, length - got,
                        off_t(start[size_t(j)] + int64_t(got)));
      if (r <= 0) return false;
      got += size_t(r);
    }
    buffer[length] = 0;
    return true;
  }

  // Chunk j's pass, on its text in buffer.
  void one_chunk(int j, Pass pass, const unsigned char *text) {
    const unsigned char *end =
        text + (start[size_t(j) + 1] - start[size_t(j)]);
    if (pass == Pass::count) {
      scans[size_t(j)] =
          scan_chunk(text, end, n, INT64_MAX, nullptr, histogram(j));
      return;
    }
    const int64_t first = first_edge[size_t(j)], count = take[size_t(j)];
    ChunkScan again = scan_chunk(text, end, n, count, edge + first, nullptr);
    if (again.edges != count) {
      failed = true;
      return;
    }
    if (pass != Pass::store_and_list) return;
    // The edges were just stored, and are still in the cache.
    int *cursor = histogram(j);
    int **adj = v_adj, **inc = v_edges;
    const Edge *edges = edge;
    for (int64_t e = first; e < first + count; e++) {
      int a = edges[e].end1, b = edges[e].end2;
      int i = cursor[a]++, k = cursor[b]++;
      adj[a][i] = b;
      inc[a][i] = int(e);
      adj[b][k] = a;
      inc[b][k] = int(e);
    }
  }

  // One thread's share of a pass: chunks taken in turn until none is left.
  void work(Pass pass, int upto) {
    std::unique_ptr<unsigned char[]> buffer(
        new (std::nothrow) unsigned char[chunk_bytes + boundary_window + 1]);
    if (!buffer) {
      failed = true;
      return;
    }
    for (int j; !failed && (j = next++) < upto;) {
      if (!read_chunk(j, buffer.get())) {
        failed = true;
        return;
      }
      one_chunk(j, pass, buffer.get());
    }
  }

  void run(int threads, Pass pass, int upto) {
    next = 0;
    std::vector<std::thread> workers;
    try {
      for (int t = 1; t < threads; t++)
        workers.emplace_back(&ParallelSection::work, this, pass, upto);
    } catch (const std::exception &) {
    }
    work(pass, upto);
    for (std::thread &worker : workers) worker.join();
  }
};

// Scans the edge section from the reader's position with several threads
// when the file is a large regular file. Returns the number of edges
// stored (and counted); when that is short of e_num, the reader stands
// just after the last of them, on its line, for read_edges to go on. When
// the chunks held every edge, the lists may have been built on the way
// (lists_built), and build_lists() is not needed.
int read_edges_in_parallel(Reader &in, bool &lists_built) {
  lists_built = false;
  int fd = fileno(in.file);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  off_t logical = ftello(in.file);
  if (logical < 0) return 0;
  const int64_t from = int64_t(logical) - int64_t(in.end - in.pos);
  const int64_t size = int64_t(info.st_size);
  if (size - from < parallel_min_bytes || e_num == 0) return 0;
  // A chunk buffer per thread: no more threads than keep them small
  // beside the store the file fills.
  int64_t cores = std::max(1u, std::thread::hardware_concurrency());
  int threads = int(std::min<int64_t>({cores, int64_t(most_scan_threads),
                                       (size - from) / bytes_per_thread}));
  if (threads < 2) return 0;

  ParallelSection section;
  section.fd = fd;
  section.n = v_num;
  // Chunk ends: just after the first newline at or after each multiple of
  // the chunk size, which must lie within the window.
  section.start.push_back(from);
  std::unique_ptr<unsigned char[]> window(new (std::nothrow)
                                              unsigned char[boundary_window]);
  if (!window) return 0;
  for (int64_t at = from + int64_t(chunk_bytes); at < size;
       at += int64_t(chunk_bytes)) {
    ssize_t got = pread(fd, window.get(), boundary_window, off_t(at - 1));
    if (got <= 0) return 0;
    const void *newline = memchr(window.get(), '\n', size_t(got));
    if (!newline) return 0;
    int64_t end = at + (static_cast<const unsigned char *>(newline) -
                        window.get());
    if (end >= size) break;
    section.start.push_back(end);
  }
  section.start.push_back(size);
  const int chunks = section.chunks();
  section.scans.resize(size_t(chunks));
  // A histogram per chunk when they are small beside the store (a dense
  // graph: few vertices, many edges); else the degrees are counted after.
  const int64_t histogram_ints = int64_t(chunks) * (int64_t(v_num) + 1);
  if (histogram_ints * 4 <=
      std::max<int64_t>(int64_t(e_num) * 36 / 64, histogram_budget))
    section.histograms.assign(size_t(histogram_ints), 0);
  section.run(threads, Pass::count, chunks);
  if (section.failed) return 0;

  // Where the block reader would be after each chunk: the chunk that holds
  // the last announced edge, or the first that is not clean, is the last.
  section.first_edge.assign(size_t(chunks), 0);
  section.take.assign(size_t(chunks), 0);
  int64_t stored = 0, line = in.line, last_line = in.line;
  int last = -1;
  for (int j = 0; j < chunks; j++) {
    const ChunkScan &r = section.scans[size_t(j)];
    section.first_edge[size_t(j)] = stored;
    int64_t room = int64_t(e_num) - stored;
    last = j;
    last_line = line;
    if (r.edges >= room) {
      section.take[size_t(j)] = room;
      stored += room;
      break;
    }
    section.take[size_t(j)] = r.edges;
    stored += r.edges;
    if (!r.clean) break;
    line += r.newlines;
  }

  int *histogram = section.histogram(0);
  Pass pass = Pass::store;
  if (histogram) {
    // The last chunk's histogram counted edges past the last announced.
    if (section.take[size_t(last)] < section.scans[size_t(last)].edges) {
      std::unique_ptr<unsigned char[]> text(new (std::nothrow) unsigned char
                                                [chunk_bytes + boundary_window +
                                                 1]);
      if (!text || !section.read_chunk(last, text.get())) return 0;
      int *h = section.histogram(last);
      std::fill(h, h + v_num + 1, 0);
      const unsigned char *end =
          text.get() + (section.start[size_t(last) + 1] -
                        section.start[size_t(last)]);
      scan_chunk(text.get(), end, v_num, section.take[size_t(last)], nullptr,
                 h);
    }
    // Degrees, then each chunk's histogram turned into the incidences of
    // each vertex in the chunks before it: where its lists go on.
    for (int j = 0; j <= last; j++) {
      const int *h = section.histogram(j);
      for (int v = 1; v <= v_num; v++) v_edge_count[v] += h[v];
    }
    if (stored == e_num) {
      for (int v = 1; v <= v_num; v++) {
        int before = 0;
        for (int j = 0; j <= last; j++) {
          int *h = section.histogram(j);
          int here = h[v];
          h[v] = before;
          before += here;
        }
      }
      place_lists();
      pass = Pass::store_and_list;
    }
  }
  section.run(threads, pass, last + 1);
  if (section.failed) {
    memset(v_edge_count, 0, sizeof(int) * (size_t(v_num) + 1));
    return 0;
  }
  if (!histogram) {
    for (int64_t e = 0; e < stored; e++) {
      v_edge_count[edge[e].end1]++;
      v_edge_count[edge[e].end2]++;
    }
  }
  if (stored == e_num) {
    lists_built = pass == Pass::store_and_list;
    return int(stored);
  }

  // Hand over to the block reader just after the last stored edge.
  const ChunkScan &r = section.scans[size_t(last)];
  int64_t resume = section.start[size_t(last)] + r.good_bytes;
  if (fseeko(in.file, off_t(resume), SEEK_SET) != 0) {
    // Not on a regular file; the block reader then reads it all.
    memset(v_edge_count, 0, sizeof(int) * (size_t(v_num) + 1));
    return 0;
  }
  in.pos = in.end = 0;
  in.at_eof = false;
  in.line = in.token_line = last_line + r.good_newlines;
  return int(stored);
}

// Lines up to the problem line: only their first byte matters, and the
// problem line itself is kept up to its first NUL, as a C string.
// Returns 1 with the line in text, 0 at the end of the file.
int find_problem_line(Reader &in, std::string &text, int64_t &problem_line) {
  for (;;) {
    if (in.pos == in.end && !in.refill()) return 0;
    bool problem = in.buffer[in.pos] == 'p';
    bool nul_seen = false;
    for (;;) {
      if (in.pos == in.end && !in.refill()) break;
      unsigned char *from = in.buffer + in.pos,
                    *newline = static_cast<unsigned char *>(
                        memchr(from, '\n', in.end - in.pos));
      size_t length = (newline ? newline : in.buffer + in.end) - from;
      if (problem && !nul_seen) {
        size_t kept = strnlen(reinterpret_cast<char *>(from), length);
        text.append(reinterpret_cast<char *>(from), kept);
        nul_seen = kept < length;
      }
      in.pos += length;
      if (newline) {
        in.pos++;
        break;
      }
    }
    if (problem) {
      problem_line = in.line;
      in.line++;
      return 1;
    }
    in.line++;
  }
}

}  // namespace

int build_instance(const char *path) {
  error_text.clear();
  error_line = 0;
  FILE *file = fopen(path, "r");
  if (!file) return 0;
  // The reader has a buffer of its own.
  setvbuf(file, nullptr, _IONBF, 0);
  posix_fadvise(fileno(file), 0, 0, POSIX_FADV_SEQUENTIAL);
  int result = build_instance_from_file(file, false);
  fclose(file);
  return result;
}

int build_instance_from_file(FILE *file, bool accept_short_section) {
  error_text.clear();
  error_line = 0;
  announced_edges = 0;
  Reader in{file};
  in.buffer = allocate<unsigned char>(block_size + fast_margin + 1);
  if (!in.buffer) return fail(0, "out of memory for the read buffer");
  struct Release {
    unsigned char *buffer;
    ~Release() { delete[] buffer; }
  } release{in.buffer};

  std::string text;
  int64_t problem_line = 0;
  if (!find_problem_line(in, text, problem_line))
    return in.read_error
               ? fail(0, "the path is not a readable file")
               : fail(0, "the file has no problem line (\"p edge N M\")");
  // "p WORD N M": the two words are skipped whatever they hold.
  const char *p = skip_word(skip_word(text.c_str()));
  int64_t counts[2] = {0, 0};
  for (int k = 0; k < 2; k++) {
    bool present;
    if (!parse_count(p, counts[k], present))
      return fail(problem_line, "a count on the problem line does not fit "
                                "in 32 bits");
    if (!present) break;
  }
  if (counts[0] < 0 || counts[1] < 0)
    return fail(problem_line, "negative count on the problem line");
  if (!allocate_arrays(problem_line, counts[0], counts[1])) return 0;
  announced_edges = counts[1];
  in.token_line = problem_line;
  Prefault prefault;
  prefault.start();
  int stored = 0;
  bool lists_built = false;
  try {
    stored = read_edges_in_parallel(in, lists_built);
  } catch (const std::bad_alloc &) {
    // Its bookkeeping did not fit; the block reader needs none of it.
    memset(v_edge_count, 0, sizeof(int) * (size_t(v_num) + 1));
    stored = 0;
    lists_built = false;
  }
  int ok = stored == e_num ? 1 : read_edges(in, accept_short_section, stored);
  prefault.finish();
  if (!ok) {
    std::string why = error_text;
    int64_t where = error_line;
    release_all();
    error_text = why;
    error_line = where;
    return 0;
  }
  return lists_built ? 1 : build_lists();
}
