// The DIMACS block reader: the lines up to the problem line, then the edge
// section edge by edge (graph/dimacs_scan.h).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "graph/dimacs_scan.h"

namespace dimacs {

const CharClass char_class;

std::string printable(const std::string &text) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text)
    if (c >= 0x20 && c < 0x7f) {
      out += char(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  return out;
}

bool Reader::refill() {
  if (at_eof) return false;
  if (pos > 0) {
    memmove(buffer, buffer + pos, end - pos);
    end -= pos;
    pos = 0;
  }
  size_t room = block_size + fast_margin - end;
  size_t got = fread(buffer + end, 1, room, file);
  end += got;
  if (got < room) {
    at_eof = true;
    if (ferror(file)) {
      read_error = true;
      read_errno = errno;
    }
  }
  // A NUL stops every scanning loop of the fast scanner at the end.
  buffer[end] = 0;
  return got > 0;
}

int64_t Reader::offset() const {
  off_t logical = ftello(file);
  if (logical < 0) return -1;
  return int64_t(logical) - int64_t(end - pos);
}

std::string Reader::read_failure() const {
  std::string why = "the file cannot be read";
  if (read_errno != 0) why += std::string(": ") + strerror(read_errno);
  return why;
}

/*------------------------------------------------------------------------*/
// Up to the edge section.

namespace {

// One count of the problem line: a decimal integer with optional sign
// after optional white space; a missing number leaves the count at 0, as
// sscanf leaves an unconverted field. False when it does not fit in 32
// bits.
bool parse_count(const char *&p, int64_t &value, bool &present) {
  while (*p && is_space(static_cast<unsigned char>(*p))) p++;
  const char *q = p;
  if (*q == '+' || *q == '-') q++;
  present = is_digit(static_cast<unsigned char>(*q));
  if (!present) return true;
  bool negative = *p == '-';
  int64_t v = 0;
  for (; is_digit(static_cast<unsigned char>(*q)); q++)
    if ((v = v * 10 + (*q - '0')) > int64_t(INT32_MAX) + 1) return false;
  v = negative ? -v : v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = v;
  p = q;
  return true;
}

const char *skip_word(const char *p) {
  while (*p && is_space(static_cast<unsigned char>(*p))) p++;
  while (*p && !is_space(static_cast<unsigned char>(*p))) p++;
  return p;
}

// The problem line as a message quotes it: cut, its white space runs as
// one blank.
std::string quoted_line(const std::string &text) {
  std::string cut;
  for (char c : text) {
    bool blank = is_space(static_cast<unsigned char>(c));
    if (blank && (cut.empty() || cut.back() == ' ')) continue;
    cut += blank ? ' ' : c;
    if (cut.size() >= 40) {
      cut += "...";
      break;
    }
  }
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  std::string quoted(1, '"');
  quoted += printable(cut);
  quoted += '"';
  return quoted;
}

bool has_lone_cr(const std::string &text) {
  for (size_t i = 0; i + 1 < text.size(); i++)
    if (text[i] == '\r' && !is_space(static_cast<unsigned char>(text[i + 1])))
      return true;
  return false;
}

const char lone_cr_fault[] =
    "the lines end in a lone carriage return (CR); the reader takes LF or "
    "CR LF line ends";

// Reads one line (its first byte is at in.pos) up to and past its line
// end, keeping it up to its first NUL in kept.text when keep is set.
// False with the fault when the line is too long, or, with nul_is_fault,
// holds a NUL byte.
bool read_line(Reader &in, bool keep, bool nul_is_fault, ProblemLine &kept,
               ReadFault &fault) {
  size_t length_so_far = 0;
  bool nul = false;
  for (;;) {
    if (in.pos == in.end && !in.refill()) return true;
    unsigned char *from = in.buffer + in.pos,
                  *newline = static_cast<unsigned char *>(
                      memchr(from, '\n', in.end - in.pos));
    size_t length = (newline ? newline : in.buffer + in.end) - from;
    bool nul_here = memchr(from, 0, length) != nullptr;
    if (nul_here && nul_is_fault) {
      fault = {in.line, "holds a NUL byte: not a text graph file"};
      return false;
    }
    if (keep && !nul) {
      size_t text = strnlen(reinterpret_cast<char *>(from), length);
      kept.text.append(reinterpret_cast<char *>(from), text);
    }
    nul = nul || nul_here;
    length_so_far += length;
    if (length_so_far > longest_head_line) {
      fault = {in.line,
               nul ? "holds NUL bytes and no line end in its first " +
                         std::to_string(longest_head_line) +
                         " bytes: not a text graph file"
                   : "is longer than " + std::to_string(longest_head_line) +
                         " bytes, too long for a line before the edge "
                         "section"};
      return false;
    }
    in.pos += length;
    if (newline) {
      in.pos++;
      return true;
    }
  }
}

}  // namespace

bool read_problem_line(Reader &in, Head head, ProblemLine &problem,
                       int64_t counts[2], ReadFault &fault) {
  const bool strict = head == Head::front_end;
  bool bom = false;
  for (;;) {
    if (in.pos == in.end && !in.refill()) {
      if (in.read_error)
        fault = {0, in.read_failure()};
      else if (bom)
        fault = {1, "the file starts with a UTF-8 byte-order mark, so its "
                    "problem line does not start with p; save it without "
                    "the mark"};
      else
        fault = {0, "the file has no problem line (\"p edge N M\")"};
      return false;
    }
    if (in.line == 1 && in.end - in.pos >= 4 &&
        memcmp(in.buffer + in.pos, "\xef\xbb\xbfp", 4) == 0)
      bom = true;
    bool is_problem = in.buffer[in.pos] == 'p';
    ProblemLine line;
    if (!read_line(in, is_problem, strict, line, fault)) return false;
    if (in.read_error) {
      fault = {0, in.read_failure()};
      return false;
    }
    if (is_problem) {
      problem = line;
      problem.line = in.line;
      in.line++;
      break;
    }
    in.line++;
  }
  problem.lone_cr = has_lone_cr(problem.text);
  if (strict && problem.lone_cr) {
    fault = {problem.line, lone_cr_fault};
    return false;
  }
  // "p WORD N M": the two words are skipped whatever they hold.
  const char *p = skip_word(skip_word(problem.text.c_str()));
  counts[0] = counts[1] = 0;
  for (int k = 0; k < 2; k++) {
    bool present;
    if (!parse_count(p, counts[k], present)) {
      fault = {problem.line,
               "a count on the problem line does not fit in 32 bits"};
      return false;
    }
    if (!present) {
      if (!strict) break;
      fault = {problem.line, "the problem line " + quoted_line(problem.text) +
                                 " does not give two counts (\"p edge N M\")"};
      return false;
    }
  }
  if (counts[0] < 0 || counts[1] < 0) {
    fault = {problem.line, "negative count on the problem line"};
    return false;
  }
  in.token_line = problem.line;
  return true;
}

/*------------------------------------------------------------------------*/
// The edge section.

bool EdgeTarget::make_room(int64_t need) {
  if (need <= room) return true;
  if (!growing) return false;
  int64_t want = std::min(m, std::max({need, 2 * room, int64_t(1) << 16}));
  try {
    growing->resize(size_t(want));
  } catch (const std::bad_alloc &) {
    return false;
  } catch (const std::length_error &) {
    return false;
  }
  edges = growing->data();
  room = want;
  return true;
}

namespace {

enum class Scan { ok, end, not_number, too_large };

// A decimal integer with optional sign after optional white space, as "%d"
// takes it, but refusing what does not fit in 32 bits.
Scan scan_int(Reader &in, int64_t &value, std::string &text) {
  int c = in.skip_space();
  if (c == EOF) return Scan::end;
  text.clear();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    text += char(c);
    c = in.next();
  }
  if (c == EOF || !is_digit(c)) {
    while (c != EOF && !is_space(c) && text.size() < 20) {
      text += char(c);
      c = in.next();
    }
    return Scan::not_number;
  }
  int64_t v = 0;
  bool big = false;
  while (c != EOF && is_digit(c)) {
    if (text.size() < 24) text += char(c);
    if (v <= INT32_MAX) v = v * 10 + (c - '0');
    if (v > int64_t(INT32_MAX) + 1) big = true;
    c = in.next();
  }
  in.back(c);
  if (negative) v = -v;
  if (big || v > INT32_MAX || v < INT32_MIN) return Scan::too_large;
  value = v;
  return Scan::ok;
}

// The general scanner: one edge, byte by byte. Returns 1 with the edge in
// out, 0 on a fault, 2 when the section ended before it.
int read_edge_slowly(Reader &in, const EdgeTarget &t, Edge &out,
                     std::string &text, ReadFault &fault) {
  int tag = in.skip_space();
  if (tag == EOF) return 2;
  int after = in.next();
  if (after != EOF && !is_space(after) && !is_digit(after) && after != '+' &&
      after != '-') {
    std::string word(1, char(tag));
    while (after != EOF && !is_space(after) && word.size() < 20) {
      word += char(after);
      after = in.next();
    }
    fault = {in.token_line, "edge tag \"" + printable(word) +
                                "\" is more than one character"};
    return 0;
  }
  in.back(after);
  int64_t ends[2];
  for (int k = 0; k < 2; k++) {
    switch (scan_int(in, ends[k], text)) {
    case Scan::end:
      return 2;
    case Scan::not_number:
      // "p edge 3 2" again reads as the tag p and the vertex "edge".
      if (k == 0 && tag == 'p')
        fault = {in.token_line, "a second problem line (the first is line " +
                                    std::to_string(t.problem_line) + ")"};
      else
        fault = {in.token_line, "vertex \"" + printable(text) +
                                    "\" is not a decimal integer"};
      return 0;
    case Scan::too_large:
      fault = {in.token_line,
               "number " + printable(text) + " does not fit in 32 bits"};
      return 0;
    case Scan::ok:
      break;
    }
    if (ends[k] < 1 || ends[k] > t.n) {
      fault = {in.token_line, "vertex " + std::to_string(ends[k]) +
                                  " is outside 1.." + std::to_string(t.n)};
      return 0;
    }
  }
  if (ends[0] == ends[1]) {
    fault = {in.token_line,
             "edge from vertex " + std::to_string(ends[0]) + " to itself"};
    return 0;
  }
  out.end1 = static_cast<int>(ends[0]);
  out.end2 = static_cast<int>(ends[1]);
  return 1;
}

// The fast scanner takes edge after edge, up to edge `stop`, while
// fast_margin bytes (or the rest of the file) lie ahead, on local copies
// of the position and the line, committed at the last good edge. Returns
// whether it ran out of margin rather than bailing out.
template <bool degrees>
bool read_fast(Reader &in, const int n, Edge *out, int *count, int64_t &e,
               const int64_t stop) {
  const unsigned char *const end = in.buffer + in.end;
  const unsigned char *const limit = in.at_eof ? end : end - fast_margin;
  const unsigned char *good = in.buffer + in.pos;
  int64_t good_line = in.line;
  const int64_t first = e;
  while (e < stop && good <= limit) {
    const unsigned char *p = good;
    int64_t line = good_line;
    while (char_class.space[*p]) line += *p++ == '\n';
    if (p >= end) break;
    int a, b;
    if (!fast_edge(p, line, n, a, b) || p >= end) break;
    out[e].end1 = a;
    out[e].end2 = b;
    if (degrees) {
      count[a]++;
      count[b]++;
    }
    good = p;
    good_line = line;
    e++;
  }
  if (e > first) {
    in.pos = size_t(good - in.buffer);
    in.line = in.token_line = good_line;
  }
  return good > limit;
}

}  // namespace

int read_edges(Reader &in, EdgeTarget &t, int64_t first, int64_t &count,
               ReadFault &fault) {
  std::string text;
  int64_t e = first;
  while (e < t.m) {
    if (e == t.room && !t.make_room(e + 1)) {
      count = e;
      if (t.growing) {
        fault = {in.token_line,
                 "out of memory: " +
                     std::to_string(int64_t(double(e) * 2 * sizeof(Edge) /
                                            1048576)) +
                     " MB for the edge list could not be had"};
        return 0;
      }
      // The room is what the file's size allowed: the section must end
      // here or be at fault.
      Edge beyond;
      int read = read_edge_slowly(in, t, beyond, text, fault);
      if (read == 2) break;
      if (read == 1)
        fault = {in.token_line,
                 "the file holds more edges than its size allowed when "
                 "reading began: it grew while it was read"};
      return 0;
    }
    if (in.end - in.pos < fast_margin) in.refill();
    const int64_t stop = std::min(t.m, t.room);
    bool out_of_margin =
        t.degree ? read_fast<true>(in, t.n, t.edges, t.degree, e, stop)
                 : read_fast<false>(in, t.n, t.edges, nullptr, e, stop);
    // Done, out of room or out of margin: go round (the room or a refill
    // comes first); a bail-out: the general scanner.
    if (e == stop || out_of_margin) continue;
    int read = read_edge_slowly(in, t, t.edges[e], text, fault);
    if (read == 1) {
      if (t.degree) {
        t.degree[t.edges[e].end1]++;
        t.degree[t.edges[e].end2]++;
      }
      e++;
      continue;
    }
    count = e;
    if (read == 0) return 0;
    break;
  }
  count = e;
  if (e == t.m) return 1;
  if (in.read_error) {
    fault = {0, in.read_failure()};
    return 0;
  }
  return 2;
}

ReadFault short_section(const Reader &in, const EdgeTarget &t,
                        int64_t count) {
  // A file of lone CR line ends is one line to the reader: its problem
  // line swallowed the edges.
  if (t.lone_cr) return {t.problem_line, lone_cr_fault};
  return {in.token_line, "the edge section ends after " +
                             std::to_string(count) + " of the " +
                             std::to_string(t.m) +
                             " edges the problem line announces"};
}

}  // namespace dimacs
