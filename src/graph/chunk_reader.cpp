// The threaded chunk reader: large files are scanned by several threads.
// The rest of the file is cut into chunks at line ends, each chunk read
// with pread into a buffer of its thread. Into a store of fixed room (the
// solver's), one pass: each chunk is parsed by the fast scanner's rules
// into its thread's buffer and copied into place once the chunks before
// it are. Elsewhere two: a first pass counts each chunk's lines (or, where
// per-chunk degree histograms are kept, scans its edges), and a second
// scans it again to store its edges where the counts say. This is exact
// only while every chunk is a whole number of edges in the common shape,
// and after a count of lines, one edge per line; at the first chunk that
// is not, the block reader takes over at the end of that chunk's last good
// edge, so that every fault is found and reported by the same code, on the
// same line, as in a file read whole.
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "graph/dimacs_scan.h"
#include "graph/side_by_side.h"
#include "graph/store_build.h"

namespace dimacs {

namespace {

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
constexpr int most_scan_threads = 3;
// Bytes of chunk histograms taken whatever the graph's size.
constexpr int64_t histogram_budget = int64_t(1) << 20;
static_assert(boundary_window < chunk_bytes);

struct ChunkScan {
  int64_t edges = 0;          // good edges from the chunk's start
  int64_t newlines = 0;       // in the whole chunk, when it is clean
  bool clean = false;         // nothing but good edges and white space
  int64_t good_bytes = 0;     // from the start to the end of the last good edge
  int64_t good_newlines = 0;  // newlines in those bytes
};

// Eight digits or fewer (len of them, 1..8) at s as a number, without a
// branch per digit: the digits moved to the top of a word, the leading
// places zeros, then pairs, quads and halves combined by one multiply
// each.
inline unsigned eight_digits(const unsigned char *s, unsigned len) {
  uint64_t word;
  memcpy(&word, s, 8);
  word = (word & 0x0F0F0F0F0F0F0F0Full) << (8 * (8 - len));
  word = (word * (10 * 256 + 1)) >> 8 & 0x00FF00FF00FF00FFull;
  word = (word * (100 * 65536 + 1)) >> 16 & 0x0000FFFF0000FFFFull;
  return unsigned((word * (10000ull << 32 | 1)) >> 32);
}

// The edge at p (its tag) when it has the common shape: one blank after
// the tag and one between the numbers, each of one to eight digits, the
// whole within sixteen bytes of the tag's blank. Sets a and b and leaves
// p after b's digits as fast_edge() would, and returns true, when both
// are different vertex numbers of 1..n; otherwise returns false with p
// where it was, for fast_edge() to read the edge (or refuse it) as
// before. The shape's blanks and digits are found at once in the sixteen
// bytes: the fast scanner's loops took a branch per byte. At least 32
// bytes of text must follow p.
inline bool common_edge(const unsigned char *&p, int n, int &a, int &b) {
#ifdef __SSE2__
  if (p[1] != ' ') return false;
  const unsigned char *q = p + 2;
  const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
  const __m128i value = _mm_sub_epi8(text, _mm_set1_epi8('0'));
  const __m128i digit =
      _mm_cmpeq_epi8(_mm_min_epu8(value, _mm_set1_epi8(9)), value);
  // Bit i set where q[i] is not a digit; the bits past the sixteen too.
  const unsigned other = ~unsigned(_mm_movemask_epi8(digit));
  const unsigned first = unsigned(__builtin_ctz(other));
  if (first - 1 >= 8 || q[first] != ' ') return false;
  const unsigned second = unsigned(__builtin_ctz(other >> (first + 1)));
  const unsigned stop = first + 1 + second;
  if (second - 1 >= 8 || stop >= 16) return false;
  const unsigned x = eight_digits(q, first),
                 y = eight_digits(q + first + 1, second);
  if (x - 1 >= unsigned(n) || y - 1 >= unsigned(n) || x == y) return false;
  a = int(x);
  b = int(y);
  p = q + stop;
  return true;
#else
  (void)p;
  (void)n;
  (void)a;
  (void)b;
  return false;
#endif
}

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
    if (!(end - p >= 32 && common_edge(p, n, a, b)) &&
        !fast_edge(p, line, n, a, b))
      break;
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

// The first pass without histograms: only the line ends are counted, and
// each line is taken for one edge (a last line without its line end too,
// unless it is blank). The store pass, which parses, checks that.
ChunkScan count_lines(const unsigned char *p, const unsigned char *end) {
  int64_t lines = 0;
  for (const unsigned char *q = p; q < end; q++) lines += *q == '\n';
  const unsigned char *tail = end;
  while (tail > p && tail[-1] != '\n') tail--;
  bool more = false;
  for (; tail < end; tail++) more |= !char_class.space[*tail];
  ChunkScan r;
  r.edges = lines + more;
  r.newlines = lines;
  r.clean = true;
  return r;
}

// What a pass over the chunks does with each one. `once` parses each
// chunk into its thread's buffer and copies its edges out in chunk order,
// so that the text is read once where a store of fixed room takes it.
enum class Pass { lines, count, store, store_and_list, once };

// The state of a `once` pass: chunks before `settled` are in place, and
// after a chunk that ends the section (the last announced edge, or one not
// clean) it is `done`; `broken` after a failure.
constexpr int64_t settled_done = INT64_MAX, settled_broken = -1;

struct ParallelSection {
  int fd;
  int n;
  Edge *out = nullptr;         // where the store passes put the edges
  std::vector<int64_t> start;  // chunk j is [start[j], start[j + 1])
  std::vector<ChunkScan> scans;
  // The two-pass store's: where each chunk's edges go, and how many.
  std::vector<int64_t> first_edge, take;
  // After a lines pass: what the store pass found in each chunk, checked
  // against the lines once every chunk is stored.
  bool by_lines = false;
  std::vector<ChunkScan> found;
  // Per chunk, when they fit: the degrees its edges give each vertex, and
  // later, for the list building, the incidences of each vertex in the
  // chunks before it.
  std::vector<int> histograms;
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  // The `once` pass: its room and announced count, the edges and lines
  // before the next chunk to settle, and where the section ended.
  int64_t room = 0, m = 0;
  int64_t settled_edges = 0, settled_lines = 0;
  std::atomic<int64_t> settled{0};
  int end_chunk = -1;    // the last chunk settled
  int64_t end_line = 0;  // the line it starts on
  // The `once` pass's count of the lists' blocks, when block_shift >= 0:
  // each thread counts its chunks' incidences per block into a run of its
  // own, the first for the chunks before split_chunk and the second for
  // the rest (from edge second_run), less the edges a chunk parsed but
  // did not store; the threads' runs are added up as they end.
  int block_shift = -1;
  size_t blocks = 0;
  int split_chunk = 0;
  int64_t second_run = -1;
  std::mutex runs_lock;
  std::vector<int64_t> runs[2];
  bool runs_lost = false;

  int chunks() const { return int(start.size()) - 1; }
  size_t length(int j) const {
    return size_t(start[size_t(j) + 1] - start[size_t(j)]);
  }
  int *histogram(int j) {
    if (histograms.empty()) return nullptr;
    return histograms.data() + size_t(j) * (size_t(n) + 1);
  }

  // Reads chunk j into buffer, NUL after it; false on a short read.
  bool read_chunk(int j, unsigned char *buffer) const {
    size_t want = length(j), got = 0;
    while (got < want) {
      ssize_t r = pread(fd, buffer + got, want - got,
                        off_t(start[size_t(j)] + int64_t(got)));
      if (r <= 0) return false;
      got += size_t(r);
    }
    buffer[want] = 0;
    return true;
  }

  // Waits until chunk j is the next to settle; false when the section
  // ended before it or the pass failed.
  bool wait_turn(int j) {
    for (;;) {
      int64_t now = settled.load(std::memory_order_acquire);
      if (now == j) return true;
      if (now == settled_done || now == settled_broken) return false;
      settled.wait(now, std::memory_order_acquire);
    }
  }
  void settle_as(int64_t state) {
    settled.store(state, std::memory_order_release);
    settled.notify_all();
  }

  // Chunk j of a `once` pass: parsed whole into mine, then, in its turn,
  // as many of its edges as the section still holds copied into place.
  void once_chunk(int j, const unsigned char *text, Edge *mine,
                  int64_t *tally) {
    ChunkScan r = scan_chunk(text, text + length(j), n, INT64_MAX, mine,
                             nullptr);
    // The chunk's edges are in the cache: their blocks counted now, and
    // those not stored taken off again below.
    int64_t *run = tally ? tally + (j < split_chunk ? 0 : blocks) : nullptr;
    if (run) count_blocks(run, mine, 0, r.edges, 1);
    if (!wait_turn(j)) {
      if (run) count_blocks(run, mine, 0, r.edges, -1);
      return;
    }
    const int64_t first = settled_edges;
    const int64_t take = std::min(r.edges, m - first);
    if (first + take > room) {
      // More edges than the file's size allowed when reading began.
      fail();
      return;
    }
    if (run) count_blocks(run, mine, take, r.edges, -1);
    if (j == split_chunk) second_run = first;
    std::copy_n(mine, take, out + first);
    scans[size_t(j)] = r;
    const int64_t line = settled_lines;
    settled_edges = first + take;
    settled_lines = line + r.newlines;
    end_chunk = j;
    end_line = line;
    settle_as(settled_edges == m || !r.clean ? settled_done : j + 1);
  }

  // Adds `step` to the count of each block edges[from..to) meet.
  void count_blocks(int64_t *run, const Edge *edges, int64_t from,
                    int64_t to, int step) const {
    const int shift = block_shift;
    for (int64_t k = from; k < to; k++) {
      run[edges[k].end1 >> shift] += step;
      run[edges[k].end2 >> shift] += step;
    }
  }

  // A thread's two runs added to the section's.
  void add_runs(const int64_t *tally) {
    std::lock_guard<std::mutex> hold(runs_lock);
    for (int r = 0; r < 2; r++) {
      if (runs[r].empty()) runs[r].assign(blocks, 0);
      for (size_t b = 0; b < blocks; b++) runs[r][b] += tally[r * blocks + b];
    }
  }

  // Chunk j's pass, on its text in buffer.
  void one_chunk(int j, Pass pass, const unsigned char *text) {
    const unsigned char *end = text + length(j);
    if (pass == Pass::lines) {
      scans[size_t(j)] = count_lines(text, end);
      return;
    }
    if (pass == Pass::count) {
      scans[size_t(j)] =
          scan_chunk(text, end, n, INT64_MAX, nullptr, histogram(j));
      return;
    }
    const int64_t first = first_edge[size_t(j)], count = take[size_t(j)];
    ChunkScan again = scan_chunk(text, end, n, count, out + first, nullptr);
    if (by_lines) {
      found[size_t(j)] = again;
      return;
    }
    if (again.edges != count) {
      failed = true;
      return;
    }
    if (pass != Pass::store_and_list) return;
    // The edges were just stored, and are still in the cache.
    int *cursor = histogram(j);
    int **adj = v_adj, **inc = v_edges;
    for (int64_t e = first; e < first + count; e++) {
      int a = out[e].end1, b = out[e].end2;
      int i = cursor[a]++, k = cursor[b]++;
      adj[a][i] = b;
      inc[a][i] = int(e);
      adj[b][k] = a;
      inc[b][k] = int(e);
    }
  }

  // One thread's share of a pass: chunks taken in turn until none is left;
  // `between` runs on this thread after each of its chunks.
  void work(Pass pass, int upto, const std::function<void()> *between) {
    std::unique_ptr<unsigned char[]> buffer(
        new (std::nothrow) unsigned char[chunk_bytes + boundary_window + 1]);
    // A chunk holds at most one edge per least_edge_bytes bytes.
    std::unique_ptr<Edge[]> mine(
        pass == Pass::once ? new (std::nothrow) Edge[(chunk_bytes +
                                                      boundary_window) /
                                                         least_edge_bytes +
                                                     1]
                           : nullptr);
    if (!buffer || (pass == Pass::once && !mine)) {
      fail();
      return;
    }
    std::unique_ptr<int64_t[]> tally;
    if (pass == Pass::once && block_shift >= 0) {
      tally.reset(new (std::nothrow) int64_t[2 * blocks]());
      if (!tally) {
        std::lock_guard<std::mutex> hold(runs_lock);
        runs_lost = true;
      }
    }
    for (int j; !failed && (j = next++) < upto;) {
      if (pass == Pass::once &&
          settled.load(std::memory_order_acquire) == settled_done)
        break;
      if (!read_chunk(j, buffer.get())) {
        fail();
        return;
      }
      if (pass == Pass::once)
        once_chunk(j, buffer.get(), mine.get(), tally.get());
      else
        one_chunk(j, pass, buffer.get());
      if (between) (*between)();
    }
    if (tally) add_runs(tally.get());
  }
  void fail() {
    failed = true;
    settle_as(settled_broken);
  }

  // While `beside` runs, one of the threads waits to start until it has
  // ended (the caller's thread looks after each of its chunks), so that no
  // more than `threads` threads of the read run at once.
  void run(int threads, Pass pass, int upto, const Prefault *beside) {
    next = 0;
    std::vector<std::thread> workers;
    int held = beside && beside->running() ? 1 : 0;
    auto start_workers = [&](int count) {
      try {
        for (int t = 0; t < count; t++)
          workers.emplace_back(&ParallelSection::work, this, pass, upto,
                               nullptr);
      } catch (const std::exception &) {
      }
    };
    start_workers(threads - 1 - held);
    const std::function<void()> release_held = [&] {
      if (held && !beside->running()) {
        held = 0;
        start_workers(1);
      }
    };
    work(pass, upto, held && threads > 1 ? &release_held : nullptr);
    for (std::thread &worker : workers) worker.join();
  }
};

// Threads for a section of `bytes`: a chunk buffer per thread, and no
// more threads than keep them small beside the store the file fills.
// Below 2, the block reader reads it alone.
int scan_threads(int64_t bytes, int most) {
  if (bytes < parallel_min_bytes) return 0;
  int64_t cores = usable_cores();
  return int(std::min<int64_t>({cores,
                                int64_t(std::min(most, most_scan_threads)),
                                bytes / bytes_per_thread}));
}

// Chunk ends: just after the first newline at or after each multiple of
// the chunk size, which must lie within the window. False when a window
// holds no newline or cannot be read.
bool cut_chunks(ParallelSection &section, int64_t from, int64_t size) {
  section.start.push_back(from);
  std::unique_ptr<unsigned char[]> window(new (std::nothrow)
                                              unsigned char[boundary_window]);
  if (!window) return false;
  for (int64_t at = from + int64_t(chunk_bytes); at < size;
       at += int64_t(chunk_bytes)) {
    ssize_t got =
        pread(section.fd, window.get(), boundary_window, off_t(at - 1));
    if (got <= 0) return false;
    const void *newline = memchr(window.get(), '\n', size_t(got));
    if (!newline) return false;
    int64_t end =
        at + (static_cast<const unsigned char *>(newline) - window.get());
    if (end >= size) break;
    section.start.push_back(end);
  }
  section.start.push_back(size);
  return true;
}

// Where the block reader would be after each chunk: the chunk that holds
// the last announced edge, or the first that is not clean, is the last.
struct Settled {
  int64_t stored = 0;  // edges in chunks 0..last
  int last = -1;
  int64_t last_line = 0;  // the line chunk `last` starts on
  std::vector<int64_t> line;  // the line each chunk up to `last` starts on
};

Settled settle(ParallelSection &section, int64_t line, int64_t m) {
  const int chunks = section.chunks();
  section.first_edge.assign(size_t(chunks), 0);
  section.take.assign(size_t(chunks), 0);
  Settled s;
  s.last_line = line;
  for (int j = 0; j < chunks; j++) {
    const ChunkScan &r = section.scans[size_t(j)];
    section.first_edge[size_t(j)] = s.stored;
    int64_t room = m - s.stored;
    s.last = j;
    s.last_line = line;
    s.line.push_back(line);
    if (r.edges >= room) {
      section.take[size_t(j)] = room;
      s.stored += room;
      break;
    }
    section.take[size_t(j)] = r.edges;
    s.stored += r.edges;
    if (!r.clean) break;
    line += r.newlines;
  }
  return s;
}

// Degrees from the chunk histograms, and, when every edge was in the
// chunks, the histograms turned into the incidences of each vertex in the
// chunks before it (where its lists go on) and the lists placed: the
// store pass can then build them. Returns the pass, or false when the
// last chunk could not be read again.
bool degrees_from_histograms(ParallelSection &section, const Settled &s,
                             EdgeTarget &t, bool lists, Pass &pass) {
  const int last = s.last, n = t.n;
  // The last chunk's histogram counted edges past the last announced.
  if (section.take[size_t(last)] < section.scans[size_t(last)].edges) {
    std::unique_ptr<unsigned char[]> text(
        new (std::nothrow) unsigned char[chunk_bytes + boundary_window + 1]);
    if (!text || !section.read_chunk(last, text.get())) return false;
    int *h = section.histogram(last);
    std::fill(h, h + n + 1, 0);
    scan_chunk(text.get(), text.get() + section.length(last), n,
               section.take[size_t(last)], nullptr, h);
  }
  for (int j = 0; j <= last; j++) {
    const int *h = section.histogram(j);
    for (int v = 1; v <= n; v++) t.degree[v] += h[v];
  }
  pass = Pass::store;
  if (!lists || s.stored != t.m) return true;
  for (int v = 1; v <= n; v++) {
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
  return true;
}

// After a store pass that followed the lines: the first chunk whose edges
// were not its lines, one edge each, ends what the threads stored (the
// chunks after it were stored at places that assumed it was), with the
// block reader to go on after its last good edge.
void check_lines(ParallelSection &section, Settled &s) {
  for (int j = 0; j <= s.last; j++) {
    const ChunkScan &f = section.found[size_t(j)];
    const int64_t take = section.take[size_t(j)];
    if (f.edges == take && (f.clean || j == s.last)) continue;
    s.stored = section.first_edge[size_t(j)] + f.edges;
    s.last = j;
    s.last_line = s.line[size_t(j)];
    section.scans[size_t(j)] = f;
    return;
  }
  section.scans[size_t(s.last)] = section.found[size_t(s.last)];
}

// The degrees counted so far set back to 0, for the block reader to count
// afresh.
void undo_degrees(EdgeTarget &t) {
  if (t.degree) memset(t.degree, 0, sizeof(int) * (size_t(t.n) + 1));
}

// Puts the block reader just after the last stored edge, on its line.
bool hand_over(Reader &in, ParallelSection &section, const Settled &s) {
  const ChunkScan &r = section.scans[size_t(s.last)];
  int64_t resume = section.start[size_t(s.last)] + r.good_bytes;
  if (fseeko(in.file, off_t(resume), SEEK_SET) != 0) return false;
  in.pos = in.end = 0;
  in.at_eof = false;
  in.line = in.token_line = s.last_line + r.good_newlines;
  return true;
}

// The end of a read: the degrees, unless the histograms gave them, from
// the stored edges, and the block reader put after the last one when the
// section did not hold them all. Returns the edges stored, 0 (and no
// degrees) when the block reader is to read them all.
int64_t finish(Reader &in, ParallelSection &section, const Settled &s,
               EdgeTarget &t) {
  if (t.degree && section.histograms.empty())
    for (int64_t e = 0; e < s.stored; e++) {
      t.degree[t.edges[e].end1]++;
      t.degree[t.edges[e].end2]++;
    }
  if (s.stored == t.m) return s.stored;
  if (!hand_over(in, section, s)) {
    // Not on a regular file; the block reader then reads it all.
    undo_degrees(t);
    return 0;
  }
  return s.stored;
}

// The section read once, into a store of fixed room: each chunk parsed
// into its thread's buffer, its edges copied into place in chunk order,
// up to the last announced edge or the first chunk that is not clean,
// after whose last good edge the block reader goes on. Returns the edges
// stored, 0 when the block reader is to read them all.
int64_t read_once(Reader &in, ParallelSection &section, EdgeTarget &t,
                  int threads) {
  const int chunks = section.chunks();
  section.out = t.edges;
  section.room = t.room;
  section.m = t.m;
  if (t.block_shift >= 0) {
    section.block_shift = t.block_shift;
    section.blocks = size_t((int64_t(t.n) >> t.block_shift) + 1);
    section.split_chunk = chunks / 2;
  }
  section.run(threads, Pass::once, chunks, t.beside);
  if (section.failed || section.end_chunk < 0) return 0;
  Settled s;
  s.stored = section.settled_edges;
  s.last = section.end_chunk;
  s.last_line = in.line + section.end_line;
  // The count holds exactly when the threads stored every edge and every
  // thread counted.
  if (t.block_shift >= 0 && s.stored == t.m && !section.runs_lost &&
      !section.runs[0].empty()) {
    t.blocks_counted.shift = t.block_shift;
    const int64_t second =
        section.second_run < 0 ? t.m : section.second_run;
    t.blocks_counted.bound = {0, int(second), int(t.m)};
    t.blocks_counted.in = {std::move(section.runs[0]),
                           std::move(section.runs[1])};
  }
  return finish(in, section, s, t);
}

}  // namespace

int64_t read_edges_in_parallel(Reader &in, EdgeTarget &t, bool build_lists,
                               bool &lists_built) {
  lists_built = false;
  int fd = fileno(in.file);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  const int64_t from = in.offset(), size = int64_t(info.st_size);
  if (from < 0 || t.m == 0) return 0;
  const int threads = scan_threads(size - from, t.most_threads);
  if (threads < 2) return 0;

  ParallelSection section;
  section.fd = fd;
  section.n = t.n;
  if (!cut_chunks(section, from, size)) return 0;
  const int chunks = section.chunks();
  section.scans.resize(size_t(chunks));
  // A histogram per chunk when they are small beside the store (a dense
  // graph: few vertices, many edges); else the degrees are counted after.
  const int64_t histogram_ints = int64_t(chunks) * (int64_t(t.n) + 1);
  if (t.degree && histogram_ints * 4 <= std::max<int64_t>(t.m * 36 / 64,
                                                          histogram_budget))
    section.histograms.assign(size_t(histogram_ints), 0);
  if (section.histograms.empty() && !t.growing)
    return read_once(in, section, t, threads);
  // Without histograms the first pass need not parse: the line ends say
  // where each chunk's edges go as long as there is one edge per line,
  // which is what the store pass, parsing, checks.
  section.by_lines = section.histograms.empty();
  section.run(threads, section.by_lines ? Pass::lines : Pass::count, chunks,
              t.beside);
  if (section.failed) return 0;

  Settled s = settle(section, in.line, t.m);
  if (!t.make_room(s.stored)) return 0;
  section.out = t.edges;
  Pass pass = Pass::store;
  if (!section.histograms.empty() &&
      !degrees_from_histograms(section, s, t, build_lists, pass)) {
    undo_degrees(t);
    return 0;
  }
  if (section.by_lines) section.found.resize(size_t(s.last) + 1);
  section.run(threads, pass, s.last + 1, t.beside);
  if (section.failed) {
    undo_degrees(t);
    return 0;
  }
  if (section.by_lines) check_lines(section, s);
  // A pass that built the lists stored every announced edge: nothing is
  // left to the block reader to add to them.
  lists_built = pass == Pass::store_and_list;
  return finish(in, section, s, t);
}

}  // namespace dimacs
