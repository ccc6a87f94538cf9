/*
 * Loads small graph texts, paths and edge arrays into the global store and checks the resulting
 * counts, edges and per-vertex lists, or the fault left by a refusal. The store and its last fault
 * are process-wide, so a test reads them straight after the load, and a second successful load
 * needs free_memory() first. A LoadedGraph is declared only once a load has returned 1. Two tables
 * drive most cases, one of texts that load and one of texts refused with an exact message. The
 * tests on memory run the load in a child process, where the peak and any limit belong to that
 * load alone.
 */
#include "graph/instance.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "support/test_graph.h"

namespace {

// The fault as vcover prints it.
std::string fault_text() {
  // A line of 0 means the fault concerns the file as a whole and gets no prefix. When no fault is
  // recorded the result is an empty string.
  const ReadFault &f = instance_fault();
  return f.line > 0 ? "line " + std::to_string(f.line) + ": " + f.reason
                    : f.reason;
}

// The store's lists are bare pointers whose length is in v_edge_count. The copy can be compared as
// a vector and outlives free_memory().
std::vector<int> list(const int *a, int n) { return {a, a + n}; }

// Edges are numbered from 0 in file order, and v_adj[v][i] is the neighbour across edge
// v_edges[v][i]. Vertex 3 lies on edge 1 (2-3) and edge 2 (1-3), so its neighbours are 2 then 1:
// ordered by edge number, not by vertex.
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

// The second edge repeats the first with its ends swapped. Vertex 1 therefore lists neighbour 2
// twice, through edges 0 and 1, and the degree of vertex 2 counts both copies plus edge 2-3,
// giving 3.
TEST(Instance, ParallelEdgesAreKeptAsTwoEdges) {
  ASSERT_EQ(load_text("p edge 3 3\ne 1 2\ne 2 1\ne 2 3\n"), 1);
  LoadedGraph g;
  EXPECT_EQ(e_num, 3);
  EXPECT_EQ(list(v_adj[1], v_edge_count[1]), (std::vector<int>{2, 2}));
  EXPECT_EQ(list(v_edges[1], v_edge_count[1]), (std::vector<int>{0, 1}));
  EXPECT_EQ(v_edge_count[2], 3);
}

using namespace std::string_literals;  // "..."s keeps NUL bytes

struct Accepted {
  const char *name;
  std::string text;
  int v, e;
  std::vector<Edge> edges;
};

class ReaderAccepts : public ::testing::TestWithParam<Accepted> {};

// The count of edges is asserted, not just expected, because the loop indexes c.edges up to e_num.
TEST_P(ReaderAccepts, Reads) {
  const Accepted &c = GetParam();
  ASSERT_EQ(load_text(c.text), 1) << fault_text();
  LoadedGraph g;
  EXPECT_EQ(v_num, c.v);
  ASSERT_EQ(e_num, c.e);
  for (int i = 0; i < e_num; i++) {
    EXPECT_EQ(edge[i].end1, c.edges[i].end1) << "edge " << i;
    EXPECT_EQ(edge[i].end2, c.edges[i].end2) << "edge " << i;
  }
}

// A line of 5002 characters before the problem line is still far below the 1048576-byte bound that
// endless_line runs into.
const std::string long_comment =
    "c " + std::string(5000, 'x') + "\np edge 2 1\ne 1 2\n";
// Here the length comes after the counts, so a long problem line must still yield 2 and 1.
const std::string long_problem =
    "p edge 2 1" + std::string(3000, ' ') + "\ne 1 2\n";

// In the edge section a tag is one byte and line ends are plain white space, so an edge may span
// lines or share one. In "11 3" the first 1 is the tag, leaving edge 1-3. The problem line is the
// first whose first byte is p, so "parameters edge 2 1" counts and " p edge 9 9" is skipped. The
// word after the p word is passed over and a missing count is 0: "p 5 3" gives 3 vertices and no
// edges. Reading stops once the announced edges are in.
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
        Accepted{"long_comment", long_comment,
                 2, 1, {{1, 2}}},
        Accepted{"long_problem", long_problem, 2, 1, {{1, 2}}},
        Accepted{"extra_ignored", "p edge 2 1\ne 1 2\nthis is not read\n",
                 2, 1, {{1, 2}}},
        Accepted{"no_final_newline", "p edge 2 1\ne 1 2", 2, 1, {{1, 2}}},
        Accepted{"crlf_and_rare_spaces", "p edge 3 2\r\ne\v1\f2\r\ne 2\t3\r\n",
                 3, 2, {{1, 2}, {2, 3}}},
        Accepted{"digit_as_tag", "p edge 3 1\n11 3\n", 3, 1, {{1, 3}}},
        Accepted{"leading_zeros", "p edge 3 1\ne 0001 +03\n", 3, 1, {{1, 3}}},
        Accepted{"ten_digits_with_leading_zeros",
                 "p edge 3 1\ne 0000000001 3\n",
                 3, 1, {{1, 3}}},
        Accepted{"nul_in_a_comment_line", "c a\0b\np edge 2 1\ne 1 2\n"s, 2, 1,
                 {{1, 2}}},
        Accepted{"p_tag_with_numbers_is_an_edge", "p edge 3 1\np 1 2\n", 3, 1,
                 {{1, 2}}},
        Accepted{"tag_is_last_byte_of_word", "p edge 3 1\nx\n2 3\n", 3, 1,
                 {{2, 3}}},
        Accepted{"problem_line_cut_at_nul",
                 "p edge 3\0 9\n"s, 3, 0, {}},
        Accepted{"problem_line_at_end_of_file", "c x\np edge 7 0", 7, 0, {}},
        Accepted{"p_must_start_the_line", " p edge 9 9\np edge 2 1\ne 1 2\n", 2, 1,
                 {{1, 2}}}),
    [](const auto &info) { return std::string(info.param.name); });

struct Rejected {
  const char *name;
  // The message is compared with fault_text(), so it includes the "line N: " prefix where the
  // fault has a line.
  std::string text, message;
};

class ReaderRejects : public ::testing::TestWithParam<Rejected> {};

TEST_P(ReaderRejects, NamesTheFaultAndItsLine) {
  const Rejected &c = GetParam();
  EXPECT_EQ(load_text(c.text), 0);
  EXPECT_EQ(fault_text(), c.message);
  // A refusal must leave nothing allocated, even when edges were already read, so no LoadedGraph
  // is needed here.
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
                 "line 3: edge from vertex 3 to itself"},
        Rejected{"short_after_split_edge", "p edge 3 2\ne 1\n\n2\n\n\n",
                 "line 4: the edge section ends after 1 of the 2 edges the "
                 "problem line announces"},
        Rejected{"short_at_tag", "p edge 3 2\ne 1 2\n\ne\n",
                 "line 4: the edge section ends after 1 of the 2 edges the "
                 "problem line announces"},
        Rejected{"tag_glued_to_word", "p edge 3 1\nex1 2\n",
                 "line 2: edge tag \"ex1\" is more than one character"},
        Rejected{"long_tag_cut", "p edge 3 1\nabcdefghijklmnopqrstuvwxyz 1 2\n",
                 "line 2: edge tag \"abcdefghijklmnopqrst\" is more than one "
                 "character"},
        Rejected{"long_word_cut", "p edge 3 1\ne 1 -abcdefghijklmnopqrstuvwxyz\n",
                 "line 2: vertex \"-abcdefghijklmnopqrs\" is not a decimal "
                 "integer"},
        Rejected{"digits_then_letters", "p edge 3 2\ne 1 2xy 2 3\n",
                 "line 2: edge tag \"xy\" is more than one character"},
        Rejected{"sign_after_tag", "p edge 3 1\ne-1 2\n",
                 "line 2: vertex -1 is outside 1..3"},
        Rejected{"int_min", "p edge 3 1\ne -2147483648 2\n",
                 "line 2: vertex -2147483648 is outside 1..3"},
        Rejected{"just_past_int_max", "p edge 3 1\ne 2147483648 2\n",
                 "line 2: number 2147483648 does not fit in 32 bits"},
        Rejected{"just_past_int_min", "p edge 3 1\ne -2147483649 2\n",
                 "line 2: number -2147483649 does not fit in 32 bits"},
        Rejected{"long_number_cut", "p edge 3 1\ne 1 123456789012345678901234567890\n",
                 "line 2: number 123456789012345678901234 does not fit in 32 "
                 "bits"},
        Rejected{"nul_as_tag_then_word", "p edge 3 1\n\0x 1 2\n"s,
                 "line 2: edge tag \"\\x00x\" is more than one character"},
        Rejected{"high_byte_in_number", "p edge 3 1\ne 1 \xff\n",
                 "line 2: vertex \"\\xff\" is not a decimal integer"},
        // Ten digits that a 32-bit scanner would wrap to 1 and 3.
        Rejected{"ten_digits_wrapping_to_a_vertex",
                 "p edge 3 1\ne 4294967297 2\n",
                 "line 2: number 4294967297 does not fit in 32 bits"},
        Rejected{"ten_digits_wrapping_in_second_end",
                 "p edge 3 1\ne 1 4294967299\n",
                 "line 2: number 4294967299 does not fit in 32 bits"},
        // A file of its size holds no more edges than these: where the
        // reader runs out of room the fault is still the file's own.
        Rejected{"no_room_then_a_bad_vertex", "p edge 3 2\ne \x1a",
                 "line 2: vertex \"\\x1a\" is not a decimal integer"},
        Rejected{"no_room_then_the_end", "p edge 3 9\ne1+2e1+3 ",
                 "line 2: the edge section ends after 2 of the 9 edges the "
                 "problem line announces"},
        Rejected{"second_problem_line", "p edge 3 2\ne 1 2\np edge 3 2\n",
                 "line 3: a second problem line (the first is line 1)"},
        Rejected{"byte_order_mark", "\xef\xbb\xbfp edge 2 1\ne 1 2\n",
                 "line 1: the file starts with a UTF-8 byte-order mark, so its "
                 "problem line does not start with p; save it without the "
                 "mark"},
        Rejected{"lone_cr_line_ends", "c x\np edge 3 2\re 1 2\re 2 3\r",
                 "line 2: the lines end in a lone carriage return (CR); the "
                 "reader takes LF or CR LF line ends"},
        Rejected{"endless_line", std::string(3 << 20, 'x'),
                 "line 1: is longer than 1048576 bytes, too long for a line "
                 "before the edge section"},
        Rejected{"nul_bytes_without_line_end", std::string(3 << 20, '\0'),
                 "line 1: holds NUL bytes and no line end in its first "
                 "1048576 bytes: not a text graph file"}),
    [](const auto &info) { return std::string(info.param.name); });

// Both counts fit in 32 bits, so they pass the check that count_too_large fails, and the refusal
// must come from the comparison with memory.
TEST(Instance, RefusesMoreThanMemoryHolds) {
  EXPECT_EQ(load_text("p edge 2000000000 2000000000\n"), 0);
  EXPECT_EQ(instance_fault().line, 1);
  // rfind with position 0 tests for a prefix. The figures in the message depend on the machine, so
  // only the fixed words around them are compared.
  EXPECT_EQ(instance_fault().reason.rfind("the graph needs ", 0), 0u)
      << fault_text();
  EXPECT_NE(instance_fault().reason.find(" MB, more than the "),
            std::string::npos);
  EXPECT_EQ(edge, nullptr);
}

TEST(Instance, PathsThatAreNoGraphFile) {
  EXPECT_EQ(build_instance("/tmp"), 0);
  EXPECT_EQ(fault_text(), "the path is a directory, not a graph file");
  // A path that cannot be opened returns 0 with no fault recorded. Coming right after the
  // directory case, this also shows that the earlier fault is cleared.
  EXPECT_EQ(build_instance("/nonexistent/graph"), 0);
  EXPECT_EQ(fault_text(), "");
  // Endless NUL bytes: the line bound ends the search for a problem line.
  EXPECT_EQ(build_instance("/dev/zero"), 0);
  EXPECT_EQ(fault_text(),
            "line 1: holds NUL bytes and no line end in its first 1048576 "
            "bytes: not a text graph file");
}

// Runs `body` in a child process and returns the child's peak resident
// memory in MB, or -1 when body returned false.
template <typename Body> long peak_mb_in_child(Body body) {
  // Buffered output is flushed before the fork so that the child holds no copy of it to print a
  // second time.
  fflush(nullptr);
  pid_t pid = fork();
  // The exit status is all that returns from the child: the store and fault it changes are its own
  // copies, so body has to do its checks itself. _exit skips the exit handlers inherited from the
  // test program.
  if (pid == 0) _exit(body() ? 0 : 1);
  int status = 0;
  struct rusage usage;
  // A child killed by a signal, for instance for using too much memory, also counts as a failure.
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  // Linux gives ru_maxrss in kilobytes.
  return usage.ru_maxrss / 1024;
}

// A 25-byte file announcing 10^8 edges: what is resident follows what the
// file holds, and the fault is the short section, not memory.
TEST(Instance, MemoryFollowsTheFileNotItsHeader) {
  // At two 4-byte ends per edge, 10^8 edges would fill 800 MB for the edge array alone, well over
  // the 300 MB allowed below.
  std::string path = write_temp_file("p edge 2 100000000\ne 1 2\n");
  long peak = peak_mb_in_child([&] {
    return build_instance(path.c_str()) == 0 &&
           fault_text() ==
               "line 2: the edge section ends after 1 of the 100000000 edges "
               "the problem line announces";
  });
  // Removed before the checks, since a failing ASSERT returns from the test at once.
  std::remove(path.c_str());
  // This comes first because the -1 of a failed child would pass the upper bound below.
  ASSERT_GE(peak, 0) << "the load did not fail with the short section";
  EXPECT_LT(peak, 300) << "MB resident";
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature. That call sits in
// its own nested #if because a preprocessor without __has_feature could not parse it in a combined
// condition.
#define VCOVER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VCOVER_ASAN 1
#endif
#endif

#ifndef VCOVER_ASAN
// Under an address-space limit a stream (whose length is unknown) that
// announces more than fits is refused before anything is sized from it,
// naming the limit. (The sanitizers' shadow memory leaves no room for
// such a limit.)
TEST(Instance, RefusesWhatTheAddressSpaceLimitCannotHold) {
  // Each edge needs 8 bytes for its ends and 16 for its entries in both vertices' v_adj and
  // v_edges lists, so 60 million edges take about 1.44 GB against a limit of 1 GB. The text holds
  // no edges, so a reader that went on would report a short section instead.
  std::string text = "p edge 1000 60000000\n";
  long peak = peak_mb_in_child([&] {
    struct rlimit limit = {rlim_t(1) << 30, rlim_t(1) << 30};
    // The limit is set in the child, so the tests that follow keep their address space. If it
    // cannot be set, the child reports failure.
    if (setrlimit(RLIMIT_AS, &limit) != 0) return false;
    FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    bool refused = build_instance_from_file(f) == 0;
    fclose(f);
    return refused && instance_fault().line == 1 &&
           instance_fault().reason.find(
               "of address space this process has left (ulimit -v)") !=
               std::string::npos;
  });
  // Only success matters here: the child's checks passed if the result is not -1.
  EXPECT_GE(peak, 0);
}
#endif

TEST(Instance, BuildFromEdgesMatchesReader) {
  std::vector<Edge> edges = random_edges(20, 0.3, 7, 3);
  ASSERT_EQ(load_text(dimacs_text(20, edges)), 1);
  // The lists are copied out because the reader's arrays are released before the second build.
  std::vector<std::vector<int>> adj, inc;
  for (int v = 1; v <= v_num; v++) {
    adj.push_back(list(v_adj[v], v_edge_count[v]));
    inc.push_back(list(v_edges[v], v_edge_count[v]));
  }
  // The store holds one graph at a time, so the first must go before the same edges are built from
  // memory.
  free_memory();
  ASSERT_EQ(build_instance_from_edges(20, edges.size(), edges.data()), 1);
  LoadedGraph g;
  for (int v = 1; v <= v_num; v++) {
    // Vertices count from 1 and the saved vectors from 0, hence v - 1. Order is compared as well
    // as content, so both ways of building must number and list the edges alike.
    EXPECT_EQ(list(v_adj[v], v_edge_count[v]), adj[v - 1]);
    EXPECT_EQ(list(v_edges[v], v_edge_count[v]), inc[v - 1]);
  }
}

}  // namespace
