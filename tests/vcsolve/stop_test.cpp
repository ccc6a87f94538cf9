// Stops raised in the process itself, so that nothing here depends on
// timing. A stop stays raised: one test raises it in the test process, the
// other in a fresh process of its own.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "vcsolve/early_cover.h"
#include "vcsolve/stages.h"
#include "vcsolve/stop.h"

namespace {

// Random edges, and pendant vertices so that the reduction has an offset.
std::shared_ptr<const EdgeGraph> graph_with_pendants() {
  auto g = std::make_shared<EdgeGraph>();
  const int core = 3000, pendants = 40;
  g->n = core + pendants;
  std::mt19937 rng(5);
  for (int i = 0; i < 20000; i++) {
    const int a = int(rng() % core) + 1, b = int(rng() % core) + 1;
    if (a != b) g->edges.push_back({a, b});
  }
  for (int i = 1; i <= pendants; i++) g->edges.push_back({core + i, i});
  return g;
}

// A stop that comes while vcsolve reduces a graph whose first cover is at
// hand: the answer is that cover, verified against the graph, whether the
// reduction was given up midway or had ended.
TEST(StopWhileReducing, AnswersWithTheFirstCoverVerified) {
  const auto g = graph_with_pendants();
  vcreduce::InputRows rows = vcreduce::input_rows(g->n, g->edges);
  const CoverFlags early = early_cover(*g, rows);
  ASSERT_FALSE(early.empty());
  int64_t early_size = 0;
  for (char member : early) early_size += member;

  // Ended before the stop: a kernel with an offset, not lifted through.
  Reduction ended = reduce(g, true, true, nullptr, false);
  ASSERT_FALSE(ended.abandoned);
  ASSERT_GT(ended.forced, 0);

  start_stop_handling(-1);
  set_phase(Phase::reducing);
  set_cover_at_hand();
  raise(SIGINT);  // heard, and the run goes on: a cover is at hand
  ASSERT_EQ(stop_cause(), StopCause::signal);

  Reduction given_up = reduce(g, true, true, &rows, true);
  EXPECT_TRUE(given_up.abandoned);
  EXPECT_EQ(given_up.graph.get(), g.get());

  Options o;
  o.graph = "generated";
  for (Reduction *r : {&ended, &given_up}) {
    SCOPED_TRACE(r->abandoned ? "given up" : "ended");
    Progress progress(Progress::Mode::off, 0);
    Outputs files;
    JobsOutcome jobs;
    set_phase(Phase::searching);
    ASSERT_EQ(search(o, *r, progress, files, jobs, &early), -1);
    CoverFlags cover;
    const RunFacts facts = judge(o, *r, *g, jobs, cover);
    EXPECT_TRUE(facts.check.valid) << facts.check.fault;
    EXPECT_EQ(facts.size, early_size);
    EXPECT_EQ(cover, early);
    EXPECT_EQ(facts.stop, StopReason::interrupted);
    EXPECT_LE(facts.lower_bound, facts.size);
  }
}

}  // namespace

namespace {

// While the answer is checked and written, a first stop lets it finish (a
// run whose time ran out, stopped then, lost its answer); a second one
// ends the program with nothing written. Forked from a fresh process, so
// that no stop of another test is in the flag.
TEST(StopWhileWriting, AFirstStopLetsTheAnswerFinishASecondEndsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        start_stop_handling(-1);
        set_phase(Phase::writing);
        raise(SIGINT);
        if (stop_cause() == StopCause::signal) fprintf(stderr, "went on\n");
        raise(SIGINT);
        exit(0);
      },
      testing::ExitedWithCode(128 + SIGINT),
      "went on\nvcsolve: stopped while writing the answer; nothing written");
}

}  // namespace
