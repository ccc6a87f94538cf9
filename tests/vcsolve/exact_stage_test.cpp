// The clique local search's cover as the exact stage's answer: taken only
// where it is smaller than the tree's or the tree ran out of memory, and
// then the per-component figures of the report add up to it.
#include <gtest/gtest.h>

#include <random>

#include "vcsolve/clock.h"
#include "vcsolve/exact_stage.h"

namespace {

// Vertex 1-2 an edge (its matching bound meets its cover), 3..42 a dense
// graph with 3..14 independent (cover 28, far above its matching bound),
// 43 a vertex without an edge.
EdgeGraph two_components() {
  EdgeGraph g;
  g.n = 43;
  g.edges.push_back({1, 2});
  std::mt19937 rng(5);
  for (int u = 3; u <= 42; u++)
    for (int v = u + 1; v <= 42; v++)
      if (!(v <= 14) && rng() % 2) g.edges.push_back({u, v});
  return g;
}

std::vector<char> optimum(const EdgeGraph &g, bool with_isolated) {
  std::vector<char> c(size_t(g.n) + 1, 0);
  c[1] = 1;
  for (int v = 15; v <= 42; v++) c[size_t(v)] = 1;
  c[43] = with_isolated;
  return c;
}

// The tree stopped before its first component: each keeps the incumbent,
// every vertex, and its matching bound.
ExactOutcome stopped_tree(const EdgeGraph &g) {
  std::vector<char> all(size_t(g.n) + 1, 1);
  all[0] = 0;
  ExactOutcome e = run_exact_stage(g, all, 0, Progress(Progress::Mode::off, 0),
                                   0);
  EXPECT_TRUE(e.ran);
  EXPECT_EQ(e.result.components.size(), 2u);
  return e;
}

TEST(ExactStageLocalAnswer, ComponentFiguresAddUpToTheAnswer) {
  const EdgeGraph g = two_components();
  ExactOutcome e = stopped_tree(g);
  ASSERT_GT(e.result.size, 29);
  ASSERT_TRUE(answer_with_local(e, g, optimum(g, true)));
  EXPECT_TRUE(e.local.answered);
  // The isolated vertex left the cover.
  EXPECT_EQ(e.result.size, 29);
  EXPECT_EQ(e.result.cover, optimum(g, false));
  const int64_t forced = 7;
  const Report j = exact_report(e, forced);
  EXPECT_EQ(j["size"], 29 + forced);
  int64_t sum = 0;
  for (const Report &c : j["components"]) sum += c["size"].get<int64_t>();
  EXPECT_EQ(sum + forced, j["size"].get<int64_t>()) << j.dump();
  // Smallest first: the edge, proven by its bound; the dense one not.
  ASSERT_EQ(j["components"].size(), 2u);
  EXPECT_EQ(j["components"][0]["size"], 1);
  EXPECT_TRUE(j["components"][0]["optimal"].get<bool>());
  EXPECT_EQ(j["components"][1]["size"], 28);
  EXPECT_LT(j["components"][1]["lower_bound"].get<int>(), 28);
  EXPECT_FALSE(j["components"][1]["optimal"].get<bool>());
  EXPECT_FALSE(j["optimal"].get<bool>());
}

TEST(ExactStageLocalAnswer, TakenOnlyWhereSmallerOrTheTreeHadNoMemory) {
  const EdgeGraph g = two_components();
  ExactOutcome e = stopped_tree(g);
  const ExactOutcome before = e;
  // No smaller than the tree's (every vertex but the isolated one), or
  // not a cover of this kernel's size: nothing changes.
  std::vector<char> same(size_t(g.n) + 1, 1);
  same[0] = 0;
  EXPECT_FALSE(answer_with_local(e, g, same));
  EXPECT_FALSE(answer_with_local(e, g, std::vector<char>(5, 0)));
  EXPECT_FALSE(e.local.answered);
  EXPECT_EQ(e.result.size, before.result.size);
  EXPECT_EQ(e.result.cover, before.result.cover);

  // The tree ran out of memory: no result of its own, the cover stands,
  // never called optimal.
  ExactOutcome none;
  ASSERT_FALSE(none.ran);
  ASSERT_TRUE(answer_with_local(none, g, optimum(g, false)));
  EXPECT_TRUE(none.local.answered);
  EXPECT_EQ(none.result.size, 29);
  EXPECT_EQ(none.result.cover, optimum(g, false));
  EXPECT_FALSE(none.result.optimal);
}

// Out of memory in the tree, the note says whose cover stands, and it is
// the one reported.
TEST(ExactStageLocalAnswer, OutOfMemoryNoteNamesTheCoverThatStands) {
  const EdgeGraph g = two_components();
  std::vector<char> all(size_t(g.n) + 1, 1);
  all[0] = 0;
  struct Case {
    int search_size;
    bool local_stands;
  } cases[] = {{42, true}, {29, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.search_size);
    ExactOutcome e;
    e.note = "the exact search ran out of memory; the search's cover stands";
    e.local.ran = true;
    ASSERT_TRUE(answer_with_local(e, g, optimum(g, false)));
    JobsOutcome jobs;
    jobs.jobs.resize(1);
    jobs.best = 0;
    SearchResult &best = jobs.jobs[0].result;
    best.size = c.search_size;
    best.in_cover = c.local_stands ? all : optimum(g, false);
    const std::vector<char> searchs = best.in_cover;
    Options o;
    testing::internal::CaptureStderr();
    JobsOutcome out = merge_exact(jobs, e, o, 0, {}, PhaseClock::now());
    const std::string err = testing::internal::GetCapturedStderr();
    const SearchResult &r = answer_of(out);
    EXPECT_TRUE(out.exact.is_null());
    EXPECT_EQ(out.answered, c.local_stands);
    // The search keeps its own cover either way.
    EXPECT_EQ(out.jobs[0].result.in_cover, searchs);
    if (c.local_stands) {
      EXPECT_EQ(err, "vcsolve: the exact search ran out of memory; the clique "
                     "local search's cover stands\n");
      EXPECT_EQ(r.size, 29);
      EXPECT_EQ(r.in_cover, optimum(g, false));
    } else {
      EXPECT_EQ(err, "vcsolve: " + e.note + "\n");
      EXPECT_EQ(r.size, c.search_size);
      EXPECT_EQ(r.in_cover, searchs);
    }
  }
}

// The stage's cover answers with figures of its own, never those of the
// search whose cover it replaces: the run's seed, the tree's nodes for its
// step, and the CPU seconds from the phase's start to when the stage held
// it, the time spent before the tree included; every search keeps its own
// result, and the trace row is the answer's.
TEST(ExactStageAnswer, HasItsOwnFiguresAndLeavesTheSearchesAlone) {
  const EdgeGraph g = two_components();
  std::vector<char> all(size_t(g.n) + 1, 1);
  all[0] = 0;
  const PhaseClock clock = PhaseClock::now();
  // CPU time before the tree, as a short search's.
  while (process_cpu_seconds() - clock.cpu < 0.005) {
  }
  const double tree_start = process_cpu_seconds() - clock.cpu;
  const ExactOutcome e =
      run_exact_stage(g, all, 60, Progress(Progress::Mode::off, 0), 0);
  ASSERT_TRUE(e.ran && e.result.optimal);
  ASSERT_EQ(e.result.size, 29);

  // The searches' best no smaller than the stage's, then smaller.
  for (int searches_best : {31, 29}) {
    SCOPED_TRACE(searches_best);
    JobsOutcome jobs;
    jobs.jobs.resize(2);
    for (int k = 0; k < 2; k++) {
      JobReport &job = jobs.jobs[size_t(k)];
      job.seed = job.result.seed = 5 + k;
      job.has_result = true;
      job.result.size = searches_best + 1 - k;
      job.result.step = 1000 + k;
      job.result.cpu_time = job.result.wall_time = 1e-4;
      job.result.initial_size = 40;
      job.result.in_cover = all;
    }
    jobs.best = 1;
    Options o;
    o.seed = 3;
    struct Row {
      double cpu;
      int64_t step;
      int size, seed;
    };
    std::vector<Row> rows;
    JobsOutcome out = merge_exact(
        jobs, e, o, 0,
        [&](double cpu, int64_t step, int size, int seed) {
          rows.push_back({cpu, step, size, seed});
        },
        clock);
    for (int k = 0; k < 2; k++) {
      const SearchResult &r = out.jobs[size_t(k)].result;
      EXPECT_STREQ(r.method, "search");
      EXPECT_EQ(r.seed, 5 + k);
      EXPECT_EQ(r.size, searches_best + 1 - k);
      EXPECT_EQ(r.step, 1000 + k);
      EXPECT_EQ(r.cpu_time, 1e-4);
      EXPECT_EQ(r.in_cover, all);
    }
    EXPECT_FALSE(out.exact.is_null());
    if (searches_best == 29) {
      EXPECT_FALSE(out.answered);
      EXPECT_EQ(answer_of(out).seed, 6);
      EXPECT_TRUE(rows.empty());
      continue;
    }
    ASSERT_TRUE(out.answered);
    const SearchResult &a = answer_of(out);
    EXPECT_STREQ(a.method, "exact");
    EXPECT_EQ(a.seed, 3);
    EXPECT_EQ(a.size, 29);
    EXPECT_EQ(a.in_cover, e.result.cover);
    EXPECT_EQ(a.initial_size, 40);
    EXPECT_GE(a.cpu_time, tree_start);
    EXPECT_LE(a.cpu_time, a.total_cpu);
    EXPECT_LE(a.step, e.result.nodes);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cpu, a.cpu_time);
    EXPECT_EQ(rows[0].step, a.step);
    EXPECT_EQ(rows[0].size, 29);
    EXPECT_EQ(rows[0].seed, 3);
  }
}

}  // namespace
