// The engine's run in process: a graph read as vcover reads it, with its
// incidence lists filled only once the search starts, makes the same
// search as one read whole.
#include "driver/run.h"

#include <gtest/gtest.h>

#include <random>

#include "cover/cover_state.h"
#include "cover/report_stream.h"
#include "driver/report.h"
#include "search/local_search.h"
#include "support/test_graph.h"

namespace {

struct Course {
  int initial, best;
  int64_t best_step, steps, weights;
  bool operator==(const Course &) const = default;
};

Course run_once(int n, const std::vector<Edge> &edges, bool later) {
  incidence_lists_later = later;
  int loaded = build_instance_from_edges(n, int64_t(edges.size()), edges.data());
  incidence_lists_later = false;
  EXPECT_EQ(loaded, 1);
  LoadedGraph g;
  EXPECT_EQ(incidences_pending(), later);
  reset_search_state();
  report_stream = nullptr;
  // A limit of 0 stops the search at its first cut-off poll, 99 exchanges
  // in, whatever the machine's speed.
  RunSettings settings;
  settings.target = 1;
  settings.seed = 3;
  settings.seconds = 0;
  start_run(settings);
  int initial = c_size;
  finish_run();
  EXPECT_FALSE(incidences_pending());
  EXPECT_EQ(check_solution(), 1);
  int64_t weights = 0;
  for (int e = 0; e < e_num; e++) weights += edge_weight[e];
  return {initial, best_c_size, best_step, step, weights};
}

TEST(Run, IncidencesFilledForTheSearchMakeTheSameMoves) {
  const int n = 70000;
  std::vector<Edge> edges = random_sparse_edges(n, 1100000, 5);
  Course whole = run_once(n, edges, false);
  Course later = run_once(n, edges, true);
  EXPECT_EQ(later, whole);
  EXPECT_GT(whole.steps, 0);
  EXPECT_LT(whole.best, whole.initial);
}

}  // namespace
