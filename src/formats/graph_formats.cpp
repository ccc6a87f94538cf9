#include "formats/graph_formats.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "formats/input_stream.h"
#include "graph/dimacs.h"
#include "graph/memory.h"

const char *format_name(GraphFormat format) {
  switch (format) {
  case GraphFormat::dimacs: return "dimacs";
  case GraphFormat::metis: return "metis";
  case GraphFormat::edgelist: return "edgelist";
  case GraphFormat::mtx: return "mtx";
  case GraphFormat::pace: return "pace";
  }
  return "?";
}

std::optional<GraphFormat> parse_format_name(const std::string &name) {
  for (GraphFormat f : {GraphFormat::dimacs, GraphFormat::metis,
                        GraphFormat::edgelist, GraphFormat::mtx,
                        GraphFormat::pace})
    if (name == format_name(f)) return f;
  return std::nullopt;
}

bool parse_integer(const std::string &token, int64_t &value) {
  if (token.empty()) return false;
  size_t i = token[0] == '+' || token[0] == '-' ? 1 : 0;
  if (i == token.size()) return false;
  for (size_t k = i; k < token.size(); k++)
    if (!isdigit(static_cast<unsigned char>(token[k]))) return false;
  errno = 0;
  char *end = nullptr;
  long long v = strtoll(token.c_str(), &end, 10);
  if (errno == ERANGE || *end != '\0') return false;
  value = v;
  return true;
}

namespace {

/*------------------------------------------------------------------------*/
// Lines and tokens.

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string> split(const std::string &line) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) i++;
    size_t start = i;
    while (i < line.size() && !is_blank(line[i])) i++;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

bool blank_line(const std::string &line) {
  return std::all_of(line.begin(), line.end(), is_blank);
}

// Shortens what a message quotes from the file.
std::string quote(const std::string &token) {
  std::string q = token.size() > 24 ? token.substr(0, 24) + "..." : token;
  for (char &c : q)
    if (!isprint(static_cast<unsigned char>(c))) c = '?';
  return "\"" + q + "\"";
}

class Lines {
 public:
  explicit Lines(InputStream &in) : in_(in) {}
  ~Lines() { free(buffer_); }

  // The next line without its newline; false at the end of the data.
  bool next(std::string &line) {
    ssize_t length = getline(&buffer_, &capacity_, in_.file);
    if (length < 0) {
      if (ferror(in_.file)) {
        std::string why = in_.error();
        throw FormatError(0, "cannot be read" +
                                 (why.empty() ? "" : ": " + why));
      }
      return false;
    }
    number_++;
    if (memchr(buffer_, '\0', size_t(length)))
      throw FormatError(number_, "holds a NUL byte: not a text graph file");
    line.assign(buffer_, size_t(length));
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return true;
  }
  int64_t number() const { return number_; }

 private:
  InputStream &in_;
  char *buffer_ = nullptr;
  size_t capacity_ = 0;
  int64_t number_ = 0;
};

int64_t integer(const std::string &token, int64_t line, const char *what) {
  int64_t v;
  if (!parse_integer(token, v))
    throw FormatError(line, std::string(what) + " " + quote(token) +
                                " is not an integer");
  return v;
}

// A vertex number of a 1-based format.
int vertex(const std::string &token, int64_t line, int64_t n) {
  int64_t v = integer(token, line, "vertex");
  if (v < 1 || v > n)
    throw FormatError(line, "vertex " + std::to_string(v) + " is outside 1.." +
                                std::to_string(n));
  return int(v);
}

// Refuses counts the graph store cannot take before anything is sized
// from them, so a lying header cannot exhaust memory.
void check_counts(int64_t line, int64_t n, int64_t m) {
  if (n < 0 || m < 0)
    throw FormatError(line, "negative count in the header");
  if (n >= INT32_MAX || m > INT32_MAX)
    throw FormatError(line, "counts " + std::to_string(n) + " and " +
                                std::to_string(m) +
                                " do not fit in the 32-bit graph store");
  std::string short_of =
      memory_shortfall(64.0 * double(n + 1), std::to_string(n) + " vertices");
  if (!short_of.empty()) throw FormatError(line, short_of);
}

// A file shorter than its header says: "the file ends after 3 of the 5
// edges the problem line announces".
FormatError ends_early(int64_t line, int64_t read, int64_t announced,
                       const std::string &what) {
  return FormatError(line, "the file ends after " + std::to_string(read) +
                               " of the " + std::to_string(announced) + " " +
                               what);
}

void reserve_edges(EdgeGraph &g, int64_t m) {
  g.edges.reserve(size_t(std::min<int64_t>(m, 1 << 22)));
}

void add_loop(EdgeGraph &g, int v) {
  g.self_loops++;
  g.loop_vertices.push_back(v);
}

void add_edge(EdgeGraph &g, int a, int b) {
  if (a == b)
    add_loop(g, a);
  else
    g.edges.push_back({a, b});
}

/*------------------------------------------------------------------------*/

EdgeGraph read_dimacs(InputStream &in) {
  EdgeGraph g;
  g.format = GraphFormat::dimacs;
  DimacsGraph d;
  ReadFault fault;
  bool read = read_dimacs_edges(in.file, d, fault);
  std::string why = in.error();
  if (!why.empty()) throw FormatError(0, "cannot be read: " + why);
  if (!read) throw FormatError(fault.line, fault.reason);
  g.n = d.n;
  g.edges = std::move(d.edges);
  g.announced_edges = d.announced_edges;
  return g;
}

EdgeGraph read_pace(InputStream &in) {
  EdgeGraph g;
  g.format = GraphFormat::pace;
  Lines lines(in);
  std::string line;
  int64_t n = -1, m = 0, header = 0;
  while (lines.next(line)) {
    if (blank_line(line) || line[0] == 'c') continue;
    std::vector<std::string> t = split(line);
    if (t[0] == "p") {
      if (header)
        throw FormatError(lines.number(), "a second problem line (the first is"
                                          " line " + std::to_string(header) + ")");
      if (t.size() != 4 || t[1] != "td")
        throw FormatError(lines.number(), "the problem line is not \"p td N M\"");
      header = lines.number();
      n = integer(t[2], header, "vertex count");
      m = integer(t[3], header, "edge count");
      check_counts(header, n, m);
      g.n = int(n);
      reserve_edges(g, m);
      continue;
    }
    if (!header)
      throw FormatError(lines.number(), "an edge before the problem line "
                                        "(\"p td N M\")");
    if (t.size() != 2)
      throw FormatError(lines.number(), "an edge line needs two vertices, not " +
                                            std::to_string(t.size()) + " fields");
    if (int64_t(g.edges.size()) + g.self_loops == m)
      throw FormatError(lines.number(), "more edges than the " +
                                            std::to_string(m) +
                                            " the problem line announces");
    int a = vertex(t[0], lines.number(), n), b = vertex(t[1], lines.number(), n);
    add_edge(g, a, b);
  }
  if (!header) throw FormatError(0, "no problem line (\"p td N M\")");
  if (int64_t(g.edges.size()) + g.self_loops < m)
    throw ends_early(lines.number(), int64_t(g.edges.size()) + g.self_loops,
                     m, "edges the problem line announces");
  return g;
}

EdgeGraph read_edgelist(InputStream &in) {
  EdgeGraph g;
  g.format = GraphFormat::edgelist;
  Lines lines(in);
  std::string line;
  std::unordered_map<int64_t, int> id;
  auto number = [&](const std::string &token) {
    int64_t label = integer(token, lines.number(), "vertex");
    auto [it, fresh] = id.try_emplace(label, int(g.labels.size()) + 1);
    if (fresh) {
      if (g.labels.size() >= size_t(INT32_MAX - 1))
        throw FormatError(lines.number(), "too many vertices for the graph store");
      g.labels.push_back(label);
    }
    return it->second;
  };
  while (lines.next(line)) {
    std::vector<std::string> t = split(line);
    if (t.empty() || t[0][0] == '#' || t[0][0] == '%') continue;
    // Further columns (weights, time stamps) are common and carry nothing
    // a cover needs.
    if (t.size() < 2)
      throw FormatError(lines.number(), "an edge line needs two vertices");
    int a = number(t[0]), b = number(t[1]);
    add_edge(g, a, b);
    if (g.edges.size() > size_t(INT32_MAX))
      throw FormatError(lines.number(), "too many edges for the graph store");
  }
  g.n = int(g.labels.size());
  // Ids 1..n in order already need no labels.
  bool identity = true;
  for (size_t i = 0; i < g.labels.size() && identity; i++)
    identity = g.labels[i] == int64_t(i) + 1;
  if (identity) g.labels.clear();
  return g;
}

EdgeGraph read_mtx(InputStream &in) {
  EdgeGraph g;
  g.format = GraphFormat::mtx;
  Lines lines(in);
  std::string line;
  if (!lines.next(line)) throw FormatError(0, "the file is empty");
  std::vector<std::string> banner = split(line);
  for (std::string &word : banner)
    for (char &c : word) c = char(tolower(static_cast<unsigned char>(c)));
  if (banner.size() != 5 || banner[0] != "%%matrixmarket" ||
      banner[1] != "matrix")
    throw FormatError(1, "not a Matrix Market banner (\"%%MatrixMarket matrix "
                         "coordinate pattern general\")");
  if (banner[2] != "coordinate")
    throw FormatError(1, "a " + banner[2] + " matrix: only coordinate "
                         "matrices hold a graph");
  const std::string &field = banner[3], &symmetry = banner[4];
  if (field != "pattern" && field != "real" && field != "integer")
    throw FormatError(1, "field " + quote(field) +
                             ": only pattern, real and integer are read");
  if (symmetry != "general" && symmetry != "symmetric")
    throw FormatError(1, "symmetry " + quote(symmetry) +
                             ": only general and symmetric are read");
  size_t fields = field == "pattern" ? 2 : 3;

  int64_t rows = -1, entries = 0, read = 0, size_line = 0;
  std::unordered_set<uint64_t> seen;
  while (lines.next(line)) {
    if (blank_line(line) || line[0] == '%') continue;
    std::vector<std::string> t = split(line);
    if (!size_line) {
      size_line = lines.number();
      if (t.size() != 3)
        throw FormatError(size_line, "the size line is not \"ROWS COLUMNS "
                                     "ENTRIES\"");
      rows = integer(t[0], size_line, "row count");
      int64_t columns = integer(t[1], size_line, "column count");
      entries = integer(t[2], size_line, "entry count");
      if (rows != columns)
        throw FormatError(size_line, "a " + std::to_string(rows) + " by " +
                                         std::to_string(columns) +
                                         " matrix is not the adjacency "
                                         "matrix of a graph");
      check_counts(size_line, rows, entries);
      g.n = int(rows);
      reserve_edges(g, entries);
      continue;
    }
    if (t.size() != fields)
      throw FormatError(lines.number(), "an entry of a " + field +
                                            " matrix has " +
                                            std::to_string(fields) +
                                            " fields, not " +
                                            std::to_string(t.size()));
    if (read == entries)
      throw FormatError(lines.number(), "more entries than the " +
                                            std::to_string(entries) +
                                            " the size line announces");
    read++;
    int a = vertex(t[0], lines.number(), rows);
    int b = vertex(t[1], lines.number(), rows);
    if (fields == 3) {
      char *end = nullptr;
      strtod(t[2].c_str(), &end);
      if (end == t[2].c_str() || *end)
        throw FormatError(lines.number(), "value " + quote(t[2]) +
                                              " is not a number");
    }
    // The diagonal holds the matrix's own values, not loops of its graph.
    if (a == b) continue;
    // Both triangles name the same edge.
    uint64_t key = uint64_t(std::min(a, b)) << 32 | uint64_t(std::max(a, b));
    if (seen.insert(key).second) g.edges.push_back({a, b});
  }
  if (!size_line) throw FormatError(0, "no size line (\"ROWS COLUMNS ENTRIES\")");
  if (read < entries)
    throw ends_early(lines.number(), read, entries,
                     "entries the size line announces");
  return g;
}

EdgeGraph read_metis(InputStream &in) {
  EdgeGraph g;
  g.format = GraphFormat::metis;
  Lines lines(in);
  std::string line;
  int64_t header = 0;
  std::vector<std::string> t;
  while (lines.next(line)) {
    if (line[0] == '%') continue;
    t = split(line);
    if (t.empty()) continue;
    header = lines.number();
    break;
  }
  if (!header) throw FormatError(0, "no header line (\"N M [FMT [NCON]]\")");
  if (t.size() < 2 || t.size() > 4)
    throw FormatError(header, "the header is not \"N M [FMT [NCON]]\"");
  int64_t n = integer(t[0], header, "vertex count");
  int64_t m = integer(t[1], header, "edge count");
  check_counts(header, n, m);
  bool sizes = false, vertex_weights = false, edge_weights = false;
  int64_t ncon = 1;
  if (t.size() >= 3) {
    const std::string &fmt = t[2];
    if (fmt.size() > 3 ||
        fmt.find_first_not_of("01") != std::string::npos)
      throw FormatError(header, "format flags " + quote(fmt) +
                                    " are not up to three digits 0 or 1");
    std::string f = std::string(3 - fmt.size(), '0') + fmt;
    sizes = f[0] == '1';
    vertex_weights = f[1] == '1';
    edge_weights = f[2] == '1';
  }
  if (t.size() == 4) {
    ncon = integer(t[3], header, "constraint count");
    if (ncon < 1 || ncon > 1000)
      throw FormatError(header, "constraint count " + std::to_string(ncon) +
                                    " is outside 1..1000");
  }
  size_t skip = (sizes ? 1 : 0) + (vertex_weights ? size_t(ncon) : 0);
  size_t per = edge_weights ? 2 : 1;

  g.n = int(n);
  reserve_edges(g, m);
  // Every edge is listed at both ends: keep it where the smaller end lists
  // it and check that the larger end lists it back.
  struct Back {
    int low, high;
    int64_t line;
  };
  std::vector<Back> forward, backward;
  int64_t v = 0;
  while (v < n && lines.next(line)) {
    if (!line.empty() && line[0] == '%') continue;
    v++;
    t = split(line);
    if (t.size() < skip || (t.size() - skip) % per != 0)
      throw FormatError(lines.number(),
                        "the line of vertex " + std::to_string(v) + " has " +
                            std::to_string(t.size()) +
                            " fields, which the format flags do not allow");
    for (size_t k = 0; k < skip; k++) integer(t[k], lines.number(), "weight");
    for (size_t k = skip; k < t.size(); k += per) {
      int u = vertex(t[k], lines.number(), n);
      if (edge_weights) integer(t[k + 1], lines.number(), "edge weight");
      if (u == v) {
        // Listed once or twice at its only end: count each mention once.
        add_loop(g, u);
      } else if (v < u) {
        g.edges.push_back({int(v), u});
        forward.push_back({int(v), u, lines.number()});
      } else {
        backward.push_back({u, int(v), lines.number()});
      }
    }
  }
  if (v < n)
    throw ends_early(lines.number(), v, n, "vertex lines");
  while (lines.next(line))
    if (!blank_line(line) && line[0] != '%')
      throw FormatError(lines.number(), "more vertex lines than the " +
                                            std::to_string(n) +
                                            " the header announces");
  auto order = [](const Back &a, const Back &b) {
    return a.low != b.low ? a.low < b.low : a.high < b.high;
  };
  std::stable_sort(forward.begin(), forward.end(), order);
  std::stable_sort(backward.begin(), backward.end(), order);
  for (size_t i = 0, j = 0; i < forward.size() || j < backward.size();) {
    bool only_forward = j == backward.size() ||
                        (i < forward.size() && order(forward[i], backward[j]));
    bool only_backward = !only_forward && (i == forward.size() ||
                                           order(backward[j], forward[i]));
    if (!only_forward && !only_backward) {
      i++, j++;
      continue;
    }
    const Back &lone = only_forward ? forward[i] : backward[j];
    int lister = only_forward ? lone.low : lone.high;
    int other = only_forward ? lone.high : lone.low;
    throw FormatError(lone.line,
                      "vertex " + std::to_string(lister) + " lists " +
                          std::to_string(other) + " more often than vertex " +
                          std::to_string(other) + " lists " +
                          std::to_string(lister));
  }
  // METIS has no self-loops; a writer that lets one through may or may not
  // have counted it.
  int64_t edges = int64_t(g.edges.size());
  if (edges != m && edges + g.self_loops != m)
    throw FormatError(header, "the header announces " + std::to_string(m) +
                                  " edges, the neighbour lists hold " +
                                  std::to_string(edges));
  return g;
}

std::string lower_extension(std::string path) {
  for (char &c : path) c = char(tolower(static_cast<unsigned char>(c)));
  if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0)
    path.resize(path.size() - 3);
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return "";
  return path.substr(dot + 1);
}

}  // namespace

GraphFormat detect_format(const std::string &path, const std::string &head) {
  // Whole lines only: the head may stop inside the last one.
  std::vector<std::string> data;  // lines that are neither blank nor comment
  bool hash_comment = false;
  size_t start = 0;
  bool first = true;
  while (start < head.size()) {
    size_t end = head.find('\n', start);
    if (end == std::string::npos) {
      if (head.size() < InputStream::head_limit) end = head.size();
      else break;
    }
    std::string line = head.substr(start, end - start);
    start = end + 1;
    if (first && line.rfind("%%MatrixMarket", 0) == 0) return GraphFormat::mtx;
    first = false;
    std::vector<std::string> t = split(line);
    if (t.empty()) continue;
    if (t[0] == "p")
      return t.size() > 1 && t[1] == "td" ? GraphFormat::pace
                                          : GraphFormat::dimacs;
    if (t[0] == "e") return GraphFormat::dimacs;
    if (t[0][0] == 'c') continue;
    if (t[0][0] == '#') {
      hash_comment = true;
      continue;
    }
    if (t[0][0] == '%') continue;
    if (data.size() < 200) data.push_back(line);
  }
  std::string ext = lower_extension(path);
  if (ext == "mtx") return GraphFormat::mtx;
  if (ext == "graph" || ext == "metis") return GraphFormat::metis;
  if (ext == "clq" || ext == "col" || ext == "dimacs" || ext == "mis")
    return GraphFormat::dimacs;
  if (ext == "gr" || ext == "pace") return GraphFormat::pace;
  if (ext == "txt" || ext == "edges" || ext == "el" || ext == "edgelist" ||
      ext == "tsv" || ext == "snap")
    return GraphFormat::edgelist;
  if (hash_comment || data.empty()) return GraphFormat::edgelist;
  // An edge list has two ids on every line; a METIS file a header of two to
  // four counts and then neighbour lists of any length.
  if (split(data[0]).size() != 2) return GraphFormat::metis;
  for (size_t i = 1; i < data.size(); i++)
    if (split(data[i]).size() != 2) return GraphFormat::metis;
  return GraphFormat::edgelist;
}

EdgeGraph read_graph(const std::string &path,
                     std::optional<GraphFormat> forced) {
  InputStream in;
  std::string why;
  if (!open_input(path, in, why)) throw FormatError(0, "cannot be opened: " + why);
  GraphFormat format = forced ? *forced : detect_format(path, in.head);
  EdgeGraph g;
  switch (format) {
  case GraphFormat::dimacs: g = read_dimacs(in); break;
  case GraphFormat::metis: g = read_metis(in); break;
  case GraphFormat::edgelist: g = read_edgelist(in); break;
  case GraphFormat::mtx: g = read_mtx(in); break;
  case GraphFormat::pace: g = read_pace(in); break;
  }
  std::vector<int> &loops = g.loop_vertices;
  std::sort(loops.begin(), loops.end());
  loops.erase(std::unique(loops.begin(), loops.end()), loops.end());
  return g;
}
