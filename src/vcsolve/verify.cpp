#include "vcsolve/verify.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "formats/input_stream.h"

CoverCheck check_cover(const EdgeGraph &g, const CoverFlags &cover) {
  CoverCheck c;
  for (int v = 1; v <= g.n; v++) c.size += cover[v] ? 1 : 0;
  for (int v : g.loop_vertices)
    if (!cover[v]) {
      c.uncovered_end1 = c.uncovered_end2 = v;
      c.fault = "the self-loop at vertex " + std::to_string(g.label(v)) +
                " is not covered";
      return c;
    }
  for (size_t e = 0; e < g.edges.size(); e++) {
    const Edge &edge = g.edges[e];
    if (!cover[edge.end1] && !cover[edge.end2]) {
      c.uncovered_edge = int64_t(e);
      c.uncovered_end1 = edge.end1;
      c.uncovered_end2 = edge.end2;
      c.fault = "edge " + std::to_string(g.label(edge.end1)) + " - " +
                std::to_string(g.label(edge.end2)) + " is not covered";
      return c;
    }
  }
  c.valid = true;
  return c;
}

CoverFile read_cover_file(const std::string &path, const EdgeGraph &g) {
  InputStream in;
  std::string why;
  if (!open_input(path, in, why)) throw FormatError(0, "cannot be opened: " + why);
  std::unordered_map<int64_t, int> id;
  for (int v = 1; v <= int(g.labels.size()); v++) id[g.labels[v - 1]] = v;

  CoverFile f;
  f.cover.assign(size_t(g.n) + 1, 0);
  char *buffer = nullptr;
  size_t capacity = 0;
  int64_t line = 0;
  struct Free {
    char *&p;
    ~Free() { free(p); }
  } release{buffer};
  for (;;) {
    ssize_t length = getline(&buffer, &capacity, in.file);
    if (length < 0) break;
    line++;
    std::string text(buffer, size_t(length));
    if (text.find('\0') != std::string::npos)
      throw FormatError(line, "holds a NUL byte: not a text cover file");
    size_t at = text.find_first_not_of(" \t\r\n");
    if (at == std::string::npos) continue;
    if (text[at] == 'c') {
      if (text.compare(at, 17, "c independent set") == 0 ||
          text.compare(at, 8, "c clique") == 0)
        f.lists_independent_set = true;
      continue;
    }
    char *p = text.data();
    if (text[at] == 's') {
      char kind[8] = "";
      long long n = 0, k = 0;
      if (sscanf(p + at, "s %7s %lld %lld", kind, &n, &k) != 3 ||
          strcmp(kind, "vc") != 0)
        throw FormatError(line, "a solution line is \"s vc N K\"");
      if (f.announced_size)
        throw FormatError(line, "a second solution line");
      f.announced_n = n;
      f.announced_size = k;
      continue;
    }
    for (char *token = strtok(p, " \t\r\n"); token; token = strtok(nullptr, " \t\r\n")) {
      int64_t label;
      if (!parse_integer(token, label))
        throw FormatError(line, "\"" + std::string(token).substr(0, 24) +
                                    "\" is not a vertex id");
      int v = 0;
      if (g.labels.empty()) {
        if (label >= 1 && label <= g.n) v = int(label);
      } else if (auto it = id.find(label); it != id.end()) {
        v = it->second;
      }
      if (v == 0) {
        if (f.fault.empty())
          f.fault = "line " + std::to_string(line) + ": vertex " +
                    std::to_string(label) + " is not a vertex of the graph";
        continue;
      }
      if (f.cover[v]) f.duplicates++;
      f.cover[v] = 1;
    }
  }
  if (ferror(in.file))
    throw FormatError(0, "cannot be read" +
                             (in.error().empty() ? "" : ": " + in.error()));
  return f;
}

CoverCheck verify_cover_file(const CoverFile &file, const EdgeGraph &g,
                             bool independent_set) {
  CoverFlags cover = file.cover;
  if (independent_set)
    for (int v = 1; v <= g.n; v++) cover[v] = !file.cover[v];
  CoverCheck c = check_cover(g, cover);
  if (independent_set) {
    c.size = g.n - c.size;
    if (!c.valid && c.uncovered_end1 == c.uncovered_end2)
      c.fault = "vertex " + std::to_string(g.label(c.uncovered_end1)) +
                " is listed but has a self-loop";
    else if (!c.valid)
      c.fault = "vertices " + std::to_string(g.label(c.uncovered_end1)) +
                " and " + std::to_string(g.label(c.uncovered_end2)) +
                " are both listed but joined by an edge";
  }
  std::string fault = file.fault;
  if (fault.empty() && file.announced_n && *file.announced_n != g.n)
    fault = "the solution line names " + std::to_string(*file.announced_n) +
            " vertices, the graph has " + std::to_string(g.n);
  if (fault.empty() && file.announced_size && *file.announced_size != c.size)
    fault = "the solution line announces " +
            std::to_string(*file.announced_size) + " vertices, the file lists " +
            std::to_string(c.size);
  // A vertex the graph lacks says more about the file than the edges its
  // list then misses.
  if (!fault.empty()) {
    c.valid = false;
    c.fault = fault;
  }
  return c;
}
