// Readers for the graph formats users bring: DIMACS, METIS, plain edge
// lists, Matrix Market and PACE. Each fills an EdgeGraph, which the front
// end then installs in the engine's graph store with
// build_instance_from_edges(), so every format reaches the solver the same
// way and with the edges in file order.
//
// A new format is one row of graph_formats() (graph_formats.cpp) and its
// reader: the row gives the name, the extensions, how its first lines are
// recognised and the reader, and --format, detection, the help text and
// the fuzz target all read the table.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "graph/dimacs.h"
#include "graph/edge.h"

enum class GraphFormat { dimacs, metis, edgelist, mtx, pace };

struct EdgeGraph {
  GraphFormat format = GraphFormat::dimacs;
  int n = 0;                // vertices 1..n
  std::vector<Edge> edges;  // no self-loops; parallel edges as written
  // The id a vertex carries in the file, when the format uses its own ids
  // (edge lists): labels[v - 1] for vertex v. Empty when vertex v is v, or
  // when the ids are names.
  std::vector<int64_t> labels;
  // Ids that are not all integers: names[v - 1] is vertex v's id as the
  // file writes it (an integer id in its decimal form). Empty otherwise.
  std::vector<std::string> names;
  int64_t self_loops = 0;  // loops read; they are not in edges
  // The vertices those loops stand at, each once, in increasing order. A
  // loop is covered only by its own vertex, so these are in every cover.
  std::vector<int> loop_vertices;
  // DIMACS only: edges the problem line announces, which may exceed the
  // edges present.
  int64_t announced_edges = -1;

  // The edge count when the edges were let go, to be read again from the
  // file for the final verification (vcsolve/verify.h); edges is then
  // empty and m() still counts them. -1 while they are held.
  int64_t released_m = -1;

  int64_t m() const {
    return released_m >= 0 ? released_m : int64_t(edges.size());
  }
  int64_t label(int v) const { return labels.empty() ? v : labels[v - 1]; }
  // Vertex v as the file names it.
  std::string id(int v) const {
    return names.empty() ? std::to_string(label(v)) : names[size_t(v) - 1];
  }
};

// A fault in the input: the 1-based line it stands on (0 when it has no
// line, such as a file that cannot be opened) and what is wrong, in words
// that follow "line N: " or the file name; the graph layer's shape.
using Fault = ReadFault;

struct FormatError : std::runtime_error {
  int64_t line;
  FormatError(int64_t line, const std::string &reason)
      : std::runtime_error(reason), line(line) {}
  Fault fault() const { return {line, what()}; }
};

// "path: line N: reason", or "path: reason" for a fault without a line:
// the one form in which programs show a fault.
std::string fault_message(const std::string &path, const Fault &fault);

struct ReadOptions {
  // Vertex weights are read past instead of refused. The covers found are
  // then minimum in size, not in weight.
  bool ignore_weights = false;
};

// Reads path ("-" is standard input), gunzipping on the fly when the data
// starts with the gzip magic. The format is `forced` when given, else
// detected from the first lines and the extension. Throws FormatError.
EdgeGraph read_graph(const std::string &path,
                     std::optional<GraphFormat> forced = std::nullopt,
                     const ReadOptions &options = {});

struct InputStream;

struct FormatInfo {
  GraphFormat format;
  const char *name;
  const char *summary;  // for the help text
  // Lower-case extensions that name the format, "" ending the list; a
  // trailing .gz is taken off first.
  const char *extensions[8];
  // True when this line (its blank-separated words; first: the file's
  // first line) shows the file to be in this format whatever its name.
  bool (*claims)(const std::vector<std::string_view> &words, bool first);
  // For files neither their lines nor their name place: true when the
  // first data lines (not blank, not comments) have this format's shape.
  // Asked in table order.
  bool (*shaped)(const std::vector<std::vector<std::string_view>> &lines,
                 bool hash_comments);
  EdgeGraph (*read)(InputStream &in, const ReadOptions &options);
};

// Every format, in the order detection asks them.
const std::vector<FormatInfo> &graph_formats();
const FormatInfo &format_info(GraphFormat format);
const char *format_name(GraphFormat format);
std::optional<GraphFormat> parse_format_name(const std::string &name);
std::vector<std::string> format_names();

// The guess read_graph makes: content first (Matrix Market banner, a
// "p td" or other problem line), then the extension for the formats
// without a header of their own, then the shape of the first lines.
GraphFormat detect_format(const std::string &path, const std::string &head);

// A whole-token integer of any sign that fits in 64 bits.
bool parse_integer(std::string_view token, int64_t &value);
