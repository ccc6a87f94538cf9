// The two DIMACS entries: into the solver's store, and into an edge list.
#include "graph/instance.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "graph/big_array.h"
#include "graph/dimacs_scan.h"
#include "graph/memory.h"
#include "graph/store_build.h"

using namespace dimacs;

static ReadFault fault_now;

ReadFault &instance_fault_slot() { return fault_now; }
const ReadFault &instance_fault() { return fault_now; }

namespace {

// A directory opens for reading and fails at the first read; name it.
bool is_directory(FILE *file, ReadFault &fault) {
  struct stat info;
  int fd = fileno(file);
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  fault = {0, "the path is a directory, not a graph file"};
  return true;
}

// The edges a regular file can still hold after the reader's position;
// -1 when that is not known (a pipe, a device).
int64_t edges_the_file_can_hold(const Reader &in) {
  struct stat info;
  int fd = fileno(in.file);
  int64_t at = in.offset();
  if (fd < 0 || at < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    return -1;
  return std::max<int64_t>(0, int64_t(info.st_size) - at) / least_edge_bytes;
}

struct ReadBuffer {
  std::unique_ptr<unsigned char[]> bytes{
      new (std::nothrow) unsigned char[block_size + fast_margin + 1]};
  bool missing(ReadFault &fault) const {
    if (bytes) return false;
    fault = {0, "out of memory: the " +
                    std::to_string((block_size + fast_margin + 1) >> 10) +
                    " KB read buffer could not be had"};
    return true;
  }
};

}  // namespace

int build_instance(const char *path) {
  fault_now = {};
  FILE *file = fopen(path, "r");
  if (!file) return 0;
  // The reader has a buffer of its own.
  setvbuf(file, nullptr, _IONBF, 0);
  posix_fadvise(fileno(file), 0, 0, POSIX_FADV_SEQUENTIAL);
  int result = build_instance_from_file(file);
  fclose(file);
  return result;
}

int build_instance_from_file(FILE *file) {
  ReadFault &fault = fault_now;
  fault = {};
  if (is_directory(file, fault)) return 0;
  ReadBuffer buffer;
  if (buffer.missing(fault)) return 0;
  Reader in{file};
  in.buffer = buffer.bytes.get();

  ProblemLine problem;
  int64_t counts[2];
  if (!read_problem_line(in, Head::solver, problem, counts, fault)) return 0;
  // A file of a known size cannot hold more edges than its bytes allow,
  // whatever its header announces: no more room is taken.
  const int64_t can_hold = edges_the_file_can_hold(in);
  const int64_t room = can_hold < 0 ? counts[1] : std::min(counts[1], can_hold);
  // The store is cleared once the prefault runs; on a large graph its
  // arrays are mapped and come zeroed, and nothing is left to clear.
  if (!allocate_store(problem.line, counts[0], counts[1], room, fault,
                      false))
    return 0;
  EdgeTarget t;
  t.n = v_num;
  t.m = e_num;
  t.edges = edge;
  t.room = store_edge_room();
  // Counted by the list building where it works in blocks: there the
  // count is a scattered increment per incidence on one thread here.
  t.degree = degrees_from_lists() ? nullptr : v_edge_count;
  t.problem_line = problem.line;
  t.lone_cr = problem.lone_cr;
  // The lists' blocks counted by the parse, where they are built in
  // blocks: their own count would read the whole edge list again.
  t.block_shift = list_block_shift();

  // Pages are faulted in ahead only for what the file can fill; on a
  // stream of unknown length they come as edges arrive.
  Prefault prefault;
  if (can_hold >= 0) {
    void *ranges[Prefault::most_ranges];
    size_t lengths[Prefault::most_ranges];
    prefault.start(ranges, lengths, store_fill_ranges(ranges, lengths));
  }
  // Two threads of the read at most, the prefault's counted: campaigns run
  // one job per core, and a third thread's CPU time is theirs.
  t.most_threads = 2;
  t.beside = &prefault;
  clear_store();
  int64_t stored = 0;
  bool lists_built = false;
  try {
    stored = read_edges_in_parallel(in, t, true, lists_built);
  } catch (const std::bad_alloc &) {
    // Its bookkeeping did not fit; the block reader needs none of it.
    memset(v_edge_count, 0, sizeof(int) * (size_t(v_num) + 1));
    stored = 0;
    lists_built = false;
  }
  int64_t count = stored;
  int read = stored == e_num ? 1 : read_edges(in, t, stored, count, fault);
  prefault.finish();
  if (read == 2) fault = short_section(in, t, count);
  if (read != 1) {
    release_store();
    return 0;
  }
  if (t.blocks_counted.shift >= 0)
    give_block_counts(std::move(t.blocks_counted));
  if (!lists_built) build_lists();
  return 1;
}

bool read_dimacs_edges(FILE *file, DimacsGraph &graph, ReadFault &fault) {
  fault = {};
  graph = DimacsGraph{};
  if (is_directory(file, fault)) return false;
  ReadBuffer buffer;
  if (buffer.missing(fault)) return false;
  Reader in{file};
  in.buffer = buffer.bytes.get();

  ProblemLine problem;
  int64_t counts[2];
  if (!read_problem_line(in, Head::front_end, problem, counts, fault))
    return false;
  // The vertices are sized from the count now (by whoever installs the
  // graph), so it must fit; the edges grow as they arrive.
  std::string short_of = memory_shortfall(
      64.0 * double(counts[0] + 1), std::to_string(counts[0]) + " vertices");
  if (!short_of.empty()) {
    fault = {problem.line, short_of};
    return false;
  }
  EdgeTarget t;
  t.n = int(counts[0]);
  t.m = counts[1];
  t.growing = &graph.edges;
  t.problem_line = problem.line;
  int64_t stored = 0;
  bool lists_built;
  try {
    stored = read_edges_in_parallel(in, t, false, lists_built);
  } catch (const std::bad_alloc &) {
    stored = 0;
  }
  int64_t count = stored;
  int read = stored == t.m ? 1 : read_edges(in, t, stored, count, fault);
  if (read == 0) {
    graph = DimacsGraph{};
    return false;
  }
  graph.edges.resize(size_t(count));
  graph.n = t.n;
  graph.announced_edges = t.m;
  return true;
}
