#include "vcsolve/verify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/input_stream.h"
#include "formats/scanner.h"

CoverCheck check_cover(const EdgeGraph &g, const CoverFlags &cover) {
  CoverCheck c;
  if (g.released_m >= 0) {
    c.fault = "the graph's edges are no longer held";
    return c;
  }
  for (int v = 1; v <= g.n; v++) c.size += cover[v] ? 1 : 0;
  for (int v : g.loop_vertices)
    if (!cover[v]) {
      c.uncovered_end1 = c.uncovered_end2 = v;
      c.fault = "the self-loop at vertex " + g.id(v) + " is not covered";
      return c;
    }
  for (size_t e = 0; e < g.edges.size(); e++) {
    const Edge &edge = g.edges[e];
    if (!cover[edge.end1] && !cover[edge.end2]) {
      c.uncovered_edge = int64_t(e);
      c.uncovered_end1 = edge.end1;
      c.uncovered_end2 = edge.end2;
      c.fault = "edge " + g.id(edge.end1) + " - " + g.id(edge.end2) +
                " is not covered";
      return c;
    }
  }
  c.valid = true;
  return c;
}

namespace {

// The vertex count, the edges in order and the loops, a word at a time:
// each word mixed on its own (splitmix64's finalizer), then folded in
// with one multiplication. FNV-1a's eight dependent multiplications an
// edge took 0.1 s on the 10-million-edge graphs, once when the edges are
// let go and again before the final verification.
uint64_t graph_digest(const EdgeGraph &g) {
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    h = (h ^ x) * 0x100000001b3ull;
  };
  mix(uint64_t(g.n));
  mix(uint64_t(g.edges.size()));
  for (const Edge &e : g.edges)
    mix(uint64_t(uint32_t(e.end1)) << 32 | uint32_t(e.end2));
  for (int v : g.loop_vertices) mix(uint64_t(v));
  return h;
}

}  // namespace

ReleasedInput::~ReleasedInput() {
  if (fd >= 0) close(fd);
}

bool release_input_edges(const std::string &path, const ReadOptions &options,
                         int64_t from, EdgeGraph &g, ReleasedInput &out) {
  if (g.m() < from || path == "-") return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0) return false;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  out.released = true;
  out.path = path;
  out.fd = fd;
  out.format = g.format;
  out.options = options;
  out.digest = graph_digest(g);
  g.released_m = g.m();
  std::vector<Edge>().swap(g.edges);
  return true;
}

CoverCheck check_cover_read_again(const ReleasedInput &in, const EdgeGraph &g,
                                  const CoverFlags &cover) {
  CoverCheck c;
  EdgeGraph again;
  // The open descriptor's own name reaches the file even where its path no
  // longer does.
  std::string path = in.path;
  if (in.fd >= 0) {
    const std::string own = "/proc/self/fd/" + std::to_string(in.fd);
    if (access(own.c_str(), R_OK) == 0) path = own;
  }
  try {
    again = read_graph(path, in.format, in.options);
  } catch (const std::exception &e) {
    // Out of memory or a read error on the second read: the answer is
    // still reported, as one not checked.
    c.fault = "the graph file, read again to verify the cover: " +
              std::string(e.what());
    c.unverified = true;
    return c;
  }
  if (again.n != g.n || again.m() != g.m() ||
      graph_digest(again) != in.digest) {
    c.fault = "the graph file changed during the run: the cover is not "
              "verified";
    c.unverified = true;
    return c;
  }
  return check_cover(again, cover);
}

const char *lists_name(CoverFile::Lists lists) {
  switch (lists) {
  case CoverFile::Lists::unknown: return "unknown";
  case CoverFile::Lists::cover: return "cover";
  case CoverFile::Lists::independent_set: return "independent-set";
  case CoverFile::Lists::clique: return "clique";
  }
  return "?";
}

namespace {

// Vertex ids of the graph file to vertex numbers.
class Ids {
 public:
  explicit Ids(const EdgeGraph &g) : g_(g) {
    if (!g.names.empty())
      for (int v = 1; v <= g.n; v++) names_.emplace(g.names[size_t(v) - 1], v);
    else if (!g.labels.empty())
      for (int v = 1; v <= g.n; v++) labels_.emplace(g.labels[size_t(v) - 1], v);
  }

  // 0 for an id the graph lacks; -1 for a token no id of the graph can be.
  int vertex(std::string_view token) const {
    int64_t label;
    bool integer = parse_integer(token, label);
    if (!g_.names.empty()) {
      auto it = names_.find(integer ? std::to_string(label) : std::string(token));
      return it == names_.end() ? 0 : it->second;
    }
    if (!integer) return -1;
    if (g_.labels.empty()) return label >= 1 && label <= g_.n ? int(label) : 0;
    auto it = labels_.find(label);
    return it == labels_.end() ? 0 : it->second;
  }

 private:
  const EdgeGraph &g_;
  std::unordered_map<std::string, int> names_;
  std::unordered_map<int64_t, int> labels_;
};

// The words of the rest of the line, at most `most`.
std::vector<std::string> words(Scanner &s, size_t most) {
  std::vector<std::string> w;
  std::string_view t;
  while (w.size() < most && s.token(t)) w.emplace_back(t);
  return w;
}

bool starts(const std::vector<std::string> &w,
            std::initializer_list<const char *> phrase) {
  if (w.size() < phrase.size()) return false;
  size_t i = 0;
  for (const char *word : phrase)
    if (w[i++] != word) return false;
  return true;
}

void says(CoverFile &f, const Scanner &s, CoverFile::Lists lists) {
  if (f.lists != CoverFile::Lists::unknown && f.lists != lists)
    s.fail(std::string("the file says it lists a ") + lists_name(lists) +
           ", line " + std::to_string(f.lists_line) + " a " +
           lists_name(f.lists));
  if (f.lists == CoverFile::Lists::unknown) {
    f.lists = lists;
    f.lists_line = s.line();
  }
  if (lists == CoverFile::Lists::clique) f.of_complement = true;
}

}  // namespace

CoverFile read_cover_file(const std::string &path, const EdgeGraph &g) {
  InputStream in;
  std::string why;
  if (!open_input(path, in, why)) throw FormatError(0, "cannot be opened: " + why);
  Ids ids(g);
  const bool named = !g.names.empty();
  CoverFile f;
  f.cover.assign(size_t(g.n) + 1, 0);
  std::vector<char> counted;  // [1, n]: in f.repeated; sized at the first
  auto list = [&](int v, std::string_view word, int64_t line) {
    if (!f.cover[size_t(v)]) {
      f.cover[size_t(v)] = 1;
      return;
    }
    if (counted.empty()) {
      counted.assign(size_t(g.n) + 1, 0);
      f.first_repeat_line = line;
      f.first_repeat = std::string(word);
    }
    if (!counted[size_t(v)]) f.repeated++;
    counted[size_t(v)] = 1;
  };
  // Vertices may stand many to a line; only words are held.
  Scanner s(in, 0);
  std::string_view token;
  while (s.next_line()) {
    char lead = s.peek();
    if (lead == '\n') continue;
    // With names for ids, only a lone "c" or "s" starts a comment or the
    // solution line: "cat" may be a vertex. A line that is that word alone
    // and names a vertex is the vertex, as --write cover-list writes it;
    // no comment or solution line vcsolve writes is a word alone.
    if (lead == 'c' || lead == 's') {
      std::vector<std::string> w = words(s, 6);
      const bool vertex_alone = named && w.size() == 1 && ids.vertex(w[0]) > 0;
      bool comment = named ? w[0] == "c" && !vertex_alone : lead == 'c';
      bool solution = named ? w[0] == "s" && !vertex_alone : lead == 's';
      if (comment) {
        if (starts(w, {"c", "vertex", "cover"}))
          says(f, s, CoverFile::Lists::cover);
        else if (starts(w, {"c", "independent", "set"}))
          says(f, s, CoverFile::Lists::independent_set);
        else if (starts(w, {"c", "clique"}))
          says(f, s, CoverFile::Lists::clique);
        else if (starts(w, {"c", "solved", "on", "the", "complement", "graph"}))
          f.of_complement = true;
        continue;
      }
      if (solution) {
        int64_t n = 0, k = 0;
        if (w.size() != 4 || w[0] != "s" || w[1] != "vc" ||
            !parse_integer(w[2], n) || !parse_integer(w[3], k))
          s.fail("a solution line is \"s vc N K\"");
        if (f.announced_size) s.fail("a second solution line");
        says(f, s, CoverFile::Lists::cover);
        f.announced_n = n;
        f.announced_size = k;
        continue;
      }
      for (const std::string &word : w) {
        int v = ids.vertex(word);
        if (v < 0) s.fail(quote(word) + " is not a vertex id");
        if (v == 0) {
          if (!f.stranger)
            f.stranger = Fault{s.line(), "vertex " + word +
                                             " is not a vertex of the graph"};
          continue;
        }
        list(v, word, s.line());
      }
    }
    while (s.token(token)) {
      int v = ids.vertex(token);
      if (v < 0) s.fail(quote(token) + " is not a vertex id");
      if (v == 0) {
        if (!f.stranger)
          f.stranger = Fault{s.line(), "vertex " + std::string(token) +
                                           " is not a vertex of the graph"};
        continue;
      }
      list(v, token, s.line());
    }
  }
  return f;
}

CoverReading cover_reading(const CoverFile &file, bool complement,
                           const std::optional<std::string> &write_kind) {
  CoverReading r;
  using Lists = CoverFile::Lists;
  const bool file_set =
      file.lists == Lists::independent_set || file.lists == Lists::clique;
  if (write_kind) {
    r.independent_set = *write_kind != "cover";
    if (file.lists != Lists::unknown && r.independent_set != file_set)
      r.warning = std::string("the file says it lists a ") +
                  lists_name(file.lists) + " (line " +
                  std::to_string(file.lists_line) + "); it is checked as --write " +
                  *write_kind + " says";
  } else {
    r.independent_set = file_set;
  }
  if (file.of_complement && !complement) {
    std::string what =
        file.lists == Lists::clique
            ? "a clique of the graph, which is an independent set of its "
              "complement"
            : std::string("a ") + lists_name(file.lists == Lists::unknown
                                                 ? Lists::cover
                                                 : file.lists) +
                  " of the complement graph";
    r.refusal = Fault{file.lists == Lists::clique ? file.lists_line : 0,
                      "the file lists " + what +
                          ": check it with --complement"};
  }
  return r;
}

CoverCheck verify_cover_file(const CoverFile &file, const EdgeGraph &g,
                             bool independent_set, bool clique) {
  CoverFlags cover = file.cover;
  if (independent_set)
    for (int v = 1; v <= g.n; v++) cover[v] = !file.cover[v];
  CoverCheck c = check_cover(g, cover);
  if (independent_set) {
    c.size = g.n - c.size;
    if (!c.valid && c.uncovered_end1 == c.uncovered_end2)
      c.fault = "vertex " + g.id(c.uncovered_end1) +
                " is listed but has a self-loop";
    else if (!c.valid)
      c.fault = "vertices " + g.id(c.uncovered_end1) + " and " +
                g.id(c.uncovered_end2) + " are both listed but " +
                (clique ? "not adjacent" : "joined by an edge");
  }
  std::string fault;
  int64_t line = 0;
  if (file.stranger) {
    fault = file.stranger->reason;
    line = file.stranger->line;
  }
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
    c.fault_line = line;
    c.file_refused = true;
  }
  return c;
}
