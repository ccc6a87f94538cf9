// The progress display on standard error: a status line rewritten a few
// times a second on a terminal, or plain lines once a second elsewhere,
// and a line at the end of each phase before the search. During the
// search it is fed only from the search's polls and records.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vcsolve/clock.h"

// What a search last reported; with several searches (--jobs), what each
// last sent.
struct SearchFigures {
  int best = 0;  // the search's cover size, 0 before any
  int64_t steps = 0;
  double cpu = 0;  // the search's CPU seconds
};

// The searches' figures as one: the smallest cover, the sum of the steps
// and the CPU seconds of the search furthest on. A search yet to report
// adds nothing and takes nothing from the others.
SearchFigures combined(const std::vector<SearchFigures> &each);

class Progress {
 public:
  enum class Mode { off, status_line, plain_lines };

  // off with quiet; a status line when standard error is a terminal;
  // plain lines when forced; off otherwise.
  static Mode choose(bool quiet, bool forced);

  // What the lines' seconds are read from: the monotonic clock, or one a
  // test sets.
  using Clock = double (*)();

  // origin: the clock at the start of the run; out: where the lines go.
  Progress(Mode mode, double origin, FILE *out = stderr,
           Clock clock = monotonic_seconds)
      : mode_(mode), origin_(origin), out_(out), clock_(clock) {}
  bool on() const { return mode_ != Mode::off; }
  // What the lines' seconds count from, for lines printed elsewhere.
  double origin() const { return origin_; }

  // What turns the search's figures into the graph's: the vertices the
  // reductions already put in the cover, the lower bound, the target (0:
  // none) and the CPU limit per search.
  void set_goal(int offset, int64_t lower_bound, int target, double limit);

  // A lower bound that became known during the search (computed beside
  // it): shown from now on, and announced by a phase line.
  void raise_lower_bound(int64_t lower_bound, const std::string &details);

  // "c phase NAME: DETAILS (S s)", S the wall seconds since origin.
  void phase(const char *name, const std::string &details);

  // The phase line of the first cover, once. size is the search's.
  void first_cover(int size);
  // The same for a cover of the whole graph (vcsolve/early_cover.h).
  void first_cover_of_graph(int64_t size);

  // Shows the figures if the last showing is old enough: the run's wall
  // seconds, then the CPU seconds of the search (with several, of the one
  // furthest on) against the limit. figures: of this round of searches;
  // searched: its wall seconds, which the step rate is of.
  void update(double searched, const SearchFigures &figures);
  // A round of searches ended with these figures: a round after it (the
  // search after the exact stage's tree) adds its steps and CPU seconds
  // to them, and shows a smaller cover only.
  void end_round(const SearchFigures &last);
  // Ends the status line so the report starts on a fresh line.
  void finish();

 private:
  Mode mode_;
  double origin_;
  FILE *out_;
  Clock clock_;
  int offset_ = 0;
  int64_t lower_bound_ = 0;
  int target_ = 0;
  double limit_ = 0;
  double shown_ = 0;
  SearchFigures before_;  // of the rounds that ended
  double searched_before_ = 0, searched_last_ = 0;  // wall seconds, same
  bool dirty_ = false;
  bool first_shown_ = false;
};
