// The reader on texts of several megabytes: the block reader across its
// block boundaries, the list building across its threads' ranges, and the
// threaded chunk reader against the same text read as one stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <tuple>
#include <vector>

#include "graph/instance.h"
#include "support/test_graph.h"

namespace {

std::string fault_text() {
  const ReadFault &f = instance_fault();
  return f.line > 0 ? "line " + std::to_string(f.line) + ": " + f.reason
                    : f.reason;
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
  ASSERT_EQ(load_text(text), 1) << fault_text();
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
  EXPECT_EQ(fault_text(),
            "line " + std::to_string(line) + ": the edge section ends after " +
                std::to_string(edges.size()) + " of the " +
                std::to_string(edges.size() + 1) +
                " edges the problem line announces");
  // A bad vertex as the very last bytes of the file.
  EXPECT_EQ(load_text(announced + "e 1 301"), 0);
  EXPECT_EQ(fault_text(), "line " + std::to_string(lines) +
                                  ": vertex 301 is outside 1..300");
}

}  // namespace

namespace {

// Every list holds its vertex's incidences in edge order, and the lists
// lie one after another in vertex order.
void expect_lists_in_edge_order(int n, const std::vector<Edge> &edges) {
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
  expect_lists_in_edge_order(n, edges);
}

// Graphs with many vertices have their lists built in blocks of vertices:
// every incidence first into its block's stretch, then each stretch sorted
// into its vertices' lists. A stretch too long for a thread's buffer (a
// hub's block) is sorted through a larger scratch, and one with more than
// half of all incidences filled from the edge list.
struct ManyVertices {
  const char *name;
  int n;
  int hubs;        // vertices joined to hub_degree others each
  int hub_degree;  // the rest of the edges are uniform
  int edges;
};

class BlockedLists : public ::testing::TestWithParam<ManyVertices> {};

void expect_blocked_lists_in_edge_order(const ManyVertices &c,
                                        const std::vector<Edge> &edges) {
  ASSERT_EQ(build_instance_from_edges(c.n, edges.size(), edges.data()), 1);
  {
    LoadedGraph g;
    EXPECT_FALSE(incidences_pending());
    expect_lists_in_edge_order(c.n, edges);
  }
  // vcover's read: the neighbour lists alone, the incidences when the
  // search asks, through the uncovered set's arrays; the greedy cover's
  // weights are set between the two.
  incidence_lists_later = true;
  int loaded = build_instance_from_edges(c.n, edges.size(), edges.data());
  incidence_lists_later = false;
  ASSERT_EQ(loaded, 1);
  LoadedGraph g;
  ASSERT_TRUE(incidences_pending());
  std::vector<int> seen(c.n + 1, 0);
  for (const Edge &e : edges) {
    ASSERT_EQ(v_adj[e.end1][seen[e.end1]++], e.end2);
    ASSERT_EQ(v_adj[e.end2][seen[e.end2]++], e.end1);
  }
  std::fill(edge_weight, edge_weight + e_num, 1);
  fill_incidences();
  EXPECT_FALSE(incidences_pending());
  expect_lists_in_edge_order(c.n, edges);
  EXPECT_EQ(v_edges[c.n][v_edge_count[c.n]], 0);  // the padding
  for (int e = 0; e < e_num; e++) ASSERT_EQ(edge_weight[e], 1);
}

TEST_P(BlockedLists, FollowEdgeOrder) {
  const ManyVertices &c = GetParam();
  std::mt19937 rng(23);
  std::vector<Edge> edges;
  edges.reserve(size_t(c.edges));
  for (int h = 0; h < c.hubs; h++) {
    // Spread over the numbers, so that each hub has a block of its own.
    int hub = 1 + int(int64_t(h) * c.n / std::max(1, c.hubs));
    for (int k = 0; k < c.hub_degree; k++) {
      int other = int(rng() % c.n) + 1;
      if (other == hub) other = hub % c.n + 1;
      edges.push_back(k % 2 ? Edge{hub, other} : Edge{other, hub});
    }
  }
  while (int(edges.size()) < c.edges) {
    int a = int(rng() % c.n) + 1, b = int(rng() % c.n) + 1;
    if (a != b) edges.push_back({a, b});
  }
  // Hub edges mixed among the others, as a file would have them.
  std::shuffle(edges.begin(), edges.end(), rng);
  // Each vertex's place in its block rides in its neighbour entries where
  // both fit in 32 bits (all these shapes), else in a scratch of its own.
  for (bool apart : {false, true}) {
    SCOPED_TRACE(apart ? "places apart" : "places in the entries");
    block_places_apart = apart;
    expect_blocked_lists_in_edge_order(c, edges);
    block_places_apart = false;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BlockedLists,
    ::testing::Values(ManyVertices{"uniform", 100000, 0, 0, 1100000},
                      ManyVertices{"hubs", 100000, 3, 300000, 1100000},
                      ManyVertices{"star", 100000, 1, 1100000, 1100000}),
    [](const auto &info) { return std::string(info.param.name); });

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
  Outcome o{result, instance_fault().reason, instance_fault().line, {}, {}, {}};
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
  int result = build_instance_from_file(f);
  fclose(f);
  return outcome(result);
}

Outcome read_as_file(const std::string &text) {
  return outcome(load_text(text));
}

// head, then m random edges without loops among n vertices, one per line of
// a fixed width as line_format prints it ("e %4d %4d\n").
std::string random_edge_lines(std::string head, int n, int m,
                              const char *line_format, unsigned seed) {
  std::mt19937 rng(seed);
  char line[32];
  for (int i = 0; i < m; i++) {
    int a = int(rng() % n) + 1, b = int(rng() % (n - 1)) + 1;
    b += b >= a;
    snprintf(line, sizeof line, line_format, a, b);
    head += line;
  }
  return head;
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
  const std::string head = "c large\np edge " + std::to_string(n) + " " +
                           std::to_string(m) + "\n";
  const size_t first = head.size();
  std::string text = random_edge_lines(head, n, m, "e %4d %4d\n", 23);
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
  // The edge-list entry reads the same edges, by the threaded reader too,
  // and finds the same fault, but for a short section, which it accepts.
  std::string path = write_temp_file(text);
  FILE *f = fopen(path.c_str(), "r");
  DimacsGraph g;
  ReadFault fault;
  bool read = read_dimacs_edges(f, g, fault);
  fclose(f);
  std::remove(path.c_str());
  bool short_section =
      stream.error.rfind("the edge section ends after", 0) == 0;
  if (stream.result == 1) {
    ASSERT_TRUE(read) << fault.reason;
    ASSERT_EQ(g.edges.size(), stream.edges.size());
    for (size_t i = 0; i < g.edges.size(); i++) {
      ASSERT_EQ(g.edges[i].end1, stream.edges[i].end1) << "edge " << i;
      ASSERT_EQ(g.edges[i].end2, stream.edges[i].end2) << "edge " << i;
    }
  } else if (short_section) {
    ASSERT_TRUE(read) << fault.reason;
    EXPECT_LT(int64_t(g.edges.size()), g.announced_edges);
  } else {
    EXPECT_FALSE(read);
    EXPECT_EQ(fault.reason, stream.error);
    EXPECT_EQ(fault.line, stream.line);
  }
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
        BigCase{"BlankLinesAmongTheEdges",
                [](std::string &t, size_t first, size_t width) {
                  // From the end, so that the offsets before stay put.
                  for (size_t i = 2150000; i >= 50000; i -= 50000)
                    t.insert(at(first, width, i), i % 100000 ? "\n" : " \t\n");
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
        BigCase{"OneBlankAndNumbersOfOneToNineDigits",
                [](std::string &t, size_t first, size_t width) {
                  // The shape most files have, one blank between fields,
                  // with zeros in front of the numbers so that every
                  // length from 1 to 9 digits comes up on either end.
                  std::string section;
                  for (size_t i = 0; at(first, width, i) < t.size(); i++) {
                    // "e %4d %4d\n": the numbers at 2 and 7.
                    const char *line_at = t.c_str() + at(first, width, i);
                    int a = atoi(line_at + 2), b = atoi(line_at + 7);
                    int la = int(std::to_string(a).size()) + int(i % 7),
                        lb = int(std::to_string(b).size()) + int(i / 7 % 6);
                    char line[40];
                    snprintf(line, sizeof line, "e %0*d %0*d\n",
                             std::min(la, 9), a, std::min(lb, 9), b);
                    section += line;
                  }
                  t.replace(first, std::string::npos, section);
                }},
        BigCase{"LoopInTheCommonShape",
                [](std::string &t, size_t first, size_t width) {
                  t.replace(at(first, width, 1500000), 12, "e 0123 123\n ");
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

namespace {

// A graph with many vertices, whose lists are built in blocks: the
// threaded read counts each block's incidences while it parses, so that
// the list building need not read the edge list again to count them. The
// lists must be those of the same text read as one stream, both when the
// threads store every edge and when they leave some (text after the last
// announced edge, a line the block reader takes over at), and in vcover's
// read too, with the incidences filled later.
struct ManyVerticesCase {
  const char *name;
  void (*change)(std::string &text, size_t first, size_t width);
};

class ManyVerticesFile : public ::testing::TestWithParam<ManyVerticesCase> {};

TEST_P(ManyVerticesFile, ListsAsTheStreamGivesThem) {
  const int n = 100000, m = 1150000;
  const size_t width = 16;  // "e %6d %6d\n"
  const std::string head =
      "p edge " + std::to_string(n) + " " + std::to_string(m) + "\n";
  const size_t first = head.size();
  std::string text = random_edge_lines(head, n, m, "e %6d %6d\n", 29);
  GetParam().change(text, first, width);
  ASSERT_GT(text.size(), size_t(16) << 20);
  const Outcome stream = read_as_stream(text);
  ASSERT_EQ(stream.result, 1) << stream.error;
  for (bool later : {false, true}) {
    SCOPED_TRACE(later ? "incidences later" : "both lists at once");
    incidence_lists_later = later;
    int loaded = load_text(text);
    incidence_lists_later = false;
    ASSERT_EQ(loaded, 1) << fault_text();
    EXPECT_EQ(incidences_pending(), later);
    fill_incidences();
    const Outcome file = outcome(loaded);
    ASSERT_EQ(file.edges.size(), stream.edges.size());
    EXPECT_EQ(file.counts, stream.counts);
    EXPECT_TRUE(file.lists == stream.lists);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Instance, ManyVerticesFile,
    ::testing::Values(
        ManyVerticesCase{"EveryEdgeOnTheThreads",
                         [](std::string &, size_t, size_t) {}},
        ManyVerticesCase{"TextAfterTheLastAnnouncedEdge",
                         [](std::string &t, size_t, size_t) {
                           // The last chunks hold edges past the count.
                           t.replace(t.find("1150000"), 7, "1060003");
                         }},
        ManyVerticesCase{"LongNumberHalfwayForTheBlockReader",
                         [](std::string &t, size_t first, size_t width) {
                           // Eleven digits, which the threads leave to the
                           // block reader from there on.
                           t.replace(first + 575000 * width, width,
                                     "e 00000000001 2\n");
                         }}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
