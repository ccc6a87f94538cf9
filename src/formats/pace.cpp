// PACE graphs: "c" comment lines, the problem line "p td N M" (or "p tw
// N M", the treewidth challenges' word for the same graph), then one edge
// "U V" per line.
#include "formats/readers.h"

EdgeGraph read_pace(InputStream &in, const ReadOptions &) {
  EdgeGraph g;
  Scanner s(in, entry_line_limit);
  int64_t n = -1, m = 0, header = 0;
  std::string t[5];
  std::string_view word;
  while (s.next_line()) {
    char lead = s.peek();
    if (lead == '\n' || lead == 'c') continue;
    size_t k = 0;
    while (k < 5 && s.token(word)) t[k++] = word;
    if (t[0] == "p") {
      if (header)
        s.fail("a second problem line (the first is line " +
               std::to_string(header) + ")");
      if (k != 4 || (t[1] != "td" && t[1] != "tw"))
        s.fail("the problem line is not \"p td N M\"");
      header = s.line();
      n = integer(s, t[2], "vertex count");
      m = integer(s, t[3], "edge count");
      check_counts(header, n, m);
      g.n = int(n);
      reserve_edges(g, m);
      continue;
    }
    if (!header) s.fail("an edge before the problem line (\"p td N M\")");
    if (k != 2)
      s.fail(k == 1 ? "an edge line needs two vertices, not 1 field"
                    : "an edge line needs two vertices, not more fields");
    if (int64_t(g.edges.size()) + g.self_loops == m)
      s.fail("more edges than the " + std::to_string(m) +
             " the problem line announces");
    int a = vertex(s, t[0], n), b = vertex(s, t[1], n);
    add_edge(g, a, b);
  }
  if (!header) throw FormatError(0, "no problem line (\"p td N M\")");
  if (int64_t(g.edges.size()) + g.self_loops < m)
    ends_early(s.line(), int64_t(g.edges.size()) + g.self_loops, m,
               "edges the problem line announces");
  return g;
}
