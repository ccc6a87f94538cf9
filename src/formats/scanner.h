// Reads a graph file token by token as it streams in, so that memory stays
// bounded whatever the file holds: a line is never kept whole, a token is
// at most token_limit bytes, and formats whose lines are short refuse a
// line past their limit. A NUL byte anywhere is a fault (a binary file,
// /dev/zero). Every fault is thrown as a FormatError with its line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/graph_formats.h"
#include "formats/input_stream.h"

// A word of the file as a message quotes it: shortened, unprintable bytes
// as '?'.
std::string quote(std::string_view token);

class Scanner {
 public:
  static constexpr size_t token_limit = 4096;

  // line_limit: the longest line the format has a use for, in bytes; 0
  // for formats whose lines are lists of any length (METIS, cover files).
  Scanner(InputStream &in, size_t line_limit);

  // Moves to the start of the next line, the first call to line 1; false
  // when no line follows. The rest of the current line is passed over.
  bool next_line();
  // The next token of the current line; false at the line's end. It
  // stays valid until the next call of the scanner.
  bool token(std::string_view &t);
  // The common line of edge lists, taken without the general scanning:
  // when the rest of the line starts with two integers of up to 18 digits
  // in the buffer, reads them and returns true; otherwise reads nothing.
  bool two_integers(int64_t &a, int64_t &b);
  // The first byte of the rest of the line after blanks, '\n' at its end.
  char peek();
  // No token is left on the line.
  bool at_line_end() { return peek() == '\n'; }
  int64_t line() const { return line_; }

  [[noreturn]] void fail(const std::string &reason) const;

 private:
  bool refill(size_t keep_from);
  void check_line_ends(size_t from);
  [[noreturn]] void lone_cr(size_t at) const;
  void check_length() const {
    if (line_limit_ &&
        base_ + int64_t(pos_) - line_start_ > int64_t(line_limit_))
      too_long();
  }
  [[noreturn]] void too_long() const;

  InputStream &in_;
  size_t line_limit_;
  size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  size_t pos_ = 0, end_ = 0;
  int64_t base_ = 0;        // offset in the data of buffer_[0]
  int64_t line_start_ = 0;  // offset of the current line's first byte
  int64_t line_ = 0;
  bool eof_ = false;
  bool pending_cr_ = false;  // the bytes read so far end in '\r'
};
