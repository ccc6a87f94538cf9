// libFuzzer target for the readers of every graph format and the reduction
// stage behind them: any input is read under each format (and detected);
// a graph that reads is installed in the engine's store, and a small one
// is reduced, its kernel covered by taking every kernel vertex, and the
// lifted cover checked against the graph. The input is also read as a
// cover file, of a small graph of integer ids and of one of names, and
// checked every way --verify can. A DIMACS file is read both by the
// engine's reader on the file itself and through the stream, which must
// agree to the byte.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "formats/graph_formats.h"
#include "formats/input_stream.h"
#include "formats/readers.h"
#include "graph/instance.h"
#include "reduce/reduce.h"
#include "vcsolve/verify.h"

namespace {

std::string scratch_path() {
  return "/dev/shm/vcover_formats_fuzz_" + std::to_string(getpid());
}

void check_reduction(const EdgeGraph &g) {
  if (g.n > 2000 || g.m() > 20000) return;
  vcreduce::Reduction r = vcreduce::reduce_graph(g.n, g.edges);
  std::vector<char> all(size_t(r.kernel_n) + 1, 1);
  std::vector<char> cover = r.lift(all);
  for (const Edge &e : g.edges)
    if (!cover[e.end1] && !cover[e.end2]) {
      fprintf(stderr, "lifted cover misses edge %d-%d\n", e.end1, e.end2);
      abort();
    }
  int64_t size = 0;
  for (int v = 1; v <= g.n; v++) size += cover[v] != 0;
  if (size != r.offset + r.kernel_n || r.lower_bound > size) {
    fprintf(stderr, "size %lld, offset %lld, kernel %d, bound %lld\n",
            (long long)size, (long long)r.offset, r.kernel_n,
            (long long)r.lower_bound);
    abort();
  }
}

void read_as(const std::string &path, std::optional<GraphFormat> format,
             bool ignore_weights) {
  try {
    ReadOptions options;
    options.ignore_weights = ignore_weights;
    EdgeGraph g = read_graph(path, format, options);
    if (g.n > 200000 || g.m() > 200000) return;
    if (build_instance_from_edges(g.n, g.m(), g.edges.data()) == 1)
      free_memory();
    check_reduction(g);
  } catch (const FormatError &) {
  }
}

struct Outcome {
  bool read = false;
  EdgeGraph graph;
  int64_t line = 0;
  std::string fault;
};

Outcome read_dimacs_way(const std::string &path, bool stream,
                        const ReadOptions &options) {
  Outcome o;
  try {
    InputStream in;
    std::string why;
    if (!open_input(path, in, why)) throw FormatError(0, why);
    if (stream) in.path.clear();
    o.graph = read_dimacs(in, options);
    o.read = true;
  } catch (const FormatError &e) {
    o.line = e.line;
    o.fault = e.what();
  }
  return o;
}

void compare_dimacs_ways(const std::string &path, bool ignore_weights) {
  ReadOptions options;
  options.ignore_weights = ignore_weights;
  Outcome a = read_dimacs_way(path, false, options);
  Outcome b = read_dimacs_way(path, true, options);
  bool same = a.read == b.read && a.line == b.line && a.fault == b.fault &&
              a.graph.n == b.graph.n &&
              a.graph.announced_edges == b.graph.announced_edges &&
              a.graph.edges.size() == b.graph.edges.size();
  for (size_t e = 0; same && e < a.graph.edges.size(); e++)
    same = a.graph.edges[e].end1 == b.graph.edges[e].end1 &&
           a.graph.edges[e].end2 == b.graph.edges[e].end2;
  if (!same) {
    fprintf(stderr, "file: line %lld: %s\nstream: line %lld: %s\n",
            (long long)a.line, a.fault.c_str(), (long long)b.line,
            b.fault.c_str());
    abort();
  }
}

// A header may announce millions of vertices, which the readers rightly
// allocate but which would take the fuzzer seconds per input; numbers of
// seven digits or more are left to the unit tests.
bool has_large_number(const uint8_t *data, size_t size) {
  size_t run = 0;
  for (size_t i = 0; i < size; i++) {
    run = (data[i] >= '0' && data[i] <= '9') ? run + 1 : 0;
    if (run >= 7) return true;
  }
  return false;
}

// A graph with a self-loop, as an edge list of integer ids and of names.
const EdgeGraph &cover_graph(bool named) {
  static const std::array<EdgeGraph, 2> graphs = [] {
    EdgeGraph numbered, names;
    numbered.n = names.n = 5;
    numbered.edges = names.edges = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 1}};
    numbered.self_loops = names.self_loops = 1;
    numbered.loop_vertices = names.loop_vertices = {3};
    numbered.labels = {10, 20, 30, 40, 50};
    names.names = {"c", "s", "7", "x1", "-2"};
    return std::array<EdgeGraph, 2>{numbered, names};
  }();
  return graphs[named ? 1 : 0];
}

void read_cover(const std::string &path) {
  for (bool named : {false, true}) {
    const EdgeGraph &g = cover_graph(named);
    try {
      CoverFile file = read_cover_file(path, g);
      for (bool complement : {false, true})
        for (std::optional<std::string> write :
             {std::optional<std::string>(), std::optional<std::string>("cover"),
              std::optional<std::string>("independent-set")}) {
          CoverReading r = cover_reading(file, complement, write);
          if (r.refusal) continue;
          CoverCheck c = verify_cover_file(file, g, r.independent_set);
          if (c.size < 0 || c.size > g.n) abort();
        }
    } catch (const FormatError &) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (has_large_number(data, size)) return 0;
  std::string path = scratch_path();
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  read_as(path, std::nullopt, false);
  for (const FormatInfo &f : graph_formats())
    for (bool ignore_weights : {false, true}) read_as(path, f.format, ignore_weights);
  read_cover(path);
  for (bool ignore_weights : {false, true})
    compare_dimacs_ways(path, ignore_weights);
  std::remove(path.c_str());
  return 0;
}
