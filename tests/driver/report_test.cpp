// The driver's report lines, written to report_stream: the verification of
// the recorded best cover and the listing of its complement.
#include "driver/report.h"

#include <gtest/gtest.h>

#include "cover/cover_state.h"
#include "support/test_graph.h"

namespace {

// Path 1-2-3-4 with the best cover recorded by hand.
void record(const std::vector<int> &members, int size) {
  for (int v = 1; v <= v_num; v++) best_v_in_c[v] = 0;
  for (int v : members) best_v_in_c[v] = 1;
  best_c_size = size;
}

TEST(Report, IndependentSetListsTheComplementInVertexOrder) {
  load_and_reset(4, {{1, 2}, {2, 3}, {3, 4}});
  LoadedGraph g;
  record({2, 4}, 2);
  EXPECT_EQ(report_of(print_solution),
            "c Best found independent set size = 2\n"
            "c The following output is the found independent set.\n"
            "1\t3\t\n");
  // A size that disagrees with the members is said first, then the listing
  // goes on; an empty set still ends its line.
  record({1, 2, 3, 4}, 3);
  EXPECT_EQ(report_of(print_solution),
            "The size of independent set + the size of vertex cover is not "
            "equal to |V(G)|!\n"
            "c Best found independent set size = 0\n"
            "c The following output is the found independent set.\n\n");
}

TEST(Report, CheckNamesTheFirstUncoveredEdge) {
  load_and_reset(4, {{1, 2}, {2, 3}, {3, 4}});
  LoadedGraph g;
  record({2}, 1);
  static int result;
  EXPECT_EQ(report_of([] { result = check_solution(); }),
            "uncovered edge 2\n");
  EXPECT_EQ(result, 0);
  record({2, 3}, 2);
  EXPECT_EQ(report_of([] { result = check_solution(); }), "");
  EXPECT_EQ(result, 1);
}

}  // namespace
