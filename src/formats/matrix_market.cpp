// Matrix Market coordinate matrices as adjacency matrices: the banner, "%"
// comment lines, the size line "ROWS COLUMNS ENTRIES", then one entry
// "I J [VALUE]" per line. Values are edge weights or the matrix's own
// numbers; a cover has no use for them.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <unordered_set>

#include "formats/readers.h"

namespace {

std::string lower(std::string_view word) {
  std::string w(word);
  for (char &c : w) c = char(tolower(static_cast<unsigned char>(c)));
  return w;
}

}  // namespace

EdgeGraph read_mtx(InputStream &in, const ReadOptions &) {
  EdgeGraph g;
  Scanner s(in, entry_line_limit);
  if (!s.next_line()) throw FormatError(0, "the file is empty");
  std::string banner[6];
  size_t words = 0;
  for (std::string_view w; words < 6 && s.token(w);) banner[words++] = lower(w);
  if (words != 5 || banner[0] != "%%matrixmarket" || banner[1] != "matrix")
    s.fail("not a Matrix Market banner (\"%%MatrixMarket matrix coordinate "
           "pattern general\")");
  if (banner[2] != "coordinate")
    s.fail("a " + banner[2] + " matrix: only coordinate matrices hold a graph");
  const std::string &field = banner[3], &symmetry = banner[4];
  if (field != "pattern" && field != "real" && field != "integer")
    s.fail("field " + quote(field) + ": only pattern, real and integer are read");
  if (symmetry != "general" && symmetry != "symmetric")
    s.fail("symmetry " + quote(symmetry) +
           ": only general and symmetric are read");
  size_t fields = field == "pattern" ? 2 : 3;

  int64_t rows = -1, entries = 0, read = 0, size_line = 0;
  std::unordered_set<uint64_t> seen;
  std::string t[4], size_words[3];
  std::string_view word;
  while (s.next_line()) {
    char lead = s.peek();
    if (lead == '\n' || lead == '%') continue;
    size_t k = 0;
    while (k < 4 && s.token(word)) t[k++] = word;
    if (!size_line) {
      size_line = s.line();
      if (k != 3) s.fail("the size line is not \"ROWS COLUMNS ENTRIES\"");
      std::copy(t, t + 3, size_words);
      rows = integer(s, t[0], "row count");
      int64_t columns = integer(s, t[1], "column count");
      entries = integer(s, t[2], "entry count");
      if (rows != columns)
        s.fail("a " + std::to_string(rows) + " by " + std::to_string(columns) +
               " matrix is not the adjacency matrix of a graph");
      check_counts(size_line, rows, entries);
      g.n = int(rows);
      reserve_edges(g, entries);
      continue;
    }
    // In a matrix of values the same three numbers are an entry.
    if (k == 3 && fields == 2 && std::equal(t, t + 3, size_words))
      s.fail("a second size line (the first is line " +
             std::to_string(size_line) + ")");
    if (k != fields)
      s.fail("an entry of a " + field + " matrix has " +
             std::to_string(fields) + " fields, not " +
             (k > fields ? "more" : std::to_string(k)));
    if (read == entries)
      s.fail("more entries than the " + std::to_string(entries) +
             " the size line announces");
    read++;
    int a = vertex(s, t[0], rows);
    int b = vertex(s, t[1], rows);
    if (fields == 3) {
      const std::string &value = t[2];
      char *end = nullptr;
      strtod(value.c_str(), &end);
      if (end == value.c_str() || *end) s.fail("value " + quote(t[2]) + " is not a number");
    }
    // The diagonal holds the matrix's own values, not loops of its graph.
    if (a == b) continue;
    // Both triangles name the same edge.
    uint64_t key = uint64_t(std::min(a, b)) << 32 | uint64_t(std::max(a, b));
    if (seen.insert(key).second) g.edges.push_back({a, b});
  }
  if (!size_line) throw FormatError(0, "no size line (\"ROWS COLUMNS ENTRIES\")");
  if (read < entries)
    ends_early(s.line(), read, entries, "entries the size line announces");
  return g;
}
