#include "cover/report_stream.h"

#include <cerrno>
#include <cstdarg>

FILE *report_stream = stdout;
int report_errno = 0;

void report_line(const char *format, ...) {
  FILE *out = report_stream;
  if (!out) return;
  va_list args;
  va_start(args, format);
  errno = 0;
  int wrote = vfprintf(out, format, args);
  va_end(args);
  // A buffered stream fails at the flush, an unbuffered one at the write.
  if ((fflush(out) != 0 || wrote < 0 || ferror(out)) && report_errno == 0)
    report_errno = errno != 0 ? errno : EIO;
}
