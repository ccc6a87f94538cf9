/*
 * Turns a search's figures into a status line or plain progress lines, and prints phase lines
 * between them. set_goal() supplies the offset, bound, target and limit that update() applies, so
 * it comes before the first update. update() merges the running round with before_, which
 * end_round() advances as a round closes. dirty_ marks a status line still standing without a
 * newline, which finish() erases before other output.
 */
#include "vcsolve/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

Progress::Mode Progress::choose(bool quiet, bool forced) {
  if (quiet) return Mode::off;
  if (isatty(STDERR_FILENO)) return Mode::status_line;
  return forced ? Mode::plain_lines : Mode::off;
}

void Progress::set_goal(int offset, int64_t lower_bound, int target,
                        double limit) {
  offset_ = offset;
  lower_bound_ = lower_bound;
  target_ = target;
  limit_ = limit;
}

void Progress::raise_lower_bound(int64_t lower_bound,
                                 const std::string &details) {
  // A late bound weaker than the one shown leaves it standing; the phase line is printed all the
  // same.
  lower_bound_ = std::max(lower_bound_, lower_bound);
  phase("lower bound", details);
}

void Progress::phase(const char *name, const std::string &details) {
  double seconds = clock_() - origin_;
  if (mode_ == Mode::off) return;
  finish();
  fprintf(out_, "c phase %s: %s (%.3fs)\n", name, details.c_str(), seconds);
  fflush(out_);
}

void Progress::first_cover(int size) {
  first_cover_of_graph(int64_t(size) + offset_);
}

void Progress::first_cover_of_graph(int64_t size) {
  if (first_shown_) return;
  // Set even when the mode is off, and shared by both entry points: whichever cover comes first
  // takes the single line.
  first_shown_ = true;
  phase("first cover", "size " + std::to_string(size));
}

SearchFigures combined(const std::vector<SearchFigures> &each) {
  SearchFigures all;
  for (const SearchFigures &f : each) {
    // A best of 0 means no cover yet and must not win the minimum: 0 and 12 give 12.
    if (f.best > 0 && (all.best == 0 || f.best < all.best)) all.best = f.best;
    all.steps += f.steps;
    all.cpu = std::max(all.cpu, f.cpu);
  }
  return all;
}

void Progress::end_round(const SearchFigures &last) {
  // Rounds follow one another, so their CPU seconds add up here, where combined() takes the
  // maximum over searches side by side.
  before_ = {combined({before_, last}).best, before_.steps + last.steps,
             before_.cpu + last.cpu};
  searched_before_ += searched_last_;
  searched_last_ = 0;
  finish();
}

void Progress::update(double searched, const SearchFigures &figures) {
  const int best = combined({before_, figures}).best;
  const int64_t steps = before_.steps + figures.steps;
  const double cpu = before_.cpu + figures.cpu;
  // Kept before the early returns, so end_round() adds the right time even when nothing was shown.
  searched_last_ = searched;
  if (mode_ == Mode::off) return;
  double interval = mode_ == Mode::status_line ? 0.25 : 1.0;
  // The run's seconds: a search's own start again from 0 in each round
  // of searches.
  const double elapsed = clock_() - origin_;
  if (elapsed - shown_ < interval) return;
  shown_ = elapsed;
  char target_text[32];
  if (target_ > 0)
    snprintf(target_text, sizeof target_text, "%d", target_);
  else
    snprintf(target_text, sizeof target_text, "none");
  // With best 40, offset 10 and lower bound 48, the size is 50 and the gap 2.
  int64_t size = best > 0 ? int64_t(best) + offset_ : 0;
  int64_t gap = size > 0 ? size - lower_bound_ : 0;
  // Over every round's searching: a round just begun would otherwise give
  // the rate of its first few steps.
  const double all_searched = searched_before_ + searched;
  double rate = all_searched > 0 ? double(steps) / all_searched : 0;
  if (mode_ == Mode::status_line) {
    fprintf(out_,
            "\r\033[Kc %7.1fs  cpu %.1fs of %gs  best %" PRId64
            "  lower %" PRId64 "  gap %" PRId64 "  target %s  steps %" PRId64
            "  %.3g steps/s",
            elapsed, cpu, limit_, size, lower_bound_, gap, target_text, steps,
            rate);
    dirty_ = true;
  } else {
    fprintf(out_,
            "c progress %.1fs cpu %.1fs of %gs best %" PRId64 " lower %" PRId64
            " gap %" PRId64 " target %s steps %" PRId64 " steps/s %.3g\n",
            elapsed, cpu, limit_, size, lower_bound_, gap, target_text, steps,
            rate);
  }
  fflush(out_);
}

void Progress::finish() {
  if (dirty_) {
    fprintf(out_, "\r\033[K");
    fflush(out_);
  }
  dirty_ = false;
}
