// Readers for the graph formats users bring: DIMACS, METIS, plain edge
// lists, Matrix Market and PACE. Each fills an EdgeGraph, which the front
// end then installs in the engine's graph store with
// build_instance_from_edges(), so every format reaches the solver the same
// way and with the edges in file order.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "graph/edge.h"

enum class GraphFormat { dimacs, metis, edgelist, mtx, pace };

// "dimacs", "metis", "edgelist", "mtx", "pace".
const char *format_name(GraphFormat format);
std::optional<GraphFormat> parse_format_name(const std::string &name);

struct EdgeGraph {
  GraphFormat format = GraphFormat::dimacs;
  int n = 0;                // vertices 1..n
  std::vector<Edge> edges;  // no self-loops; parallel edges as written
  // The id a vertex carries in the file, when the format uses its own ids
  // (edge lists): labels[v - 1] for vertex v. Empty when vertex v is v.
  std::vector<int64_t> labels;
  int64_t self_loops = 0;  // loops read; they are not in edges
  // The vertices those loops stand at, each once, in increasing order. A
  // loop is covered only by its own vertex, so these are in every cover.
  std::vector<int> loop_vertices;
  // DIMACS only: edges the problem line announces, which may exceed the
  // edges present.
  int64_t announced_edges = -1;

  int64_t m() const { return int64_t(edges.size()); }
  int64_t label(int v) const { return labels.empty() ? v : labels[v - 1]; }
};

// A fault in the input. line is 1-based, 0 when the fault has no line.
struct FormatError : std::runtime_error {
  int64_t line;
  FormatError(int64_t line, const std::string &what)
      : std::runtime_error(what), line(line) {}
};

// Reads path ("-" is standard input), gunzipping on the fly when the data
// starts with the gzip magic. The format is `forced` when given, else
// detected from the first lines and the extension. Throws FormatError.
EdgeGraph read_graph(const std::string &path,
                     std::optional<GraphFormat> forced = std::nullopt);

// The guess read_graph makes: content first (Matrix Market banner, a
// "p td" or other problem line), then the extension for the formats
// without a header of their own, then the shape of the first lines.
GraphFormat detect_format(const std::string &path, const std::string &head);

// A whole-token integer of any sign that fits in 64 bits.
bool parse_integer(const std::string &token, int64_t &value);
