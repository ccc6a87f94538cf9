// An input file as a stdio stream, decompressed on the fly when gzipped,
// with its first bytes available before reading starts so the format can
// be told from them. Plain data is read through unchanged, so one path
// serves both.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

struct InputStream {
  FILE *file = nullptr;  // owned; closed by the destructor
  std::string head;      // up to head_limit bytes the stream starts with
  bool gzipped = false;
  // A regular file named by a path (not standard input): the path and the
  // file it named when opened, so that a reader may open it again for
  // reads of its own and know it is the same file.
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  // Why a read failed: the file's error, or zlib's complaint when the
  // compressed data ended early or was corrupt, or bytes after the last
  // gzip member that start none; empty while none failed.
  std::string error() const;
  // Reads from the start of the data (head included) into buffer, as the
  // file stream does; the two must not be mixed. -1 on a read error.
  ssize_t read(char *buffer, size_t size);

  static constexpr size_t head_limit = 64 * 1024;

  InputStream() = default;
  InputStream(const InputStream &) = delete;
  InputStream &operator=(const InputStream &) = delete;
  ~InputStream();

  struct Source;
  Source *source = nullptr;
};

// Opens path, "-" meaning standard input. Returns false with errno's text
// in why when it cannot be opened.
bool open_input(const std::string &path, InputStream &stream,
                std::string &why);
