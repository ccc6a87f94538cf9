#include "formats/graph_formats.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "formats/input_stream.h"
#include "formats/readers.h"
#include "graph/memory.h"

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The words are views into the caller's buffer, so that buffer must outlive them. Runs of blanks
// yield no empty words, and a blank line gives an empty vector; callers must test for that before
// using words[0].
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) i++;
    size_t start = i;
    while (i < line.size() && !is_blank(line[i])) i++;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool same_word(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return tolower(static_cast<unsigned char>(x)) ==
                  tolower(static_cast<unsigned char>(y));
         });
}

// PACE's problem words for plain graphs: "td" of the 2019 vertex cover
// challenge (and the tree-decomposition one), "tw" of the treewidth
// challenges, with the same edge lines.
bool pace_problem(const std::vector<std::string_view> &w) {
  return w.size() > 1 && w[0] == "p" && (w[1] == "td" || w[1] == "tw");
}

// An edge list has two ids on every line; a METIS file a header of two to
// four counts and then neighbour lists of any length.
bool edge_list_shaped(const std::vector<std::vector<std::string_view>> &lines,
                      bool hash_comments) {
  return hash_comments ||
         std::all_of(lines.begin(), lines.end(),
                     [](const auto &w) { return w.size() == 2; });
}

// Row order matters, since the first row whose test succeeds wins. An extension list must keep its
// closing "" within the eight slots, because detect_format walks it until it meets an empty
// string.
const std::vector<FormatInfo> table = {
    {GraphFormat::dimacs, "dimacs", "p edge N M, then e U V lines",
     {"dimacs", "clq", "col", "mis", ""},
     [](const std::vector<std::string_view> &w, bool) {
       return (w[0] == "p" && !pace_problem(w)) || w[0] == "e";
     },
     nullptr, read_dimacs},
    {GraphFormat::metis, "metis",
     "N M [FMT [NCON]], then a neighbour list per vertex",
     {"graph", "metis", ""}, nullptr,
     [](const std::vector<std::vector<std::string_view>> &lines,
        bool hash_comments) { return !edge_list_shaped(lines, hash_comments); },
     read_metis},
    {GraphFormat::edgelist, "edgelist",
     "U V per line, # or % comments, any ids (integers or names)",
     {"edges", "edgelist", "el", "txt", "tsv", "snap", ""}, nullptr,
     edge_list_shaped, read_edgelist},
    {GraphFormat::mtx, "mtx", "Matrix Market coordinate matrix",
     {"mtx", ""},
     [](const std::vector<std::string_view> &w, bool first) {
       return first && same_word(w[0], "%%MatrixMarket");
     },
     nullptr, read_mtx},
    {GraphFormat::pace, "pace", "p td N M (or p tw N M), then U V lines",
     {"gr", "pace", ""},
     [](const std::vector<std::string_view> &w, bool) {
       return pace_problem(w);
     },
     nullptr, read_pace},
};

// "Dir/Web.TXT.GZ" is lowered, loses ".gz" and gives "txt". A dot before the last slash belongs to
// a directory, so "runs.d/web" has no extension.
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

const std::vector<FormatInfo> &graph_formats() { return table; }

const FormatInfo &format_info(GraphFormat format) {
  for (const FormatInfo &f : table)
    if (f.format == format) return f;
  abort();  // every enumerator has a row
}

const char *format_name(GraphFormat format) { return format_info(format).name; }

std::optional<GraphFormat> parse_format_name(const std::string &name) {
  for (const FormatInfo &f : table)
    if (name == f.name) return f.format;
  return std::nullopt;
}

std::vector<std::string> format_names() {
  std::vector<std::string> names;
  for (const FormatInfo &f : table) names.push_back(f.name);
  return names;
}

std::string fault_message(const std::string &path, const Fault &fault) {
  return path + ": " +
         (fault.line > 0 ? "line " + std::to_string(fault.line) + ": " : "") +
         fault.reason;
}

// Leaves value untouched when it returns false. An empty token or a lone sign fails before any
// digit is read.
bool parse_integer(std::string_view token, int64_t &value) {
  size_t i = !token.empty() && (token[0] == '+' || token[0] == '-') ? 1 : 0;
  if (i == token.size()) return false;
  bool negative = token[0] == '-';
  uint64_t v = 0;
  if (token.size() - i <= 18) {
    // No 18 digits reach past 64 bits: the common case needs no check.
    for (size_t k = i; k < token.size(); k++) {
      // Unsigned subtraction wraps characters below '0' to huge numbers, so the one test d > 9
      // rejects everything that is not a digit.
      unsigned d = unsigned(token[k]) - '0';
      if (d > 9) return false;
      v = v * 10 + d;
    }
  } else {
    // The negative range reaches one further than the positive one, so -9223372036854775808 is
    // accepted while the same digits without the sign are not.
    const uint64_t limit = uint64_t(INT64_MAX) + (negative ? 1 : 0);
    for (size_t k = i; k < token.size(); k++) {
      unsigned d = unsigned(token[k]) - '0';
      // Tests v * 10 + d against limit without computing it, as the product could wrap. For
      // 9223372036854775808, v is 922337203685477580 at the last digit and (limit - 8) / 10 is one
      // less, so it is refused; a last digit of 7 passes.
      if (d > 9 || v > (limit - d) / 10) return false;
      v = v * 10 + d;
    }
  }
  // Negating while still unsigned avoids signed overflow for the smallest value.
  value = negative ? int64_t(0 - v) : int64_t(v);
  return true;
}

GraphFormat detect_format(const std::string &path, const std::string &head) {
  // Whole lines only: the head may stop inside the last one.
  std::vector<std::vector<std::string_view>> data;  // not blank, not comment
  bool hash_comments = false;
  // Skips a UTF-8 byte order mark, which would otherwise stick to the first word and hide a header
  // such as "p".
  size_t start = head.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  bool first = true;
  while (start < head.size()) {
    size_t end = head.find('\n', start);
    if (end == std::string::npos) {
      // A head below the limit holds the whole input, so a last line without a newline is
      // complete; in a full head it may be cut and is dropped.
      if (head.size() < InputStream::head_limit) end = head.size();
      else break;
    }
    std::vector<std::string_view> words =
        words_of(std::string_view(head).substr(start, end - start));
    start = end + 1;
    bool first_line = first;
    first = false;
    if (words.empty()) continue;
    // Claims are asked before comments are skipped, because the Matrix Market banner itself starts
    // with '%'.
    for (const FormatInfo &f : table)
      if (f.claims && f.claims(words, first_line)) return f.format;
    char lead = words[0][0];
    if (lead == '#') hash_comments = true;
    if (lead == 'c' || lead == '#' || lead == '%') continue;
    // Only the shape sample stops at 200 lines; later lines in the head can still be claimed by a
    // format.
    if (data.size() < 200) data.push_back(words);
  }
  std::string ext = lower_extension(path);
  for (const FormatInfo &f : table)
    for (const char *const *e = f.extensions; **e; e++)
      if (ext == *e) return f.format;
  // With no data lines, all_of is true for the empty list, so the METIS test fails and the edge
  // list is chosen.
  for (const FormatInfo &f : table)
    if (f.shaped && f.shaped(data, hash_comments)) return f.format;
  return GraphFormat::edgelist;
}

EdgeGraph read_graph(const std::string &path,
                     std::optional<GraphFormat> forced,
                     const ReadOptions &options) {
  InputStream in;
  std::string why;
  if (!open_input(path, in, why)) throw FormatError(0, "cannot be opened: " + why);
  GraphFormat format = forced ? *forced : detect_format(path, in.head);
  EdgeGraph g = format_info(format).read(in, options);
  g.format = format;
  std::vector<int> &loops = g.loop_vertices;
  // Readers append a vertex once per loop read: 5, 2, 5 becomes 2, 5 here, while self_loops stays
  // 3.
  std::sort(loops.begin(), loops.end());
  loops.erase(std::unique(loops.begin(), loops.end()), loops.end());
  return g;
}

/*------------------------------------------------------------------------*/
// What the readers share.

std::string quote(std::string_view token) {
  // Keeps messages short and printable: at most 24 bytes of the token are shown, and the bytes of
  // a non-ASCII character may each turn into '?'.
  std::string q(token.substr(0, 24));
  if (token.size() > 24) q += "...";
  for (char &c : q)
    if (!isprint(static_cast<unsigned char>(c))) c = '?';
  return "\"" + q + "\"";
}

int64_t integer(const Scanner &s, std::string_view token, const char *what) {
  int64_t v;
  if (!parse_integer(token, v))
    s.fail(std::string(what) + " " + quote(token) + " is not an integer");
  return v;
}

// The range is checked in 64 bits before narrowing, so the cast loses nothing as long as n itself
// fits in an int.
int vertex(const Scanner &s, std::string_view token, int64_t n) {
  int64_t v = integer(s, token, "vertex");
  if (v < 1 || v > n)
    s.fail("vertex " + std::to_string(v) + " is outside 1.." +
           std::to_string(n));
  return int(v);
}

void check_counts(int64_t line, int64_t n, int64_t m) {
  if (n < 0 || m < 0)
    throw FormatError(line, "negative count in the header");
  // n must stay below INT32_MAX so that n + 1 still fits in 32 bits; m may equal it.
  if (n >= INT32_MAX || m > INT32_MAX)
    throw FormatError(line, "counts " + std::to_string(n) + " and " +
                                std::to_string(m) +
                                " do not fit in the 32-bit graph store");
  std::string short_of =
      memory_shortfall(64.0 * double(n + 1), std::to_string(n) + " vertices");
  if (!short_of.empty()) throw FormatError(line, short_of);
}

void ends_early(int64_t line, int64_t read, int64_t announced,
                const std::string &what) {
  throw FormatError(line, "the file ends after " + std::to_string(read) +
                              " of the " + std::to_string(announced) + " " +
                              what);
}

// Reserves at most 4194304 edges however many the header announces, so a false count cannot force
// a huge allocation; the vector grows past that as edges arrive. m must not be negative, since the
// cast would make it enormous.
void reserve_edges(EdgeGraph &g, int64_t m) {
  g.edges.reserve(size_t(std::min<int64_t>(m, 1 << 22)));
}

void add_loop(EdgeGraph &g, int v) {
  g.self_loops++;
  g.loop_vertices.push_back(v);
}
