// DIMACS graphs, read by the engine's own reader so that vcsolve and vcover
// agree on every file both accept. The bytes reach that reader through a
// watch that does what vcsolve needs beyond it, without holding a line:
// a NUL byte, an over-long line before the edges, a problem line that is
// not a graph's ("p cnf", "p sp", PACE's "p tw"), more edges than the
// problem line announces (the engine's reader stops at the announced
// count, and a cover of fewer edges would be called optimal for a graph
// it does not cover), and vertex weight lines
// ("v 1 100", "n 1 100"), which the engine's reader, comparing no edge
// tag, would take for edges. Comment lines among the edges, which it does
// not skip, are blanked on the way; so are weight lines when weights are
// ignored. Blanking keeps every byte in place, so the engine's line
// numbers stay the file's. A plain regular file that needs none of this
// goes to the engine's reader on the file itself (read_file_itself).
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "formats/readers.h"

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// A count written in digits that parse_integer cannot hold: refused with
// the message the engine's reader gives from 2^31 on, not as a word that
// is no count.
bool beyond_64_bits(const std::string &word) {
  size_t i = word[0] == '+' ? 1 : 0;
  if (i == word.size()) return false;
  for (size_t k = i; k < word.size(); k++)
    if (word[k] < '0' || word[k] > '9') return false;
  int64_t value;
  return !parse_integer(word, value);
}

// The problem words of undirected graphs in the DIMACS family.
bool graph_word(std::string word) {
  for (char &c : word) c = char(tolower(static_cast<unsigned char>(c)));
  for (const char *w : {"edge", "edges", "col", "clq", "clique", "graph"})
    if (word == w) return true;
  return false;
}

// Only the bytes of edge lines ("e 12 7", "12 7" continuing one): any
// other byte, a comment's or a weight line's letters, needs a closer look.
// Sixteen bytes at a time: a byte at a time this check took a third of
// the reading time of the 10M-edge graph.
typedef unsigned char bytes16 __attribute__((vector_size(16)));

bool only_edge_bytes(const char *p, size_t n) {
  bytes16 other = {};
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    bytes16 c;
    memcpy(&c, p + i, 16);
    bytes16 digit = c - '0';
    other |= ~(bytes16)((digit < 10) | (c == 'e') | (c == ' ') | (c == '\n') |
                        (c == '\t') | (c == '\r') | (c == '+') | (c == '-'));
  }
  unsigned char any = 0;
  for (int k = 0; k < 16; k++) any |= other[k];
  for (; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    any |= !((static_cast<unsigned char>(c - '0') < 10) | (c == 'e') |
             (c == ' ') | (c == '\n') | (c == '\t') | (c == '\r') |
             (c == '+') | (c == '-'));
  }
  return !any;
}

// only_edge_bytes and the count of the tags ('e') among them in one pass:
// -1 when another byte appears.
int64_t edge_line_tags(const char *p, size_t n) {
  const bytes16 none = {};
  int64_t tags = 0;
  size_t i = 0;
  while (i + 16 <= n) {
    // A lane counts up to 255 tags before it is added up.
    const size_t end = i + std::min<size_t>(255, (n - i) / 16) * 16;
    bytes16 other = {}, count = {};
    for (; i < end; i += 16) {
      bytes16 c;
      memcpy(&c, p + i, 16);
      bytes16 digit = c - '0', tag = (bytes16)(c == 'e');
      count -= tag;  // a tag's lane holds 255
      other |= ~(bytes16)((digit < 10) | tag | (c == ' ') | (c == '\n') |
                          (c == '\t') | (c == '\r') | (c == '+') |
                          (c == '-'));
    }
    if (memcmp(&other, &none, sizeof other) != 0) return -1;
    for (int k = 0; k < 16; k++) tags += count[k];
  }
  if (!only_edge_bytes(p + i, n - i)) return -1;
  return tags + std::count(p + i, p + n, 'e');
}

bool only_blanks(const char *p, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (!is_blank(p[i])) return false;
  return true;
}

class Watch {
 public:
  Watch(InputStream &in, bool ignore_weights)
      : in_(in), ignore_weights_(ignore_weights) {}

  ssize_t read(char *buffer, size_t size) {
    if (failed_) return fail_now();
    ssize_t got = in_.read(buffer, size);
    if (got <= 0) return got;
    return pass(buffer, size_t(got));
  }

  // Watches the n bytes just read into buffer, which follow those it saw
  // before; returns how many of them to hand on, or -1.
  ssize_t pass(char *buffer, size_t n) {
    const ssize_t got = ssize_t(n);
    const void *nul = memchr(buffer, '\0', n);
    size_t clean = nul ? size_t(static_cast<const char *>(nul) - buffer) : n;
    line_begin_ = at_line_start() ? 0 : -1;
    if (scan(buffer, clean) && nul) fault("holds a NUL byte: not a text file");
    if (!failed_) return got;
    // Hand on the lines before the fault, so that a fault the engine finds
    // on an earlier line is the one reported.
    return line_begin_ > 0 ? ssize_t(line_begin_) : fail_now();
  }

  bool failed() const { return failed_; }
  const Fault &fault() const { return fault_; }
  // Past the problem line, with nothing to blank where the bytes seen end:
  // from here edge lines alone would only be counted.
  bool among_edges() const {
    return problem_seen_ && !blanking_ && !capturing_ && !failed_;
  }
  int64_t tags() const { return tags_; }
  int64_t announced() const { return announced_; }

 private:
  bool at_line_start() const { return column_ == 0; }

  ssize_t fail_now() {
    errno = EIO;
    return -1;
  }

  void fault(const std::string &reason) { fault_at(line_, reason); }

  void fault_at(int64_t line, const std::string &reason) {
    failed_ = true;
    fault_ = {line, reason};
  }

  // Counts the edge tags in [from, from + n) of the buffer at p, whose
  // first byte is on line `line`: every "e" after the problem line outside
  // a comment, since numbers have only digits and signs. A tag of another
  // letter is counted where it leads its line; one inside a line ("e 1 2
  // a 2 3") goes uncounted. False once more tags than announced are seen.
  bool count_tags(const char *p, size_t from, size_t n, int64_t line) {
    const char *first = p + from, *last = first + n;
    int64_t here = std::count(first, last, 'e');
    if (tags_ + here <= announced_) {
      tags_ += here;
      return true;
    }
    const char *q = first;
    for (int64_t skip = announced_ - tags_;; q++)
      if (*q == 'e' && skip-- == 0) break;
    const char *line_end = static_cast<const char *>(memrchr(p, '\n', q - p));
    line_begin_ = line_end ? int64_t(line_end + 1 - p) : 0;
    fault_at(line + std::count(first, q, '\n'),
             "more edges than the " + std::to_string(announced_) +
                 " the problem line announces");
    return false;
  }

  // False once a fault is found.
  bool scan(char *p, size_t n) {
    if (problem_seen_ && !blanking_ && only_edge_bytes(p, n)) {
      // Nothing but edge lines: only the line count moves. Watching each
      // line instead cost a third of the reading time.
      if (!count_tags(p, 0, n, line_)) return false;
      const char *last = static_cast<const char *>(memrchr(p, '\n', n));
      if (!last) {
        column_ += int64_t(n);
        need_lead_ = need_lead_ && only_blanks(p, n);
        return true;
      }
      line_ += std::count(static_cast<const char *>(p), last + 1, '\n');
      size_t tail = size_t(p + n - (last + 1));
      column_ = int64_t(tail);
      line_begin_ = int64_t(last + 1 - p);
      need_lead_ = only_blanks(last + 1, tail);
      return true;
    }
    size_t i = 0;
    while (i < n && !failed_) {
      if (need_lead_ || capturing_ || blanking_) {
        char c = p[i];
        if (c == '\n') {
          end_line(i + 1);
        } else {
          column_++;
          if (need_lead_ && !is_blank(c)) lead(c);
          if (capturing_ && problem_.size() < entry_line_limit) problem_ += c;
          if (blanking_) p[i] = ' ';
          check_length();
        }
        i++;
        continue;
      }
      const void *nl = memchr(p + i, '\n', n - i);
      size_t stop = nl ? size_t(static_cast<const char *>(nl) - p) : n;
      if (problem_seen_ && !count_tags(p, i, stop - i, line_)) return false;
      column_ += int64_t(stop - i);
      check_length();
      i = stop;
      if (nl && !failed_) end_line(++i);
    }
    return !failed_;
  }

  // Lines up to the problem line are held by the engine's reader; the
  // edge lines it reads token by token.
  void check_length() {
    if (!problem_seen_ && column_ > int64_t(entry_line_limit))
      fault("the line is longer than " + std::to_string(entry_line_limit) +
            " bytes, more than a DIMACS header needs");
  }

  void lead(char c) {
    need_lead_ = false;
    if (!problem_seen_) {
      capturing_ = column_ == 1 && c == 'p';
      return;
    }
    if (c == 'c') {
      blanking_ = true;
    } else if (c == 'p') {
      // "p edge 3 2" again, or an edge of tag p: told apart at the line's
      // end, its "e"s counted by neither.
      capturing_ = true;
      problem_.clear();
    } else if (c == 'v' || c == 'n') {
      if (ignore_weights_)
        blanking_ = true;
      else
        fault("a vertex weight line: vcsolve finds covers of minimum size, "
              "not weight; --ignore-weights reads the graph without its "
              "weights");
    } else if (!(c >= '0' && c <= '9') && c != '+' && c != '-') {
      // An edge's tag, whatever its letter ("a 1 3" is read as an edge
      // too); a line that starts with a number goes on an edge.
      count_tag();
    }
  }

  void count_tag() {
    tags_++;
    if (tags_ > announced_)
      fault("more edges than the " + std::to_string(announced_) +
            " the problem line announces");
  }

  void end_line(size_t next) {
    if (capturing_) check_problem();
    if (failed_) return;
    line_++;
    column_ = 0;
    need_lead_ = true;
    blanking_ = false;
    line_begin_ = int64_t(next);
  }

  std::vector<std::string> problem_words() const {
    std::vector<std::string> w;
    for (size_t i = 0; i < problem_.size();) {
      while (i < problem_.size() && is_blank(problem_[i])) i++;
      size_t start = i;
      while (i < problem_.size() && !is_blank(problem_[i])) i++;
      if (i > start) w.push_back(problem_.substr(start, i - start));
    }
    return w;
  }

  void check_problem() {
    capturing_ = false;
    if (problem_seen_) {
      // As the engine's reader tells them apart: a word where the first
      // vertex is due after the tag p.
      std::vector<std::string> w = problem_words();
      char next = w.size() > 1 ? w[1][0] : '0';
      if (w[0] == "p" && !(next >= '0' && next <= '9') && next != '+' &&
          next != '-')
        fault("a second problem line (the first is line " +
              std::to_string(problem_line_) + ")");
      else
        count_tag();
      return;
    }
    problem_seen_ = true;
    problem_line_ = line_;
    std::vector<std::string> w = problem_words();
    std::string word = w.size() > 1 ? w[1] : "";
    int64_t count;
    if (w[0] == "p" && (word == "td" || word == "tw"))
      fault("\"p " + word + "\" is the problem line of a PACE graph: "
            "--format pace reads it");
    else if (w[0] != "p" || !graph_word(word))
      fault("the problem line names " + quote(word) +
            ", not a graph (\"p edge N M\")");
    else if (w.size() == 4 && (beyond_64_bits(w[2]) || beyond_64_bits(w[3])))
      fault("a count on the problem line does not fit in 32 bits");
    else if (w.size() != 4 || !parse_integer(w[2], count) || count < 0 ||
             !parse_integer(w[3], announced_) || announced_ < 0)
      fault("the problem line is not \"p edge N M\" with two counts");
  }

  InputStream &in_;
  bool ignore_weights_;
  int64_t line_ = 1, column_ = 0;
  int64_t line_begin_ = 0;  // in the current buffer; -1 before it
  bool need_lead_ = true, capturing_ = false, blanking_ = false;
  bool problem_seen_ = false;
  std::string problem_;
  int64_t announced_ = 0;  // edges, from the problem line
  int64_t problem_line_ = 0;
  int64_t tags_ = 0;       // edge tags seen after it
  bool failed_ = false;
  Fault fault_;
};

}  // namespace

thread_local bool dimacs_read_file_itself = false;

namespace {

struct Closer {
  FILE *file;
  ~Closer() { fclose(file); }
};

// The edge tags in the bytes of fd from offset `from` to its end, or -1
// when they hold any byte but an edge line's or cannot be read.
int64_t edge_tags_from(int fd, int64_t from) {
  // Within the second-level cache, for the scan after the copy.
  constexpr size_t block = size_t(256) << 10;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[block]);
  if (!buffer) return -1;
  int64_t tags = 0;
  for (;;) {
    ssize_t got = pread(fd, buffer.get(), block, off_t(from));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) return tags;
    int64_t here = edge_line_tags(buffer.get(), size_t(got));
    if (here < 0) return -1;
    tags += here;
    from += got;
  }
}

// A plain regular file is read by the engine's reader on the file itself,
// where its threads can cut it into chunks (0.17 s for the 10M-edge graph
// against 0.45 s through the stream), whenever the watch would hand
// on every byte unchanged and find nothing: the lines the head holds are
// watched as the stream would watch them, and the rest, on a thread of its
// own beside the reader, must be edge lines no more than announced. Any
// other file is read through the stream, whose result this then is too.
// False, with nothing thrown, when the file is not read this way.
bool read_file_itself(InputStream &in, const ReadOptions &options,
                      EdgeGraph &g) {
  if (in.gzipped || in.path.empty()) return false;
  Watch watch(in, options.ignore_weights);
  std::string head = in.head;
  watch.pass(head.data(), head.size());
  if (!watch.among_edges() || head != in.head) return false;
  // Should the path name a FIFO by now, the open does not wait for a
  // writer; the inode tells it is not the file.
  int fd = open(in.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  FILE *file = fdopen(fd, "r");
  if (!file) {
    close(fd);
    return false;
  }
  Closer closer{file};
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_dev != in.device ||
      info.st_ino != in.inode)
    return false;
  // The reader has a buffer of its own.
  setvbuf(file, nullptr, _IONBF, 0);
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  const int64_t from = int64_t(head.size());
  int64_t tags = -1;
  struct Checker {
    std::thread thread;
    ~Checker() {
      if (thread.joinable()) thread.join();
    }
  } checker;
  try {
    checker.thread = std::thread([&] { tags = edge_tags_from(fd, from); });
  } catch (const std::system_error &) {
  }
  DimacsGraph d;
  ReadFault fault;
  bool loaded = read_dimacs_edges(file, d, fault);
  if (checker.thread.joinable())
    checker.thread.join();
  else
    tags = edge_tags_from(fd, from);
  if (tags < 0 || watch.tags() + tags > watch.announced()) return false;
  // A failed read is put in the stream's words.
  if (!loaded && fault.line == 0) return false;
  dimacs_read_file_itself = true;
  if (!loaded) throw FormatError(fault.line, fault.reason);
  g.n = d.n;
  g.edges = std::move(d.edges);
  g.announced_edges = d.announced_edges;
  return true;
}

ssize_t watch_read(void *cookie, char *buffer, size_t size) {
  return static_cast<Watch *>(cookie)->read(buffer, size);
}

}  // namespace

EdgeGraph read_dimacs(InputStream &in, const ReadOptions &options) {
  EdgeGraph direct;
  dimacs_read_file_itself = false;
  if (read_file_itself(in, options, direct)) return direct;
  Watch watch(in, options.ignore_weights);
  cookie_io_functions_t io{};
  io.read = watch_read;
  FILE *file = fopencookie(&watch, "r", io);
  if (!file) throw FormatError(0, "cannot be read: out of memory");
  Closer closer{file};

  DimacsGraph d;
  ReadFault fault;
  bool loaded = read_dimacs_edges(file, d, fault);
  if (loaded) {
    // What follows the edges the engine's reader took is checked as well.
    char rest[1 << 16];
    while (fread(rest, 1, sizeof rest, file) == sizeof rest) {
    }
  }
  std::string why = in.error();
  if (watch.failed() &&
      (loaded || fault.line == 0 || fault.line >= watch.fault().line))
    throw FormatError(watch.fault().line, watch.fault().reason);
  if (!why.empty()) throw FormatError(0, "cannot be read: " + why);
  if (!loaded) throw FormatError(fault.line, fault.reason);
  EdgeGraph g;
  g.n = d.n;
  g.edges = std::move(d.edges);
  g.announced_edges = d.announced_edges;
  return g;
}
