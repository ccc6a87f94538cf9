// The progress line's figures, fed by hand: what it shows of each, in both
// modes, and how the figures of several searches add up.
#include "vcsolve/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Captured {
  char *text = nullptr;
  size_t size = 0;
  FILE *file = open_memstream(&text, &size);
  std::string take() {
    fflush(file);
    std::string s(text, size);
    fclose(file);
    free(text);
    return s;
  }
};

// The clock the lines are read from, moved by hand: no figure depends on
// how long the test takes.
double now = 1000;
double test_clock() { return now; }

TEST(ProgressLine, RunSecondsThenCpuOfTheLimitThenTheGraphsFigures) {
  const struct {
    Progress::Mode mode;
    int target;
    SearchFigures figures;
    const char *line;
  } cases[] = {
      // 13.2 s into the run, 10 s of them searching on a busy core, 4.87
      // CPU seconds of the 5 s limit.
      {Progress::Mode::plain_lines, 0, {60, 3000, 4.87},
       "c progress 13.2s cpu 4.9s of 5s best 110 lower 100 gap 10 "
       "target none steps 3000 steps/s 300\n"},
      {Progress::Mode::plain_lines, 105, {0, 0, 0},
       "c progress 13.2s cpu 0.0s of 5s best 0 lower 100 gap 0 target 105 "
       "steps 0 steps/s 0\n"},
      {Progress::Mode::status_line, 0, {60, 3000, 4.87},
       "\r\033[Kc    13.2s  cpu 4.9s of 5s  best 110  lower 100  gap 10  "
       "target none  steps 3000  300 steps/s\r\033[K"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    Captured out;
    Progress p(c.mode, now - 13.2, out.file, test_clock);
    p.set_goal(50, 100, c.target, 5);
    p.update(10.0, c.figures);
    // Too soon after the last for another, in either mode.
    now += 0.2;
    p.update(10.0, c.figures);
    p.finish();
    EXPECT_EQ(out.take(), c.line);
  }
  Captured off;
  Progress p(Progress::Mode::off, now - 13.2, off.file, test_clock);
  p.update(10.0, {60, 3000, 4.87});
  EXPECT_EQ(off.take(), "");
}

// The search after the exact stage's tree starts its figures afresh; the
// line goes on from the first search's. The rate is over the searching
// seconds of every round (a round just begun would give the rate of its
// first steps): here the first round's 6 s, told by a poll of a quiet
// line, and the second's 10 s.
TEST(ProgressLine, ARoundAfterAnotherAddsToIt) {
  Captured out;
  Progress p(Progress::Mode::plain_lines, now - 13.2, out.file, test_clock);
  p.set_goal(50, 100, 0, 5);
  p.update(6.0, {60, 1000, 0.5});
  p.end_round({60, 1000, 0.5});
  // A line a second after the last.
  now += 1.05;
  p.update(10.0, {70, 3000, 2.0});
  const std::string lines = out.take();
  const size_t first_end = lines.find('\n');
  ASSERT_NE(first_end, std::string::npos) << lines;
  const std::string line = lines.substr(first_end + 1);
  const std::string rest =
      " cpu 2.5s of 5s best 110 lower 100 gap 10 target none steps 4000 "
      "steps/s 250\n";
  ASSERT_GT(line.size(), rest.size());
  EXPECT_EQ(line.substr(line.size() - rest.size()), rest) << line;
}

TEST(ProgressLine, SearchesAddTheirLastFigures) {
  const struct {
    std::vector<SearchFigures> each;
    SearchFigures all;
  } cases[] = {
      {{}, {0, 0, 0}},
      {{{0, 0, 0}, {0, 0, 0}}, {0, 0, 0}},
      // One yet to report: the other's figures stand.
      {{{60, 1000, 1.5}, {0, 0, 0}}, {60, 1000, 1.5}},
      {{{60, 1000, 1.5}, {58, 2500, 1.25}, {0, 0, 0}}, {58, 3500, 1.5}},
  };
  for (const auto &c : cases) {
    SearchFigures all = combined(c.each);
    EXPECT_EQ(all.best, c.all.best);
    EXPECT_EQ(all.steps, c.all.steps);
    EXPECT_EQ(all.cpu, c.all.cpu);
  }
}

}  // namespace
