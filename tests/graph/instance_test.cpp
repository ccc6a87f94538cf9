#include "graph/instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "support/test_graph.h"

namespace {

std::vector<int> list(const int *a, int n) { return {a, a + n}; }

TEST(Instance, ListsFollowEdgeOrder) {
  ASSERT_EQ(load_text("p edge 3 3\ne 1 2\ne 2 3\ne 1 3\n"), 1);
  LoadedGraph g;
  EXPECT_EQ(list(v_adj[1], v_edge_count[1]), (std::vector<int>{2, 3}));
  EXPECT_EQ(list(v_edges[1], v_edge_count[1]), (std::vector<int>{0, 2}));
  EXPECT_EQ(list(v_adj[2], v_edge_count[2]), (std::vector<int>{1, 3}));
  EXPECT_EQ(list(v_edges[2], v_edge_count[2]), (std::vector<int>{0, 1}));
  EXPECT_EQ(list(v_adj[3], v_edge_count[3]), (std::vector<int>{2, 1}));
  EXPECT_EQ(list(v_edges[3], v_edge_count[3]), (std::vector<int>{1, 2}));
}

TEST(Instance, ParallelEdgesAreKeptAsTwoEdges) {
  ASSERT_EQ(load_text("p edge 3 3\ne 1 2\ne 2 1\ne 2 3\n"), 1);
  LoadedGraph g;
  EXPECT_EQ(e_num, 3);
  EXPECT_EQ(list(v_adj[1], v_edge_count[1]), (std::vector<int>{2, 2}));
  EXPECT_EQ(list(v_edges[1], v_edge_count[1]), (std::vector<int>{0, 1}));
  EXPECT_EQ(v_edge_count[2], 3);
}

struct Accepted {
  const char *name, *text;
  int v, e;
  std::vector<Edge> edges;
};

class ReaderAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(ReaderAccepts, Reads) {
  const Accepted &c = GetParam();
  ASSERT_EQ(load_text(c.text), 1) << instance_error();
  LoadedGraph g;
  EXPECT_EQ(v_num, c.v);
  ASSERT_EQ(e_num, c.e);
  for (int i = 0; i < e_num; i++) {
    EXPECT_EQ(edge[i].end1, c.edges[i].end1) << "edge " << i;
    EXPECT_EQ(edge[i].end2, c.edges[i].end2) << "edge " << i;
  }
}

const std::string long_comment =
    "c " + std::string(5000, 'x') + "\np edge 2 1\ne 1 2\n";
const std::string long_problem =
    "p edge 2 1" + std::string(3000, ' ') + "\ne 1 2\n";

INSTANTIATE_TEST_SUITE_P(
    Tokens, ReaderAccepts,
    ::testing::Values(
        Accepted{"comments", "c hi\nx any line\np edge 2 1\ne 1 2\n", 2, 1,
                 {{1, 2}}},
        Accepted{"no_edges", "p edge 4 0\n", 4, 0, {}},
        Accepted{"tag_glued", "p edge 3 2\ne1 2\nf2 3\n", 3, 2,
                 {{1, 2}, {2, 3}}},
        Accepted{"signs", "p edge 3 1\ne +1 +3\n", 3, 1, {{1, 3}}},
        Accepted{"several_per_line", "p edge 3 2\ne 1 2 e 2 3\n", 3, 2,
                 {{1, 2}, {2, 3}}},
        Accepted{"split_over_lines", "p edge 3 1\ne\n1\n\t3\n", 3, 1,
                 {{1, 3}}},
        Accepted{"parameters_word", "parameters edge 2 1\ne 1 2\n", 2, 1,
                 {{1, 2}}},
        Accepted{"missing_counts", "p edge\n", 0, 0, {}},
        Accepted{"no_format_word", "p 5 3\n", 3, 0, {}},
        Accepted{"long_comment", long_comment.c_str(),
                 2, 1, {{1, 2}}},
        Accepted{"long_problem", long_problem.c_str(), 2, 1, {{1, 2}}},
        Accepted{"extra_ignored", "p edge 2 1\ne 1 2\nthis is not read\n",
                 2, 1, {{1, 2}}},
        Accepted{"no_final_newline", "p edge 2 1\ne 1 2", 2, 1, {{1, 2}}}),
    [](const auto &info) { return std::string(info.param.name); });

struct Rejected {
  const char *name, *text, *message;
};

class ReaderRejects : public ::testing::TestWithParam<Rejected> {};

TEST_P(ReaderRejects, NamesTheFaultAndItsLine) {
  const Rejected &c = GetParam();
  EXPECT_EQ(load_text(c.text), 0);
  EXPECT_EQ(instance_error(), c.message);
  EXPECT_EQ(edge, nullptr);
  EXPECT_EQ(dscore, nullptr);
  EXPECT_EQ(v_adj, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReaderRejects,
    ::testing::Values(
        Rejected{"empty", "", "the file has no problem line (\"p edge N M\")"},
        Rejected{"no_problem_line", "c only\nc comments\n",
                 "the file has no problem line (\"p edge N M\")"},
        Rejected{"negative_vertices", "c\np edge -3 1\n",
                 "line 2: negative count on the problem line"},
        Rejected{"negative_edges", "p edge 3 -1\n",
                 "line 1: negative count on the problem line"},
        Rejected{"count_too_large", "p edge 4294967296 1\n",
                 "line 1: a count on the problem line does not fit in 32 "
                 "bits"},
        Rejected{"short_section", "p edge 3 3\ne 1 2\ne 2 3\n",
                 "line 3: the edge section ends after 2 of the 3 edges the "
                 "problem line announces"},
        Rejected{"short_mid_edge", "p edge 3 2\ne 1 2\ne 2\n",
                 "line 3: the edge section ends after 1 of the 2 edges the "
                 "problem line announces"},
        Rejected{"long_tag", "p edge 3 1\nedge 1 2\n",
                 "line 2: edge tag \"edge\" is more than one character"},
        Rejected{"comment_in_edges", "p edge 3 2\ne 1 2\nc note\ne 2 3\n",
                 "line 3: vertex \"note\" is not a decimal integer"},
        Rejected{"not_a_number", "p edge 3 1\ne 1 x\n",
                 "line 2: vertex \"x\" is not a decimal integer"},
        Rejected{"sign_only", "p edge 3 1\ne 1 -\n",
                 "line 2: vertex \"-\" is not a decimal integer"},
        Rejected{"vertex_zero", "p edge 10 1\n\ne 0 2\n",
                 "line 3: vertex 0 is outside 1..10"},
        Rejected{"vertex_above", "p edge 3 1\ne 1 4\n",
                 "line 2: vertex 4 is outside 1..3"},
        Rejected{"vertex_negative", "p edge 3 1\ne -1 2\n",
                 "line 2: vertex -1 is outside 1..3"},
        Rejected{"vertex_too_large", "p edge 3 1\ne 1 99999999999\n",
                 "line 2: number 99999999999 does not fit in 32 bits"},
        Rejected{"self_loop", "p edge 3 2\ne 1 2\ne 3 3\n",
                 "line 3: edge from vertex 3 to itself"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Instance, RefusesMoreThanMemoryHolds) {
  EXPECT_EQ(load_text("p edge 2000000000 2000000000\n"), 0);
  EXPECT_NE(instance_error().find("MB of memory this machine has"),
            std::string::npos)
      << instance_error();
  EXPECT_EQ(edge, nullptr);
}

TEST(Instance, DirectoryIsNotAFile) {
  EXPECT_EQ(build_instance("/tmp"), 0);
  EXPECT_EQ(instance_error(), "the path is not a readable file");
}

TEST(Instance, MissingFileGivesNoReason) {
  EXPECT_EQ(build_instance("/nonexistent/graph"), 0);
  EXPECT_EQ(instance_error(), "");
}

TEST(Instance, BuildFromEdgesMatchesReader) {
  std::vector<Edge> edges = random_edges(20, 0.3, 7, 3);
  ASSERT_EQ(load_text(dimacs_text(20, edges)), 1);
  std::vector<std::vector<int>> adj, inc;
  for (int v = 1; v <= v_num; v++) {
    adj.push_back(list(v_adj[v], v_edge_count[v]));
    inc.push_back(list(v_edges[v], v_edge_count[v]));
  }
  free_memory();
  ASSERT_EQ(build_instance_from_edges(20, edges.size(), edges.data()), 1);
  LoadedGraph g;
  for (int v = 1; v <= v_num; v++) {
    EXPECT_EQ(list(v_adj[v], v_edge_count[v]), adj[v - 1]);
    EXPECT_EQ(list(v_edges[v], v_edge_count[v]), inc[v - 1]);
  }
}

}  // namespace
