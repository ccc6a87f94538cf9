#include "vcsolve/progress.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>

Progress::Mode Progress::choose(bool quiet, bool forced) {
  if (quiet) return Mode::off;
  if (isatty(STDERR_FILENO)) return Mode::status_line;
  return forced ? Mode::plain_lines : Mode::off;
}

void Progress::update(double elapsed, int best, int target, int64_t steps) {
  if (mode_ == Mode::off) return;
  double interval = mode_ == Mode::status_line ? 0.25 : 1.0;
  if (elapsed - shown_ < interval) return;
  shown_ = elapsed;
  char target_text[32];
  if (target > 0)
    snprintf(target_text, sizeof target_text, "%d", target);
  else
    snprintf(target_text, sizeof target_text, "none");
  double rate = elapsed > 0 ? double(steps) / elapsed : 0;
  if (mode_ == Mode::status_line) {
    fprintf(stderr,
            "\r\033[Kc %7.1fs  best %d  target %s  steps %" PRId64
            "  %.3g steps/s",
            elapsed, best, target_text, steps, rate);
    dirty_ = true;
  } else {
    fprintf(stderr,
            "c progress %.1fs best %d target %s steps %" PRId64
            " steps/s %.3g\n",
            elapsed, best, target_text, steps, rate);
  }
  fflush(stderr);
}

void Progress::finish() {
  if (dirty_) {
    fprintf(stderr, "\r\033[K");
    fflush(stderr);
  }
  dirty_ = false;
}
