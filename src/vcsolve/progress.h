// The progress display on standard error: a status line rewritten a few
// times a second on a terminal, or plain lines once a second elsewhere.
// It is fed only from the search's polls and records.
#pragma once

#include <cstdint>

class Progress {
 public:
  enum class Mode { off, status_line, plain_lines };

  // off with quiet; a status line when standard error is a terminal;
  // plain lines when forced; off otherwise.
  static Mode choose(bool quiet, bool forced);

  explicit Progress(Mode mode) : mode_(mode) {}
  bool on() const { return mode_ != Mode::off; }

  // Shows the figures if the last showing is old enough. target 0: none.
  void update(double elapsed, int best, int target, int64_t steps);
  // Ends the status line so the report starts on a fresh line.
  void finish();

 private:
  Mode mode_;
  double shown_ = 0;
  bool dirty_ = false;
};
