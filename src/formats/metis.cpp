// METIS graphs: "%" comment lines, the header "N M [FMT [NCON]]", then one
// line per vertex listing its neighbours (an empty line for an isolated
// vertex), each edge at both its ends. FMT's three digits say whether a
// line starts with a vertex size and NCON vertex weights and whether each
// neighbour is followed by an edge weight.
#include <algorithm>

#include "formats/readers.h"

namespace {

struct Mention {
  int low, high;
  int64_t line;
};

bool before(const Mention &a, const Mention &b) {
  return a.low != b.low ? a.low < b.low : a.high < b.high;
}

// Every edge is listed at both ends: each mention from the smaller end
// must meet one from the larger end.
void check_symmetry(std::vector<Mention> &forward,
                    std::vector<Mention> &backward) {
  std::stable_sort(forward.begin(), forward.end(), before);
  std::stable_sort(backward.begin(), backward.end(), before);
  for (size_t i = 0, j = 0; i < forward.size() || j < backward.size();) {
    bool only_forward = j == backward.size() ||
                        (i < forward.size() && before(forward[i], backward[j]));
    bool only_backward = !only_forward && (i == forward.size() ||
                                           before(backward[j], forward[i]));
    if (!only_forward && !only_backward) {
      i++, j++;
      continue;
    }
    const Mention &lone = only_forward ? forward[i] : backward[j];
    int lister = only_forward ? lone.low : lone.high;
    int other = only_forward ? lone.high : lone.low;
    throw FormatError(lone.line,
                      "vertex " + std::to_string(lister) + " lists " +
                          std::to_string(other) + " more often than vertex " +
                          std::to_string(other) + " lists " +
                          std::to_string(lister));
  }
}

}  // namespace

EdgeGraph read_metis(InputStream &in, const ReadOptions &options) {
  EdgeGraph g;
  // Neighbour lists have no length a line limit could know; what bounds
  // memory is the header's edge count, checked as the lists are read.
  Scanner s(in, 0);
  std::vector<std::string> t;
  std::string_view word;
  while (s.next_line()) {
    char lead = s.peek();
    if (lead == '\n' || lead == '%') continue;
    while (t.size() < 5 && s.token(word)) t.emplace_back(word);
    break;
  }
  if (t.empty()) throw FormatError(0, "no header line (\"N M [FMT [NCON]]\")");
  const int64_t header = s.line();
  if (t.size() < 2 || t.size() > 4)
    s.fail("the header is not \"N M [FMT [NCON]]\"");
  int64_t n = integer(s, t[0], "vertex count");
  int64_t m = integer(s, t[1], "edge count");
  check_counts(header, n, m);
  bool sizes = false, vertex_weights = false, edge_weights = false;
  std::string flags = "000";
  int64_t ncon = 1;
  if (t.size() >= 3) {
    const std::string &fmt = t[2];
    if (fmt.size() > 3 || fmt.find_first_not_of("01") != std::string::npos)
      s.fail("format flags " + quote(fmt) + " are not up to three digits 0 or 1");
    flags = std::string(3 - fmt.size(), '0') + fmt;
    sizes = flags[0] == '1';
    vertex_weights = flags[1] == '1';
    edge_weights = flags[2] == '1';
  }
  if (t.size() == 4) {
    ncon = integer(s, t[3], "constraint count");
    if (ncon < 1 || ncon > 1000)
      s.fail("constraint count " + std::to_string(ncon) + " is outside 1..1000");
  }
  const size_t skip = (sizes ? 1 : 0) + (vertex_weights ? size_t(ncon) : 0);
  const size_t per = edge_weights ? 2 : 1;

  g.n = int(n);
  reserve_edges(g, m);
  std::vector<Mention> forward, backward;
  // Each edge is mentioned twice, a loop at most twice at its one end.
  const int64_t most_mentions = 2 * m + 2 * n;
  // Weights all alike weigh every cover by its size, so a minimum cover
  // is one of minimum weight too; others ask for a weighted cover.
  std::vector<int64_t> first_weights;
  // Whether vertex 1's line repeats the header word for word: said when
  // the file then has a vertex line too many.
  bool repeats_header = false;
  int64_t v = 0;
  while (v < n && s.next_line()) {
    if (s.peek() == '%') continue;
    v++;
    size_t fields = 0;
    if (v == 1) repeats_header = true;
    for (; s.token(word); fields++) {
      if (v == 1)
        repeats_header =
            repeats_header && fields < t.size() && word == t[fields];
      if (fields < skip) {
        int64_t w = integer(s, word, "weight");
        if (w < 0) s.fail("weight " + std::to_string(w) + " is negative");
        if (fields < (sizes ? 1u : 0u)) continue;
        size_t column = fields - (sizes ? 1 : 0);
        if (v == 1) {
          first_weights.push_back(w);
        } else if (w != first_weights[column] && !options.ignore_weights) {
          s.fail("vertex " + std::to_string(v) + " weighs " +
                 std::to_string(w) + " and vertex 1 weighs " +
                 std::to_string(first_weights[column]) +
                 " (format flags " + flags +
                 "): vcsolve finds covers of minimum size, not weight; "
                 "--ignore-weights reads the graph without its weights");
        }
        continue;
      }
      if ((fields - skip) % per == 1) {
        integer(s, word, "edge weight");
        continue;
      }
      int u = vertex(s, word, n);
      if (int64_t(forward.size() + backward.size()) + g.self_loops >=
          most_mentions)
        s.fail("the neighbour lists hold more entries than the " +
               std::to_string(m) + " edges the header announces");
      if (u == v) {
        // Listed once or twice at its only end: count each mention once.
        add_loop(g, u);
      } else if (v < u) {
        g.edges.push_back({int(v), u});
        forward.push_back({int(v), u, s.line()});
      } else {
        backward.push_back({u, int(v), s.line()});
      }
    }
    if (v == 1) repeats_header = repeats_header && fields == t.size();
    if (fields < skip || (fields - skip) % per != 0)
      s.fail("the line of vertex " + std::to_string(v) + " has " +
             std::to_string(fields) +
             " fields, which the format flags do not allow");
  }
  if (v < n) ends_early(s.line(), v, n, "vertex lines");
  while (s.next_line()) {
    char lead = s.peek();
    if (lead != '\n' && lead != '%')
      s.fail("more vertex lines than the " + std::to_string(n) +
             " the header announces" +
             (repeats_header ? " (vertex 1's line repeats the header)"
                             : ""));
  }
  check_symmetry(forward, backward);
  // METIS has no self-loops; a writer that lets one through may or may not
  // have counted it.
  int64_t edges = int64_t(g.edges.size());
  if (edges != m && edges + g.self_loops != m)
    throw FormatError(header, "the header announces " + std::to_string(m) +
                                  " edges, the neighbour lists hold " +
                                  std::to_string(edges));
  return g;
}
