#include "formats/scanner.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

enum Kind : unsigned char { token_byte, blank, newline, nul };

struct Kinds {
  Kind of[256];
  constexpr Kinds() : of() {
    for (int c = 0; c < 256; c++) of[c] = token_byte;
    for (char c : {' ', '\t', '\r', '\v', '\f'}) of[static_cast<unsigned char>(c)] = blank;
    of[static_cast<unsigned char>('\n')] = newline;
    of[0] = nul;
  }
};
constexpr Kinds kinds;

inline Kind kind(char c) { return kinds.of[static_cast<unsigned char>(c)]; }

// Large enough that refills cost nothing next to the scan, small enough to
// stay in the second-level cache.
constexpr size_t chunk = 1 << 20;

}  // namespace

Scanner::Scanner(InputStream &in, size_t line_limit)
    : in_(in),
      line_limit_(line_limit),
      capacity_(chunk + token_limit + 1),
      // Not cleared: only bytes read are ever looked at.
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

void Scanner::fail(const std::string &reason) const {
  throw FormatError(line_, reason);
}

void Scanner::too_long() const {
  fail("the line is longer than " + std::to_string(line_limit_) +
       " bytes, more than an entry of this format needs");
}

// Keeps [from, end_) at the front and reads more behind it; false at
// the end of the data.
bool Scanner::refill(size_t from) {
  size_t keep = end_ - from;
  if (from > 0) {
    memmove(buffer_.get(), buffer_.get() + from, keep);
    base_ += int64_t(from);
    pos_ -= from;
    end_ = keep;
  }
  if (eof_) return false;
  ssize_t got = in_.read(buffer_.get() + end_, capacity_ - 1 - end_);
  if (got < 0) throw FormatError(0, "cannot be read: " + in_.error());
  if (got == 0) {
    eof_ = true;
    return false;
  }
  size_t fresh = end_;
  end_ += size_t(got);
  check_line_ends(fresh);
  // A UTF-8 byte order mark says how the text is encoded and is no part
  // of it; left in, it would stick to the first id.
  if (base_ == 0 && fresh == 0 && end_ >= 3 &&
      memcmp(buffer_.get(), "\xEF\xBB\xBF", 3) == 0)
    pos_ = 3;
  return true;
}

// A carriage return ends a line only before a line feed: lines ended by a
// lone one would be read as one line, its later entries taken for extra
// columns, so they are refused.
void Scanner::check_line_ends(size_t from) {
  const char *p = buffer_.get() + from, *stop = buffer_.get() + end_;
  if (pending_cr_ && p < stop && *p != '\n') lone_cr(from > 0 ? from - 1 : 0);
  pending_cr_ = false;
  while ((p = static_cast<const char *>(memchr(p, '\r', size_t(stop - p))))) {
    if (p + 1 == stop) {
      pending_cr_ = true;
      break;
    }
    if (p[1] != '\n') lone_cr(size_t(p - buffer_.get()));
    p++;
  }
}

void Scanner::lone_cr(size_t at) const {
  const char *from = buffer_.get() + std::min(pos_, at);
  int64_t line = std::max<int64_t>(line_, 1) +
                 std::count(from, static_cast<const char *>(buffer_.get()) + at,
                            '\n');
  throw FormatError(line, "a carriage return that ends no line: lines "
                          "ended by a lone carriage return are not read; "
                          "convert them to line feeds");
}

bool Scanner::next_line() {
  if (line_ > 0) {
    for (;;) {
      const char *at = buffer_.get() + pos_;
      const void *nl = memchr(at, '\n', end_ - pos_);
      size_t stop = nl ? size_t(static_cast<const char *>(nl) - buffer_.get())
                       : end_;
      if (memchr(at, '\0', stop - pos_)) {
        pos_ += size_t(static_cast<const char *>(memchr(at, '\0', stop - pos_)) - at);
        fail("holds a NUL byte: not a text file");
      }
      pos_ = stop;
      check_length();
      if (nl) {
        pos_++;
        break;
      }
      if (!refill(pos_)) return false;
    }
  }
  if (pos_ == end_ && !refill(pos_)) return false;
  line_++;
  line_start_ = base_ + int64_t(pos_);
  return true;
}

char Scanner::peek() {
  for (;;) {
    while (pos_ < end_ && kind(buffer_[pos_]) == blank) pos_++;
    check_length();
    if (pos_ < end_) break;
    if (!refill(pos_)) return '\n';
  }
  char c = buffer_[pos_];
  if (c == '\0') fail("holds a NUL byte: not a text file");
  return c;
}

namespace {

// An integer of up to 18 digits after blanks from p, ending in a blank or
// the line's end before stop: its end, or nullptr.
inline const char *small_integer(const char *p, const char *stop,
                                 int64_t &value) {
  while (p < stop && kind(*p) == blank) p++;
  if (p == stop) return nullptr;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  const char *digits = p;
  uint64_t v = 0;
  while (p < stop && static_cast<unsigned char>(*p - '0') < 10)
    v = v * 10 + unsigned(*p++ - '0');
  if (p == digits || p - digits > 18 || p == stop || kind(*p) == token_byte ||
      kind(*p) == nul)
    return nullptr;
  value = negative ? -int64_t(v) : int64_t(v);
  return p;
}

}  // namespace

bool Scanner::two_integers(int64_t &a, int64_t &b) {
  const char *stop = buffer_.get() + end_;
  const char *p = small_integer(buffer_.get() + pos_, stop, a);
  if (!p) return false;
  p = small_integer(p, stop, b);
  if (!p) return false;
  pos_ = size_t(p - buffer_.get());
  check_length();
  return true;
}

bool Scanner::token(std::string_view &t) {
  if (peek() == '\n') return false;
  size_t start = pos_;
  for (;;) {
    while (pos_ < end_ && kind(buffer_[pos_]) == token_byte) pos_++;
    if (pos_ - start > token_limit)
      fail("a word of more than " + std::to_string(token_limit) +
           " bytes: not a text graph file");
    check_length();
    if (pos_ < end_) break;
    bool more = refill(start);
    start = 0;
    if (!more) break;
  }
  if (pos_ < end_ && buffer_[pos_] == '\0') fail("holds a NUL byte: not a text file");
  t = std::string_view(buffer_.get() + start, pos_ - start);
  return true;
}
