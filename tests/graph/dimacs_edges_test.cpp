// The edge-list entry for front ends: the solver's token rules with a
// stricter head and a short section accepted, and none of the solver's
// arrays allocated.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "graph/dimacs.h"
#include "graph/store.h"

namespace {

using namespace std::string_literals;  // "..."s keeps NUL bytes

// The stream reads the string's own bytes, and its end comes from size() and not from a
// terminator, so a text with a NUL inside reaches the reader whole. The mode is "r", so nothing
// writes through the const_cast.
bool read_text(const std::string &text, DimacsGraph &g, ReadFault &fault) {
  FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  bool read = read_dimacs_edges(f, g, fault);
  fclose(f);
  return read;
}

struct Good {
  const char *name;
  std::string text;
  int n;
  std::vector<Edge> edges;
  // The count from the problem line, kept apart from the edges found: short_section announces 3
  // and holds 1.
  int64_t announced;
};

class DimacsEdgesAccept : public ::testing::TestWithParam<Good> {};

TEST_P(DimacsEdgesAccept, Reads) {
  const Good &c = GetParam();
  DimacsGraph g;
  ReadFault fault;
  ASSERT_TRUE(read_text(c.text, g, fault)) << fault.reason;
  EXPECT_EQ(g.n, c.n);
  EXPECT_EQ(g.announced_edges, c.announced);
  // This has to stop the test on a mismatch, because the loop below indexes c.edges by the length
  // of g.edges.
  ASSERT_EQ(g.edges.size(), c.edges.size());
  for (size_t i = 0; i < g.edges.size(); i++) {
    EXPECT_EQ(g.edges[i].end1, c.edges[i].end1) << "edge " << i;
    EXPECT_EQ(g.edges[i].end2, c.edges[i].end2) << "edge " << i;
  }
  // These are the store's globals, so the check also relies on no earlier test in the process
  // leaving a graph loaded.
  EXPECT_EQ(edge, nullptr);
  EXPECT_EQ(dscore, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DimacsEdgesAccept,
    ::testing::Values(
        Good{"plain", "c x\np edge 3 2\ne 1 2\ne 2 3\n", 3, {{1, 2}, {2, 3}},
             2},
        Good{"short_section", "p edge 3 3\ne 1 2\n", 3, {{1, 2}}, 3},
        Good{"crlf", "p edge 3 1\r\ne 3 1\r\n", 3, {{3, 1}}, 1},
        Good{"no_edges", "p edge 4 0\n", 4, {}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

struct Bad {
  const char *name;
  std::string text;
  // 0 when the fault belongs to no single line, as with a missing problem line.
  int64_t line;
  std::string reason;
};

class DimacsEdgesRefuse : public ::testing::TestWithParam<Bad> {};

TEST_P(DimacsEdgesRefuse, NamesTheFaultAndItsLine) {
  const Bad &c = GetParam();
  DimacsGraph g;
  ReadFault fault;
  EXPECT_FALSE(read_text(c.text, g, fault));
  EXPECT_EQ(fault.line, c.line);
  EXPECT_EQ(fault.reason, c.reason);
  EXPECT_TRUE(g.edges.empty());
}

// Some of these texts load through the store's reader: "p edge 3\0 9" is refused here for its NUL,
// while instance_test.cpp expects 3 vertices and no edges from it.
INSTANTIATE_TEST_SUITE_P(
    Texts, DimacsEdgesRefuse,
    ::testing::Values(
        Bad{"words_for_counts", "p edge three two\ne 1 2\n", 1,
            "the problem line \"p edge three two\" does not give two counts "
            "(\"p edge N M\")"},
        Bad{"one_count", "c\np edge 5\n", 2,
            "the problem line \"p edge 5\" does not give two counts (\"p edge "
            "N M\")"},
        Bad{"nul_in_problem_line", "p edge 3\0 9\n"s, 1,
            "holds a NUL byte: not a text graph file"},
        Bad{"nul_in_comment", "c\nc a\0b\np edge 2 1\ne 1 2\n"s, 2,
            "holds a NUL byte: not a text graph file"},
        Bad{"lone_cr_line_ends", "p edge 3 2\re 1 2\re 2 3\r", 1,
            "the lines end in a lone carriage return (CR); the reader takes "
            "LF or CR LF line ends"},
        Bad{"no_problem_line", "c only\n", 0,
            "the file has no problem line (\"p edge N M\")"},
        Bad{"self_loop", "p edge 2 1\ne 2 2\n", 2,
            "edge from vertex 2 to itself"},
        Bad{"vertex_outside", "p edge 3 2\ne 1 2\ne 2 9\n", 3,
            "vertex 9 is outside 1..3"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DimacsEdges, RefusesFilesThatAreNoText) {
  DimacsGraph g;
  ReadFault fault;
  FILE *f = fopen("/dev/urandom", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(read_dimacs_edges(f, g, fault));
  fclose(f);
  // Random bytes fail differently on each run, so only the presence of a line and a reason can be
  // checked.
  EXPECT_GE(fault.line, 1);
  EXPECT_FALSE(fault.reason.empty());
  // On Linux, fopen opens a directory for reading without complaint, so the reader itself has to
  // notice. The fault object still holds the previous refusal, which must be replaced.
  f = fopen("/tmp", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(read_dimacs_edges(f, g, fault));
  fclose(f);
  EXPECT_EQ(fault.reason, "the path is a directory, not a graph file");
}

}  // namespace
