// The DIMACS reader's parts, shared by the block reader, the threaded
// chunk reader and the two entries (graph/instance.h, graph/dimacs.h).
//
// The file is read in fixed-size blocks into one buffer; nothing else of
// it is kept. Each edge is first tried by a fast scanner that handles the
// common shape (tag, white space, two short unsigned or signed numbers,
// all inside the buffered bytes) and bails out on anything else, leaving
// the edge to the general scanner, which takes one byte at a time exactly
// as the token rules say and produces every rejection. So the fast scanner
// never has to be right about a fault, only about a good edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "graph/big_array.h"
#include "graph/dimacs.h"
#include "graph/store_build.h"

namespace dimacs {

constexpr size_t block_size = size_t(1) << 20;
// The fast scanner starts an edge only with this many bytes buffered after
// it, so that a typical edge never meets the end of the buffer; it bails
// out should a token reach the end anyway.
constexpr size_t fast_margin = 4096;
// The longest line before the edge section: a file without a line end in
// this many bytes is not a DIMACS text.
constexpr size_t longest_head_line = size_t(1) << 20;
// No edge is written in fewer bytes: a tag, a digit, a sign or blank, a
// digit ("e1+2"), so a section of b bytes holds at most b / 4 edges.
constexpr int64_t least_edge_bytes = 4;

// isspace and isdigit of the C locale, which the reader is defined by.
struct CharClass {
  unsigned char space[256] = {};
  CharClass() {
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r'}) space[c] = 1;
  }
};
extern const CharClass char_class;
inline bool is_space(int c) { return c >= 0 && char_class.space[c]; }
inline bool is_digit(int c) { return unsigned(c - '0') < 10; }

// The text of a file's word for a message: printable ASCII kept, any other
// byte (a NUL among them) as \xNN.
std::string printable(const std::string &text);

struct Reader {
  FILE *file;
  unsigned char *buffer = nullptr;  // block_size + fast_margin + 1 bytes
  size_t pos = 0, end = 0;          // unread bytes are [pos, end)
  bool at_eof = false;
  bool read_error = false;
  int read_errno = 0;  // errno of the failed read
  int64_t line = 1;
  int64_t token_line = 0;  // line of the last item read

  // Moves the unread bytes to the front and reads up to a block behind
  // them. Returns false when nothing more could be read.
  bool refill();
  int next() {
    if (pos == end && !refill()) return EOF;
    int c = buffer[pos++];
    if (c == '\n') line++;
    return c;
  }
  void back(int c) {
    if (c == EOF) return;
    if (c == '\n') line--;
    pos--;  // next() never refills between handing out c and this
  }
  int skip_space() {
    int c;
    do c = next();
    while (c != EOF && is_space(c));
    if (c != EOF) token_line = line;
    return c;
  }
  // Bytes of the file before the unread ones; -1 when not known.
  int64_t offset() const;
  // "the file cannot be read: Is a directory".
  std::string read_failure() const;
};

// The problem line and what the reader learnt on the way to it.
struct ProblemLine {
  int64_t line = 0;
  std::string text;      // up to its first NUL
  bool lone_cr = false;  // a carriage return inside it, not at its end
};

// How strictly the lines up to the edge section are read.
enum class Head { solver, front_end };

// Skips lines up to the first that starts with p and parses it into the
// two counts. With Head::solver only the first byte of a line before it
// matters and the counts are taken as "%s %s %d %d" takes them (a missing
// one is 0); with Head::front_end a NUL byte, a count that is missing or
// not a number and lone carriage returns are faults. Returns false with
// the fault.
bool read_problem_line(Reader &in, Head head, ProblemLine &problem,
                       int64_t counts[2], ReadFault &fault);

// Where the edge section goes.
struct EdgeTarget {
  int n = 0;              // vertices 1..n
  int64_t m = 0;          // edges the problem line announces
  Edge *edges = nullptr;  // room for `room` edges
  int64_t room = 0;
  int *degree = nullptr;  // [1, n], raised per stored edge, when given
  // When given, edges and room are this vector's, grown as edges arrive.
  std::vector<Edge> *growing = nullptr;
  int64_t problem_line = 0;
  bool lone_cr = false;  // the problem line had lone carriage returns
  // Threads the parallel scan may run at once, the caller's among them.
  int most_threads = 3;
  // A thread of the read that runs beside the scan (the prefault): while
  // it runs, the scan holds back one of its most_threads.
  const Prefault *beside = nullptr;
  // When >= 0, the reader into a store of fixed room counts the
  // incidences per block of the lists (vertex >> block_shift) as it
  // parses, into blocks_counted, when its threads store every edge.
  int block_shift = -1;
  BlockCounts blocks_counted;

  // Room for at least `need` <= m edges; false when it cannot be had.
  bool make_room(int64_t need);
};

// Reads the edge section from edge `first` on, by the fast and the
// general scanner. Returns 1 with all t.m edges stored, 2 when the section
// ends after `count` edges, 0 on a fault.
int read_edges(Reader &in, EdgeTarget &t, int64_t first, int64_t &count,
               ReadFault &fault);

// The fault of an edge section that ended after `count` of t.m edges.
ReadFault short_section(const Reader &in, const EdgeTarget &t, int64_t count);

// Scans the edge section from the reader's position with several threads
// when the file is a large regular file, storing through t (making room
// once the edges are counted). Returns the number of edges stored; when
// that is short of t.m, the reader stands just after the last of them,
// on its line, for read_edges to go on. With build_lists the per-vertex
// lists of the store may be built on the way when every edge was in the
// chunks (lists_built), so that build_lists() is not needed.
int64_t read_edges_in_parallel(Reader &in, EdgeTarget &t, bool build_lists,
                               bool &lists_built);

// The fast scanner on the buffered bytes from p: one vertex number in
// 1..n after white space, at most nine digits. Returns 0 to bail out.
inline int fast_vertex(const unsigned char *&p, int64_t &line, int n) {
  while (char_class.space[*p]) line += *p++ == '\n';
  if (*p == '+') p++;
  unsigned d = unsigned(*p) - '0';
  if (d > 9) return 0;  // '-', no digit, or the end of the buffer
  unsigned v = d;
  const unsigned char *first = p++;
  while ((d = unsigned(*p) - '0') <= 9) {
    v = v * 10 + d;
    p++;
  }
  // Ten digits or more may have wrapped into range; the general scanner
  // reads them.
  if (p - first > 9 || v - 1 >= unsigned(n)) return 0;
  return int(v);
}

// The fast scanner on one edge from its tag at p: the tag, then two
// different vertex numbers. Returns false to bail out; the caller tells
// whether the second number may go on past what is buffered.
inline bool fast_edge(const unsigned char *&p, int64_t &line, int n, int &a,
                      int &b) {
  unsigned after = p[1];
  if (!(char_class.space[after] || is_digit(int(after)) || after == '+'))
    return false;
  p++;
  a = fast_vertex(p, line, n);
  b = a ? fast_vertex(p, line, n) : 0;
  return b && a != b;
}

}  // namespace dimacs
