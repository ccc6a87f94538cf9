#include "formats/input_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

// zlib's gzread would do the decompressing, but it takes whatever follows
// the last gzip member for the end of the data: a file with junk appended
// would read as a whole graph. Inflating here sees where each member ends.
struct InputStream::Source {
  int fd = -1;
  bool gzipped = false;
  bool in_member = false;  // gzipped: inside a member, not between two
  bool raw_end = false;    // the file's own bytes are all read
  z_stream z{};
  bool z_ready = false;
  std::unique_ptr<unsigned char[]> raw;  // compressed bytes read ahead
  // Inflated bytes not yet served, for reads smaller than out_size: many
  // small inflate calls cost more than one large call and a copy.
  std::unique_ptr<char[]> out;
  size_t out_next = 0, out_end = 0;
  std::string prefix;  // served first: the bytes read to fill head
  size_t served = 0;
  std::string error;
};

namespace {

constexpr size_t raw_size = 256 * 1024, out_size = 256 * 1024;

ssize_t failed(InputStream::Source *s, const std::string &why) {
  s->error = why.empty() ? "unreadable compressed data" : why;
  errno = EIO;
  return -1;
}

// Reads more of the file behind the compressed bytes not yet inflated;
// false at its end or on an error (then recorded).
bool fill_raw(InputStream::Source *s) {
  z_stream &z = s->z;
  memmove(s->raw.get(), z.next_in, z.avail_in);
  z.next_in = s->raw.get();
  for (;;) {
    ssize_t got = read(s->fd, s->raw.get() + z.avail_in, raw_size - z.avail_in);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failed(s, strerror(errno));
      return false;
    }
    if (got == 0) s->raw_end = true;
    z.avail_in += unsigned(got);
    return got > 0;
  }
}

// The decompressed bytes, member after member: 0 only where the file ends
// between members.
ssize_t inflate_into(InputStream::Source *s, char *buffer, size_t size) {
  z_stream &z = s->z;
  z.next_out = reinterpret_cast<unsigned char *>(buffer);
  z.avail_out = size > (1u << 30) ? (1u << 30) : unsigned(size);
  const unsigned room = z.avail_out;
  for (;;) {
    if (!s->in_member) {
      // Another member starts with the magic bytes; anything else is not
      // the compressed data's.
      while (z.avail_in < 2 && !s->raw_end)
        if (!fill_raw(s) && !s->error.empty()) return -1;
      if (z.avail_in == 0) return 0;
      // Zeros padding the file to a block (tape archives, some copies)
      // are what gzip itself lets pass; any other byte among them is not.
      if (z.next_in[0] == 0) {
        for (;;) {
          for (unsigned i = 0; i < z.avail_in; i++)
            if (z.next_in[i] != 0)
              return failed(s, "trailing data after the compressed stream");
          z.next_in += z.avail_in;
          z.avail_in = 0;
          if (s->raw_end) return 0;
          if (!fill_raw(s) && !s->error.empty()) return -1;
        }
      }
      if (z.avail_in < 2 || z.next_in[0] != 0x1f || z.next_in[1] != 0x8b)
        return failed(s, "trailing data after the compressed stream");
      if (inflateReset(&z) != Z_OK) return failed(s, "");
      s->in_member = true;
    }
    if (z.avail_in == 0 && !s->raw_end && !fill_raw(s) && !s->error.empty())
      return -1;
    const bool more = z.avail_in > 0;
    int code = inflate(&z, Z_NO_FLUSH);
    if (code == Z_STREAM_END) {
      s->in_member = false;
    } else if (code == Z_MEM_ERROR) {
      return failed(s, "out of memory");
    } else if (code != Z_OK && !(code == Z_BUF_ERROR && !more)) {
      return failed(s, z.msg ? z.msg : "");
    }
    const unsigned made = room - z.avail_out;
    if (made > 0) return ssize_t(made);
    if (s->in_member && z.avail_in == 0 && s->raw_end)
      return failed(s, "unexpected end of file");
  }
}

ssize_t inflate_read(InputStream::Source *s, char *buffer, size_t size) {
  if (s->out_next == s->out_end) {
    if (size >= out_size) return inflate_into(s, buffer, size);
    ssize_t got = inflate_into(s, s->out.get(), out_size);
    if (got <= 0) return got;
    s->out_next = 0;
    s->out_end = size_t(got);
  }
  size_t n = std::min(size, s->out_end - s->out_next);
  memcpy(buffer, s->out.get() + s->out_next, n);
  s->out_next += n;
  return ssize_t(n);
}

ssize_t source_read(InputStream::Source *s, char *buffer, size_t size) {
  if (size == 0) return 0;
  if (!s->error.empty()) {
    errno = EIO;
    return -1;
  }
  if (s->gzipped) return inflate_read(s, buffer, size);
  for (;;) {
    ssize_t got = read(s->fd, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failed(s, strerror(errno));
    return got;
  }
}

ssize_t cookie_read(void *cookie, char *buffer, size_t size) {
  auto *s = static_cast<InputStream::Source *>(cookie);
  if (s->served < s->prefix.size()) {
    size_t n = std::min(size, s->prefix.size() - s->served);
    memcpy(buffer, s->prefix.data() + s->served, n);
    s->served += n;
    return ssize_t(n);
  }
  return source_read(s, buffer, size);
}

int cookie_close(void *cookie) {
  auto *s = static_cast<InputStream::Source *>(cookie);
  if (s->z_ready) inflateEnd(&s->z);
  s->z_ready = false;
  if (s->fd >= 0) close(s->fd);
  s->fd = -1;
  return 0;
}

}  // namespace

std::string InputStream::error() const { return source ? source->error : ""; }

ssize_t InputStream::read(char *buffer, size_t size) {
  return cookie_read(source, buffer, size);
}

InputStream::~InputStream() {
  if (file)
    fclose(file);  // closes the source through cookie_close
  else if (source)
    cookie_close(source);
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
  s->fd = fd;
  s->raw.reset(new (std::nothrow) unsigned char[raw_size]);
  if (!s->raw || inflateInit2(&s->z, 15 + 16) != Z_OK) {
    why = "out of memory";
    return false;
  }
  s->z_ready = true;
  s->z.next_in = s->raw.get();
  // The magic bytes of gzip; anything else is read as it is.
  while (s->z.avail_in < 2 && !s->raw_end && fill_raw(s)) {
  }
  s->gzipped = s->z.avail_in >= 2 && s->raw[0] == 0x1f && s->raw[1] == 0x8b;
  s->in_member = s->gzipped;
  if (s->gzipped) {
    s->out.reset(new (std::nothrow) char[out_size]);
    if (!s->out) {
      why = "out of memory";
      return false;
    }
  }
  // Plain data read so far is the data's start (and may be more than the
  // head).
  if (!s->gzipped)
    s->prefix.assign(reinterpret_cast<char *>(s->raw.get()), s->z.avail_in);

  // Fill the head; a read error here surfaces on the first read of the
  // stream, where every reader already handles it.
  size_t have = s->prefix.size();
  if (have < InputStream::head_limit) {
    s->prefix.resize(InputStream::head_limit);
    while (have < s->prefix.size() && s->error.empty()) {
      ssize_t got =
          source_read(s, s->prefix.data() + have, s->prefix.size() - have);
      if (got <= 0) break;
      have += size_t(got);
    }
    s->prefix.resize(have);
  }
  stream.head = s->prefix.substr(0, InputStream::head_limit);
  stream.gzipped = s->gzipped;
  // Data known to be cut short or followed by junk is not read at all: a
  // reader would find the fault of the cut instead.
  if (!s->error.empty()) s->served = s->prefix.size();

  cookie_io_functions_t io{};
  io.read = cookie_read;
  io.close = cookie_close;
  stream.file = fopencookie(s, "r", io);
  if (!stream.file) {
    why = "out of memory";
    return false;
  }
  return true;
}
