#include "graph/instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <tuple>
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

using namespace std::string_literals;  // "..."s keeps NUL bytes

struct Accepted {
  const char *name;
  std::string text;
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
  std::string text, message;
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
                 "line 2: edge tag \"\0x\" is more than one character"s},
        Rejected{"high_byte_in_number", "p edge 3 1\ne 1 \xff\n",
                 "line 2: vertex \"\xff\" is not a decimal integer"}),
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

namespace {

// A text of several megabytes in every layout the token rules allow, so
// that tokens, white-space runs and line counts straddle any block size a
// reader may use: runs of white space and zero-padded numbers longer than
// a megabyte, glued tags, edges split over lines and lines of many edges.
std::string scrambled_text(int n, const std::vector<Edge> &edges,
                           uint32_t seed, int64_t &lines) {
  std::mt19937 rng(seed);
  const char spaces[] = " \t\n\r\v\f";
  size_t index = 0;
  auto long_here = [&](size_t at) {
    return index == at || index == at + 1 || index == 3 * at;
  };
  auto gap = [&](std::string &out, bool may_be_empty) {
    int length = long_here(100) ? 1500000 : rng() % 2 ? 1 : int(rng() % 9) + 1;
    if (may_be_empty && length < 100 && rng() % 4 == 0) return;
    for (int i = 0; i < length; i++) out += spaces[rng() % 6];
  };
  auto number = [&](std::string &out, int value) {
    if (long_here(2000)) out += std::string(1200000, '0');
    else if (rng() % 20 == 0) out += rng() % 2 ? "+" : "0";
    out += std::to_string(value);
  };
  std::string text = "c scrambled\np edge " + std::to_string(n) + " " +
                     std::to_string(edges.size()) + "\n";
  for (const Edge &e : edges) {
    text += "eafx"[rng() % 4];
    gap(text, true);
    number(text, e.end1);
    gap(text, false);
    number(text, e.end2);
    gap(text, false);
    index++;
  }
  lines = 1;
  for (char c : text) lines += c == '\n';
  return text;
}

TEST(Instance, LargeScrambledTextReadsEveryEdgeAndCountsLines) {
  std::vector<Edge> edges = random_edges(300, 0.5, 11, 50);
  int64_t lines;
  std::string text = scrambled_text(300, edges, 5, lines);
  ASSERT_GT(text.size(), size_t(6) << 20);
  ASSERT_EQ(load_text(text), 1) << instance_error();
  {
    LoadedGraph g;
    ASSERT_EQ(e_num, int(edges.size()));
    for (int i = 0; i < e_num; i++) {
      ASSERT_EQ(edge[i].end1, edges[i].end1) << "edge " << i;
      ASSERT_EQ(edge[i].end2, edges[i].end2) << "edge " << i;
    }
  }
  // One more announced edge than given: the fault names the line of the
  // last item read, however far into the file it stands.
  std::string last = std::to_string(edges.back().end2);
  size_t at = text.rfind(last);
  int64_t line = 1;
  for (size_t i = 0; i < at; i++) line += text[i] == '\n';
  size_t count_at = text.find('\n', 12) - 1;
  while (text[count_at] != ' ') count_at--;
  std::string announced = text.substr(0, count_at + 1) +
                          std::to_string(edges.size() + 1) +
                          text.substr(text.find('\n', 12));
  EXPECT_EQ(load_text(announced), 0);
  EXPECT_EQ(instance_error(),
            "line " + std::to_string(line) + ": the edge section ends after " +
                std::to_string(edges.size()) + " of the " +
                std::to_string(edges.size() + 1) +
                " edges the problem line announces");
  // A bad vertex as the very last bytes of the file.
  EXPECT_EQ(load_text(announced + "e 1 301"), 0);
  EXPECT_EQ(instance_error(), "line " + std::to_string(lines) +
                                  ": vertex 301 is outside 1..300");
}

}  // namespace

namespace {

// Enough incidences for the list building to split the vertices among
// threads (on a machine with more than one core): every list must still
// hold its vertex's incidences in edge order, with nothing lost at the
// range boundaries.
TEST(Instance, ListsOfALargeGraphFollowEdgeOrder) {
  const int n = 3001;
  std::mt19937 rng(17);
  std::vector<Edge> edges(2600000);
  for (Edge &e : edges) {
    // Skewed ends, so that ranges balanced by incidences differ in width.
    int a = int(rng() % n) + 1, b = int(rng() % (1 + rng() % n)) + 1;
    if (a == b) b = a % n + 1;
    e = {a, b};
  }
  ASSERT_EQ(build_instance_from_edges(n, edges.size(), edges.data()), 1);
  LoadedGraph g;
  std::vector<int> seen(n + 1, 0);
  for (int e = 0; e < e_num; e++) {
    for (int end : {edges[e].end1, edges[e].end2}) {
      int other = end == edges[e].end1 ? edges[e].end2 : edges[e].end1;
      int k = seen[end]++;
      ASSERT_LT(k, v_edge_count[end]);
      ASSERT_EQ(v_edges[end][k], e) << "vertex " << end;
      ASSERT_EQ(v_adj[end][k], other) << "vertex " << end;
    }
  }
  for (int v = 1; v <= n; v++) ASSERT_EQ(seen[v], v_edge_count[v]);
  EXPECT_EQ(v_edges[1] + 2 * int64_t(e_num), v_edges[n] + v_edge_count[n]);
}

}  // namespace

namespace {

// What a file gives when read as one stream (fmemopen has no descriptor,
// so the reader cannot split it among threads): the oracle for the same
// text read from a large file, which the reader may split.
struct Outcome {
  int result;
  std::string error;
  int64_t line;
  std::vector<Edge> edges;
  std::vector<int> counts;
  std::vector<int> lists;  // every neighbour list, then every incidence list
};

Outcome outcome(int result) {
  Outcome o{result, instance_error(), instance_error_line(), {}, {}, {}};
  if (result) {
    o.edges.assign(edge, edge + e_num);
    o.counts.assign(v_edge_count + 1, v_edge_count + v_num + 1);
    for (int **lists : {v_adj, v_edges})
      for (int v = 1; v <= v_num; v++)
        o.lists.insert(o.lists.end(), lists[v], lists[v] + v_edge_count[v]);
    free_memory();
  }
  return o;
}

Outcome read_as_stream(const std::string &text) {
  FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  int result = build_instance_from_file(f, false);
  fclose(f);
  return outcome(result);
}

Outcome read_as_file(const std::string &text) {
  return outcome(load_text(text));
}

struct BigCase {
  const char *name;
  // Changes the text of 2.2 million edges, one per line, given the
  // offset of the first edge line and the line length.
  void (*change)(std::string &text, size_t first, size_t width);
};

// Few vertices let the reader keep a degree histogram per chunk and build
// the lists while it stores the edges; many make it count and build them
// afterwards.
class LargeFile
    : public ::testing::TestWithParam<std::tuple<BigCase, int>> {};

TEST_P(LargeFile, ReadsAsTheStreamReads) {
  const int n = std::get<1>(GetParam()), m = 2200000;
  std::mt19937 rng(23);
  std::string text = "c large\np edge " + std::to_string(n) + " " +
                     std::to_string(m) + "\n";
  const size_t first = text.size();
  char line[32];
  for (int i = 0; i < m; i++) {
    int a = int(rng() % n) + 1, b = int(rng() % (n - 1)) + 1;
    b += b >= a;
    snprintf(line, sizeof line, "e %4d %4d\n", a, b);
    text += line;
  }
  ASSERT_GT(text.size(), size_t(24) << 20);
  std::get<0>(GetParam()).change(text, first, 12);
  Outcome stream = read_as_stream(text), file = read_as_file(text);
  EXPECT_EQ(file.result, stream.result);
  EXPECT_EQ(file.error, stream.error);
  EXPECT_EQ(file.line, stream.line);
  ASSERT_EQ(file.edges.size(), stream.edges.size());
  for (size_t i = 0; i < file.edges.size(); i++) {
    ASSERT_EQ(file.edges[i].end1, stream.edges[i].end1) << "edge " << i;
    ASSERT_EQ(file.edges[i].end2, stream.edges[i].end2) << "edge " << i;
  }
  EXPECT_EQ(file.counts, stream.counts);
  EXPECT_TRUE(file.lists == stream.lists);
}

// Edge lines i of the text, counted from 0.
size_t at(size_t first, size_t width, size_t i) { return first + i * width; }

INSTANTIATE_TEST_SUITE_P(
    Instance, LargeFile,
    ::testing::Combine(::testing::Values(
        BigCase{"Plain", [](std::string &, size_t, size_t) {}},
        BigCase{"EdgesSplitAndJoinedAcrossLines",
                [](std::string &t, size_t first, size_t width) {
                  // Every 997th edge split after its first end, every
                  // 1009th line joined to the next.
                  for (size_t i = 0; i < 2200000; i += 997)
                    t[at(first, width, i) + 6] = '\n';
                  for (size_t i = 500; i < 2200000; i += 1009)
                    t[at(first, width, i) + 11] = ' ';
                }},
        BigCase{"CommentLineLateInTheFile",
                [](std::string &t, size_t first, size_t width) {
                  t.insert(at(first, width, 1700000), "c note\n");
                }},
        BigCase{"VertexOutOfRangeInTheLastChunk",
                [](std::string &t, size_t first, size_t width) {
                  t.replace(at(first, width, 2199990) + 2, 4, "9001");
                }},
        BigCase{"NulByteMidFile",
                [](std::string &t, size_t first, size_t width) {
                  t[at(first, width, 900000) + 1] = '\0';
                }},
        BigCase{"SectionShorterThanAnnounced",
                [](std::string &t, size_t, size_t) {
                  t.replace(t.find("2200000"), 7, "2200001");
                }},
        BigCase{"TextAfterTheLastAnnouncedEdgeIsNotRead",
                [](std::string &t, size_t first, size_t width) {
                  t.replace(t.find("2200000"), 7, "1999999");
                  t.replace(at(first, width, 2100000), 6, "junk!!");
                }},
        BigCase{"BytesChangedAroundChunkEnds",
                [](std::string &t, size_t first, size_t) {
                  // The reader cuts chunks at the first line end after
                  // each megabyte of the edge section.
                  const char bytes[] = "\n +-7e";
                  int k = 0;
                  for (size_t mb = 3; mb < 26; mb += 2, k++)
                    t[first + (mb << 20) + size_t(k % 5) - 2] = bytes[k % 6];
                }},
        BigCase{"RandomBytesChanged",
                [](std::string &t, size_t first, size_t) {
                  std::mt19937 rng(41);
                  const char bytes[] = " \n\t+-0123456789ex";
                  // In the second half, so that many chunks come first.
                  size_t half = (t.size() - first) / 2;
                  for (int k = 0; k < 40; k++)
                    t[first + half + rng() % half] =
                        bytes[rng() % (sizeof bytes - 1)];
                }},
        BigCase{"WhiteSpaceRunLongerThanAChunk",
                [](std::string &t, size_t first, size_t width) {
                  t.insert(at(first, width, 300000), std::string(3 << 20, ' '));
                }}),
                       ::testing::Values(1000, 9000)),
    [](const auto &info) {
      return std::string(std::get<0>(info.param).name) + "_" +
             std::to_string(std::get<1>(info.param)) + "Vertices";
    });

}  // namespace
