#include "formats/input_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

struct InputStream::Source {
  gzFile gz = nullptr;
  std::string prefix;  // served first: the bytes read to fill head
  size_t served = 0;
  std::string error;
};

namespace {

// Reads into buffer, recording zlib's reason on failure. zlib reports a
// truncated stream only through gzerror, so it is asked after every short
// read.
ssize_t gz_read(InputStream::Source *s, char *buffer, size_t size) {
  unsigned chunk = size > (1u << 30) ? (1u << 30) : unsigned(size);
  int got = gzread(s->gz, buffer, chunk);
  int code = Z_OK;
  const char *message = gzerror(s->gz, &code);
  if (got < 0 || (code != Z_OK && code != Z_STREAM_END)) {
    s->error = code == Z_ERRNO ? strerror(errno) : message;
    // zlib names a stream opened from a descriptor "<fd:3>"; the caller
    // names the file itself.
    if (s->error.rfind("<fd:", 0) == 0) {
      size_t colon = s->error.find(">: ");
      if (colon != std::string::npos) s->error.erase(0, colon + 3);
    }
    if (s->error.empty()) s->error = "unreadable compressed data";
    errno = EIO;
    return -1;
  }
  return got;
}

ssize_t cookie_read(void *cookie, char *buffer, size_t size) {
  auto *s = static_cast<InputStream::Source *>(cookie);
  if (s->served < s->prefix.size()) {
    size_t n = std::min(size, s->prefix.size() - s->served);
    memcpy(buffer, s->prefix.data() + s->served, n);
    s->served += n;
    return ssize_t(n);
  }
  return gz_read(s, buffer, size);
}

int cookie_close(void *cookie) {
  auto *s = static_cast<InputStream::Source *>(cookie);
  if (s->gz) gzclose(s->gz);
  s->gz = nullptr;
  return 0;
}

}  // namespace

std::string InputStream::error() const { return source ? source->error : ""; }

ssize_t InputStream::read(char *buffer, size_t size) {
  return cookie_read(source, buffer, size);
}

InputStream::~InputStream() {
  if (file) fclose(file);  // closes the gzFile through cookie_close
  delete source;
}

bool open_input(const std::string &path, InputStream &stream,
                std::string &why) {
  int fd = path == "-" ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    why = strerror(errno);
    return false;
  }
  // A directory opens, and fails only at the first read with an error
  // that names no directory.
  struct stat info;
  bool known = fstat(fd, &info) == 0;
  if (known && S_ISDIR(info.st_mode)) {
    close(fd);
    why = strerror(EISDIR);
    return false;
  }
  if (known && S_ISREG(info.st_mode) && path != "-") {
    stream.path = path;
    stream.device = info.st_dev;
    stream.inode = info.st_ino;
  }
  auto *s = new InputStream::Source;
  stream.source = s;
  s->gz = gzdopen(fd, "rb");
  if (!s->gz) {
    close(fd);
    why = "out of memory";
    return false;
  }
  gzbuffer(s->gz, 256 * 1024);

  // Fill the head; a read error here surfaces on the first read of the
  // stream, where every reader already handles it.
  s->prefix.resize(InputStream::head_limit);
  size_t have = 0;
  while (have < s->prefix.size()) {
    ssize_t got = gz_read(s, s->prefix.data() + have, s->prefix.size() - have);
    if (got <= 0) break;
    have += size_t(got);
  }
  s->prefix.resize(have);
  stream.head = s->prefix;
  stream.gzipped = gzdirect(s->gz) == 0;

  cookie_io_functions_t io{};
  io.read = cookie_read;
  io.close = cookie_close;
  stream.file = fopencookie(s, "r", io);
  if (!stream.file) {
    gzclose(s->gz);
    s->gz = nullptr;
    why = "out of memory";
    return false;
  }
  return true;
}
