#include "vcsolve/files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vcsolve/stop.h"

namespace {

// The folder part of a path ("" or ending in '/') and its last name.
void split(const std::string &path, std::string &folder, std::string &name) {
  size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a write to path lands on, by one name whatever the spelling:
// the real path of its folder and its last name, symbolic links followed,
// a link to a file not made yet to the name it holds (read from the
// link's folder). False with the errno when the path cannot be written.
bool written_name(const std::string &path, std::string &name, int &error) {
  std::string current = path;
  // As many links as the kernel follows in one path.
  for (int links = 0; links <= 40; links++) {
    if (char *real = realpath(current.c_str(), nullptr)) {
      name = real;
      free(real);
      return true;
    }
    if (errno != ENOENT) {
      error = errno;
      return false;
    }
    // There, but with no name to be found (a link in /proc to a deleted
    // file, a memfd): nothing a temporary could replace.
    struct stat there;
    if (stat(current.c_str(), &there) == 0) {
      error = ENOENT;
      return false;
    }
    std::string folder, last;
    split(current, folder, last);
    struct stat st;
    if (lstat(current.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      std::string to(size_t(st.st_size) + 1, '\0');
      ssize_t n = readlink(current.c_str(), to.data(), to.size());
      if (n < 0 || size_t(n) >= to.size()) {
        error = n < 0 ? errno : ENAMETOOLONG;
        return false;
      }
      to.resize(size_t(n));
      current = to.rfind('/', 0) == 0 ? to : folder + to;
      continue;
    }
    char *real = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (!real) {
      error = errno;
      return false;
    }
    name = real;
    free(real);
    if (name.back() != '/') name += '/';
    name += last;
    return true;
  }
  error = ELOOP;
  return false;
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string &path, std::string &why) {
  path_ = path;
  if (path == "-") {
    file_ = stdout;
    return true;
  }
  // The file is replaced as writing it in place would change it: through
  // a symbolic link (also to a file not made yet), its permissions kept,
  // refused where it may not be written. (A file with several hard links
  // is replaced by a file of its own under this name: the others keep the
  // old contents.)
  struct stat st;
  const bool exists = stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    why = "is a folder";
    return false;
  }
  int error = 0;
  const bool named = written_name(path, target_, error);
  // Written in place: what is not a regular file (/dev/null, a pipe, a
  // terminal, also by a link such as /dev/stdout, whose target names no
  // file), and a file that has no name a temporary could replace (a link
  // in /proc to a deleted file).
  if (exists && (!S_ISREG(st.st_mode) || !named)) {
    file_ = fopen(path.c_str(), "w");
    if (!file_) why = strerror(errno);
    return file_ != nullptr;
  }
  if (!named) {
    why = strerror(error);
    return false;
  }
  if (exists && access(target_.c_str(), W_OK) != 0) {
    why = strerror(errno);
    return false;
  }
  std::string folder, name;
  split(target_, folder, name);
  // The temporary's name holds as much of the target's as fits the
  // folder's limit, so that any name the folder takes can be written; one
  // it does not take is refused now, not at the rename after the run.
  long longest = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (longest <= 0) longest = NAME_MAX;
  if (name.size() > size_t(longest)) {
    why = strerror(ENAMETOOLONG);
    return false;
  }
  const std::string suffix = ".vcsolve-XXXXXX";
  size_t room = size_t(longest) > 1 + suffix.size()
                    ? size_t(longest) - 1 - suffix.size()
                    : 0;
  if (name.size() > room) {
    // Not cut inside a UTF-8 sequence.
    while (room > 0 && (static_cast<unsigned char>(name[room]) & 0xc0) == 0x80)
      room--;
    name.resize(room);
  }
  std::string pattern = folder + "." + name + suffix;
  int fd = mkstemp(pattern.data());
  if (fd < 0) {
    why = strerror(errno);
    return false;
  }
  temporary_ = pattern;
  add_temporary(temporary_);
  // An old file's permissions, or those fopen would give a new one, not
  // mkstemp's 0600. A file system that keeps no permissions of its own
  // (FAT, some network mounts) refuses; the mount's then stand, as they
  // would for a file written in place.
  mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, exists ? st.st_mode & 07777 : 0666 & ~mask) != 0 &&
      errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) {
    why = strerror(errno);
    close(fd);
    discard();
    return false;
  }
  file_ = fdopen(fd, "w");
  if (!file_) {
    why = strerror(errno);
    close(fd);
    discard();
    return false;
  }
  return true;
}

std::string OutputFile::name() const {
  return path_ == "-" ? "standard output" : printable(path_);
}

bool OutputFile::finish(std::string &why) {
  if (!file_) return true;
  if (file_ == stdout) return finish_stdout(why);
  // A write that failed before leaves errno to whatever came after it.
  errno = 0;
  bool ok = fflush(file_) == 0 && !ferror(file_);
  if (ok && !temporary_.empty() && fsync(fileno(file_)) != 0 && errno != EINVAL)
    ok = false;
  if (!ok) why = errno ? strerror(errno) : "write error";
  return ok;
}

bool OutputFile::commit(std::string &why) {
  if (!file_) return true;
  if (!finish(why)) return false;
  if (file_ == stdout) {
    file_ = nullptr;
    return true;
  }
  bool ok = fclose(file_) == 0;
  file_ = nullptr;
  if (!ok) {
    why = strerror(errno);
    discard();
    return false;
  }
  if (temporary_.empty()) return true;
  if (rename(temporary_.c_str(), target_.c_str()) != 0) {
    why = strerror(errno);
    discard();
    return false;
  }
  forget_temporary(temporary_);
  temporary_.clear();
  return true;
}

void OutputFile::discard() {
  if (file_ && file_ != stdout) fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    forget_temporary(temporary_);
    temporary_.clear();
  }
}

namespace {
int stdout_error = 0;  // the first failed write's errno
}

void write_stdout(const std::string &text) {
  if (fwrite(text.data(), 1, text.size(), stdout) != text.size() &&
      stdout_error == 0)
    stdout_error = errno ? errno : EIO;
}

bool finish_stdout(std::string &why) {
  errno = 0;
  if (fflush(stdout) == 0 && !ferror(stdout)) return true;
  int error = stdout_error ? stdout_error : errno ? errno : EIO;
  why = strerror(error);
  return false;
}

std::string printable(const std::string &text) {
  std::string out;
  auto hex = [&](unsigned char c) {
    const char *digits = "0123456789abcdef";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
  };
  const auto *s = reinterpret_cast<const unsigned char *>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    if (c < 0x20 || c == 0x7f) {
      hex(c);
      i++;
      continue;
    }
    if (c < 0x80) {
      out += char(c);
      i++;
      continue;
    }
    // A well-formed sequence of 2 to 4 bytes, no overlong form, no
    // surrogate, nothing beyond U+10FFFF.
    size_t length = c >= 0xc2 && c <= 0xdf   ? 2
                    : c >= 0xe0 && c <= 0xef ? 3
                    : c >= 0xf0 && c <= 0xf4 ? 4
                                             : 0;
    bool ok = length > 0 && i + length <= n;
    for (size_t k = 1; ok && k < length; k++) ok = (s[i + k] & 0xc0) == 0x80;
    if (ok && length == 3) {
      unsigned char d = s[i + 1];
      ok = !(c == 0xe0 && d < 0xa0) && !(c == 0xed && d >= 0xa0);
    }
    if (ok && length == 4) {
      unsigned char d = s[i + 1];
      ok = !(c == 0xf0 && d < 0x90) && !(c == 0xf4 && d >= 0x90);
    }
    if (!ok) {
      hex(c);
      i++;
      continue;
    }
    out.append(text, i, length);
    i += length;
  }
  return out;
}

bool same_file(const std::string &a, const std::string &b) {
  if (a.empty() || b.empty() || a == "-" || b == "-") return false;
  if (a == b) return true;
  struct stat x, y;
  const bool x_there = stat(a.c_str(), &x) == 0;
  // Streams to one terminal or pipe are written in place, side by side.
  if (x_there && !S_ISREG(x.st_mode)) return false;
  std::string x_name, y_name;
  int error;
  if (written_name(a, x_name, error) && written_name(b, y_name, error) &&
      x_name == y_name)
    return true;
  return x_there && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}
