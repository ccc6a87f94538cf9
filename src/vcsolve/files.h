// Output files written whole or not at all, and names made safe to print.
#pragma once

#include <cstdio>
#include <string>

// A file the run writes. A regular file (or a new one) is written as a
// temporary file in the same folder and renamed over the path only when
// commit() succeeds, so a failed or stopped run leaves the old file as it
// was. Standard output ("-") and files that are not regular (/dev/null, a
// pipe) are written directly. The destructor discards what was not
// committed.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;
  ~OutputFile();

  // False with the reason when the file cannot be created.
  bool open(const std::string &path, std::string &why);
  bool is_open() const { return file_ != nullptr; }
  FILE *stream() const { return file_; }
  const std::string &path() const { return path_; }
  std::string name() const;  // for messages: "standard output" for "-"

  // Flushes and checks every write so far; false with the reason.
  bool finish(std::string &why);
  // Renames the temporary into place; false with the reason.
  bool commit(std::string &why);
  void discard();

 private:
  std::string path_, temporary_;
  std::string target_;  // what the temporary replaces: path_, links followed
  FILE *file_ = nullptr;
};

// Writes to standard output, keeping the first failure for finish_stdout.
void write_stdout(const std::string &text);
// Standard output flushed and checked: false with the reason.
bool finish_stdout(std::string &why);

// Text that cannot break a line or a JSON string: control characters and
// bytes that are not UTF-8 become \xNN, a backslash stays as it is.
std::string printable(const std::string &text);

// The same file by name, under any spelling and also before it exists,
// or, for existing regular files, by inode. Two names of one terminal or
// pipe are not: both are written in place.
bool same_file(const std::string &a, const std::string &b);
