// The readers, in process: every format of the same graph gives the same
// edges, and every kind of fault is refused with its line.
#include "formats/graph_formats.h"
#include "formats/input_stream.h"
#include "formats/readers.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <utility>

#include "support/run_process.h"
#include "vcsolve/verify.h"

namespace {

const std::string fixtures = VCSOLVE_FIXTURES;

// The edges as unordered pairs of file ids, so graphs numbered apart
// compare equal.
std::multiset<std::pair<int64_t, int64_t>> pairs(const EdgeGraph &g,
                                                 int64_t scale = 1) {
  std::multiset<std::pair<int64_t, int64_t>> out;
  for (const Edge &e : g.edges) {
    int64_t a = g.label(e.end1) / scale, b = g.label(e.end2) / scale;
    out.insert({std::min(a, b), std::max(a, b)});
  }
  return out;
}

std::string write_temp(const std::string &name, const std::string &text) {
  std::string path = temp_path(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

struct SameGraph {
  const char *file;
  GraphFormat format;
  int64_t scale;  // the file's id of vertex v is scale * v
  int64_t self_loops;
};

class EveryFormat : public ::testing::TestWithParam<SameGraph> {};

TEST_P(EveryFormat, ReadsThePetersenGraph) {
  const SameGraph &c = GetParam();
  EdgeGraph reference = read_graph(fixtures + "/petersen.dimacs");
  for (std::string suffix : {"", ".gz"}) {
    SCOPED_TRACE(c.file + suffix);
    EdgeGraph g = read_graph(fixtures + "/" + c.file + suffix);
    EXPECT_EQ(g.format, c.format);
    EXPECT_EQ(g.n, 10);
    EXPECT_EQ(g.m(), 15);
    EXPECT_EQ(g.self_loops, c.self_loops);
    EXPECT_EQ(pairs(g, c.scale), pairs(reference));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EveryFormat,
    ::testing::Values(SameGraph{"petersen.dimacs", GraphFormat::dimacs, 1, 0},
                      SameGraph{"petersen.graph", GraphFormat::metis, 1, 0},
                      SameGraph{"petersen.edges", GraphFormat::edgelist, 10, 1},
                      SameGraph{"petersen.mtx", GraphFormat::mtx, 1, 0},
                      SameGraph{"petersen.gr", GraphFormat::pace, 1, 0}),
    [](const auto &info) {
      std::string name = info.param.file;
      return name.substr(name.find('.') + 1);
    });

struct Detection {
  const char *path, *head;
  GraphFormat format;
};

TEST(Detect, FromContentThenExtensionThenShape) {
  const Detection cases[] = {
      {"g", "%%MatrixMarket matrix coordinate pattern general\n3 3 1\n",
       GraphFormat::mtx},
      {"g.graph", "c x\np td 3 1\n1 2\n", GraphFormat::pace},
      {"g.gr", "p edge 3 1\ne 1 2\n", GraphFormat::dimacs},
      {"g.txt", "c only comments\ne 1 2\n", GraphFormat::dimacs},
      {"g.graph.gz", "3 2\n2\n1 3\n2\n", GraphFormat::metis},
      {"G.EDGES", "3 2\n2 1\n", GraphFormat::edgelist},
      {"g", "# SNAP\n1 2\n", GraphFormat::edgelist},
      {"g", "1 2\n2 3\n3 1\n", GraphFormat::edgelist},
      // A header, then lists of other lengths: METIS.
      {"g", "% comment\n3 2\n2\n1 3\n2\n", GraphFormat::metis},
      {"g", "3 2 1\n2 5\n1 5 3 5\n2 5\n", GraphFormat::metis},
      {"g", "", GraphFormat::edgelist},
      {"g", "\xEF\xBB\xBF%%MatrixMarket matrix coordinate pattern general\n",
       GraphFormat::mtx},
  };
  for (const Detection &c : cases)
    EXPECT_EQ(detect_format(c.path, c.head), c.format)
        << c.path << ": " << c.head;
}

struct Refusal {
  const char *name;
  GraphFormat format;
  std::string text;
  int64_t line;
  const char *fault;  // a part of the message
};

class Refuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refuses, WithLineAndFault) {
  const Refusal &c = GetParam();
  std::string path = write_temp("bad", c.text);
  try {
    read_graph(path, c.format);
    ADD_FAILURE() << "accepted";
  } catch (const FormatError &e) {
    EXPECT_EQ(e.line, c.line) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos)
        << e.what();
  }
  unlink(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Refuses,
    ::testing::Values(
        Refusal{"dimacs_range", GraphFormat::dimacs, "p edge 3 1\ne 1 4\n", 2,
                "outside 1..3"},
        Refusal{"dimacs_no_problem", GraphFormat::dimacs, "e 1 2\n", 0,
                "no problem line"},
        Refusal{"metis_header", GraphFormat::metis, "3\n", 1, "header"},
        Refusal{"metis_flags", GraphFormat::metis, "2 1 2\n2\n1\n", 1,
                "format flags"},
        Refusal{"metis_short", GraphFormat::metis, "3 1\n2\n1\n", 3,
                "after 2 of the 3 vertex lines"},
        Refusal{"metis_extra", GraphFormat::metis, "2 1\n2\n1\n1\n", 4,
                "more vertex lines"},
        Refusal{"metis_range", GraphFormat::metis, "2 1\n3\n1\n", 2,
                "vertex 3 is outside 1..2"},
        Refusal{"metis_asymmetric", GraphFormat::metis, "3 2\n2 3\n1\n\n", 2,
                "vertex 1 lists 3 more often than vertex 3 lists 1"},
        Refusal{"metis_count", GraphFormat::metis, "3 1\n2 3\n1\n1\n", 1,
                "announces 1 edges, the neighbour lists hold 2"},
        Refusal{"metis_weights", GraphFormat::metis, "2 1 1\n2\n1 1\n", 2,
                "fields"},
        Refusal{"edgelist_one", GraphFormat::edgelist, "1 2\n3\n", 2,
                "two vertices"},
        Refusal{"edgelist_empty", GraphFormat::edgelist, "# nothing\n\n", 0,
                "holds no header and no edge"},
        Refusal{"edgelist_long_line", GraphFormat::edgelist,
                "1 2" + std::string(2 << 20, ' ') + "\n", 1, "longer than"},
        // Lone carriage returns would join the lines and make the rest of
        // them extra columns of the first.
        Refusal{"edgelist_lone_cr", GraphFormat::edgelist, "1 2\r\n2 3\r3 1\n",
                2, "carriage return that ends no line"},
        Refusal{"metis_lone_cr", GraphFormat::metis, "3 2\r2\r1 3\r2\r", 1,
                "carriage return"},
        Refusal{"edgelist_long_word", GraphFormat::edgelist,
                "1 " + std::string(5000, 'a') + "\n", 1, "a word of more"},
        // A weighted cover is not a cover of minimum size: the star's centre
        // weighs 100, its four leaves 1 each.
        Refusal{"metis_weighted", GraphFormat::metis,
                "5 4 010\n100 2 3 4 5\n1 1\n1 1\n1 1\n1 1\n", 3,
                "vertex 2 weighs 1 and vertex 1 weighs 100"},
        Refusal{"metis_negative_weight", GraphFormat::metis,
                "2 1 010\n-1 2\n-1 1\n", 2, "negative"},
        Refusal{"metis_too_many_mentions", GraphFormat::metis,
                "2 1\n2 2 2 2 2 2 2 2\n1\n", 2, "more entries than"},
        Refusal{"dimacs_weight_line", GraphFormat::dimacs,
                "p edge 3 2\nv 1 100\ne 1 2\ne 2 3\n", 2,
                "vertex weight line"},
        Refusal{"dimacs_weight_after_edges", GraphFormat::dimacs,
                "p edge 3 2\ne 1 2\ne 2 3\nn 1 100\n", 4,
                "vertex weight line"},
        // The engine's reader stops at the announced count: a triangle
        // announced as two edges would be covered by one vertex.
        Refusal{"dimacs_more_edges", GraphFormat::dimacs,
                "p edge 3 2\ne 1 2\ne 2 3\ne 1 3\n", 4,
                "more edges than the 2 the problem line announces"},
        Refusal{"dimacs_more_on_a_line", GraphFormat::dimacs,
                "p edge 3 1\nc one\ne 1 2 e 2 3\n", 3, "more edges than the 1"},
        Refusal{"dimacs_more_other_tag", GraphFormat::dimacs,
                "p edge 3 2\ne 1 2\ne 2 3\na 1 3\n", 4, "more edges than the 2"},
        Refusal{"dimacs_edges_after_none", GraphFormat::dimacs,
                "p edge 3 0\nc none\ne 1 2\n", 3, "more edges than the 0"},
        // The engine's reader tells a problem line from an edge of tag p
        // by the word where a vertex is due; the count stops it earlier.
        Refusal{"dimacs_second_problem", GraphFormat::dimacs,
                "p edge 3 2\np edge 3 2\ne 1 2\ne 2 3\n", 2,
                "a second problem line (the first is line 1)"},
        Refusal{"dimacs_second_problem_past_the_count", GraphFormat::dimacs,
                "c x\np edge 3 2\ne 1 2\ne 2 3\n p edge 3 2\n", 5,
                "a second problem line (the first is line 2)"},
        Refusal{"dimacs_tag_p_is_an_edge", GraphFormat::dimacs,
                "p edge 3 1\ne 1 2\np 2 3\n", 3, "more edges than the 1"},
        Refusal{"dimacs_pace_problem", GraphFormat::dimacs,
                "c treewidth\np tw 3 2\n1 2\n2 3\n", 2, "--format pace"},
        Refusal{"dimacs_cnf", GraphFormat::dimacs, "p cnf 3 2\n1 -2 0\n", 1,
                "names \"cnf\", not a graph"},
        Refusal{"dimacs_counts", GraphFormat::dimacs, "p edge three two\n", 1,
                "two counts"},
        // Past 32 bits one message, whether or not the count fits in 64.
        Refusal{"dimacs_count_past_31_bits", GraphFormat::dimacs,
                "p edge 3 2147483648\ne 1 2\n", 1,
                "a count on the problem line does not fit in 32 bits"},
        Refusal{"dimacs_count_past_63_bits", GraphFormat::dimacs,
                "p edge 3 9223372036854775808\ne 1 2\n", 1,
                "a count on the problem line does not fit in 32 bits"},
        Refusal{"dimacs_count_past_64_bits", GraphFormat::dimacs,
                "p edge +18446744073709551617 1\ne 1 2\n", 1,
                "a count on the problem line does not fit in 32 bits"},
        Refusal{"dimacs_nul", GraphFormat::dimacs,
                std::string("p edge 3 2\ne 1 2\ne 2\0 3\n", 23), 3, "NUL"},
        Refusal{"dimacs_long_header", GraphFormat::dimacs,
                std::string(2 << 20, 'c') + "\np edge 1 0\n", 1,
                "longer than"},
        Refusal{"mtx_banner", GraphFormat::mtx, "%%MatrixMarket matrix\n", 1,
                "banner"},
        Refusal{"mtx_array", GraphFormat::mtx,
                "%%MatrixMarket matrix array real general\n2 2\n", 1,
                "coordinate"},
        Refusal{"mtx_complex", GraphFormat::mtx,
                "%%MatrixMarket matrix coordinate complex general\n", 1,
                "field"},
        Refusal{"mtx_not_square", GraphFormat::mtx,
                "%%MatrixMarket matrix coordinate pattern general\n2 3 1\n"
                "1 2\n",
                2, "2 by 3"},
        Refusal{"mtx_short", GraphFormat::mtx,
                "%%MatrixMarket matrix coordinate pattern general\n3 3 2\n"
                "1 2\n",
                3, "after 1 of the 2 entries"},
        Refusal{"mtx_value", GraphFormat::mtx,
                "%%MatrixMarket matrix coordinate real general\n3 3 1\n"
                "1 2 x\n",
                3, "value"},
        Refusal{"mtx_second_size_line", GraphFormat::mtx,
                "%%MatrixMarket matrix coordinate pattern general\n3 3 2\n"
                "3 3 2\n1 2\n2 3\n",
                3, "a second size line (the first is line 2)"},
        Refusal{"metis_second_header", GraphFormat::metis,
                "% c\n3 2\n3 2\n2\n1 3\n2\n", 6,
                "more vertex lines than the 3 the header announces (vertex "
                "1's line repeats the header)"},
        Refusal{"mtx_range", GraphFormat::mtx,
                "%%MatrixMarket matrix coordinate pattern general\n3 3 1\n"
                "0 2\n",
                3, "vertex 0 is outside 1..3"},
        Refusal{"pace_header", GraphFormat::pace, "p edge 3 1\n1 2\n", 1,
                "p td N M"},
        Refusal{"pace_before", GraphFormat::pace, "1 2\np td 3 1\n", 1,
                "before the problem line"},
        Refusal{"pace_more", GraphFormat::pace, "p td 3 1\n1 2\n2 3\n", 3,
                "more edges"},
        Refusal{"pace_fewer", GraphFormat::pace, "p td 3 2\n1 2\n", 2,
                "after 1 of the 2 edges"},
        Refusal{"pace_second_header", GraphFormat::pace,
                "p td 3 1\np td 3 1\n1 2\n", 2, "second problem line"},
        Refusal{"pace_huge_counts", GraphFormat::pace,
                "p td 3000000000 1\n1 2\n", 1, "32-bit"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Refuses, NulBytesAsBinary) {
  std::string path = write_temp("nul", std::string("1 2\n3 \0 4\n", 10));
  try {
    read_graph(path, GraphFormat::edgelist);
    ADD_FAILURE() << "accepted";
  } catch (const FormatError &e) {
    EXPECT_EQ(e.line, 2);
    EXPECT_NE(std::string(e.what()).find("NUL"), std::string::npos);
  }
}

TEST(Refuses, TruncatedGzip) {
  std::string whole = read_file(fixtures + "/petersen.dimacs.gz");
  for (GraphFormat f : {GraphFormat::dimacs, GraphFormat::pace}) {
    std::string path = write_temp("cut.gz", whole.substr(0, whole.size() - 12));
    try {
      read_graph(path, f);
      ADD_FAILURE() << "accepted";
    } catch (const FormatError &e) {
      EXPECT_NE(std::string(e.what()).find("cannot be read"), std::string::npos)
          << e.what();
      // The program names the file; zlib's "<fd:3>" would name nothing.
      EXPECT_EQ(std::string(e.what()).find("<fd:"), std::string::npos)
          << e.what();
    }
  }
}

// One gzip member holding text.
std::string gzip_member(const std::string &text) {
  std::string path = temp_path("member.gz");
  gzFile gz = gzopen(path.c_str(), "wb");
  gzwrite(gz, text.data(), unsigned(text.size()));
  gzclose(gz);
  std::string bytes = read_file(path);
  unlink(path.c_str());
  return bytes;
}

// Members follow one another as gzip writes them; bytes after the last
// that start no member are no part of the data, so the file is refused
// rather than read as whatever the members hold.
TEST(Gzip, MembersInTurnAndNothingAfterThem) {
  const std::string text = read_file(fixtures + "/petersen.dimacs");
  const size_t half = text.find("e 5 ");
  // Compressed beyond the head and the read-ahead: the junk is met at a
  // later read, not while the head fills.
  std::string big = "p edge 100000 600000\n";
  uint64_t x = 7;
  for (int e = 0; e < 600000; e++) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const uint64_t a = (x >> 33) % 100000 + 1, b = (x >> 13) % 99999 + 1;
    big += "e " + std::to_string(a) + " " + std::to_string(b < a ? b : b + 1) +
           "\n";
  }
  const std::string one = gzip_member(text), large = gzip_member(big);
  ASSERT_GT(large.size(), size_t(1) << 20);
  const struct {
    const char *name;
    std::string bytes;
    int64_t edges;       // read: this many; -1: refused
    const char *fault;   // refused: a part of the message
  } cases[] = {
      {"one", one, 15, ""},
      {"two", gzip_member(text.substr(0, half)) + gzip_member(text.substr(half)),
       15, ""},
      {"empty_member_after", one + gzip_member(""), 15, ""},
      {"junk", one + "GARBAGE", -1, "trailing data after the compressed stream"},
      {"lone_magic_byte", one + "\x1f", -1, "trailing data after"},
      {"zero_padding", one + std::string(512, '\0'), 15, ""},
      {"zeros_then_junk", one + std::string(512, '\0') + "x", -1,
       "trailing data after"},
      {"bad_second_header", one + "\x1f\x8b\x01junk", -1, "cannot be read"},
      {"large", large, 600000, ""},
      {"large_junk", large + "\nGARBAGE", -1, "trailing data after"},
  };
  for (const auto &c : cases)
    for (GraphFormat f : {GraphFormat::dimacs, GraphFormat::edgelist}) {
      if (f == GraphFormat::edgelist && c.edges > 0) continue;
      SCOPED_TRACE(std::string(c.name) + " as " + format_info(f).name);
      std::string path = write_temp("g.gz", c.bytes);
      try {
        EdgeGraph g = read_graph(path, f);
        EXPECT_EQ(g.m() + g.self_loops, c.edges);
      } catch (const FormatError &e) {
        EXPECT_EQ(c.edges, -1) << e.what();
        EXPECT_EQ(e.line, 0) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos)
            << e.what();
      }
      unlink(path.c_str());
    }
}

TEST(Refuses, MissingFileOrDirectory) {
  for (auto [path, why] : {std::pair{"/nonexistent/graph", "No such file"},
                           std::pair{"/tmp", "Is a directory"}})
    try {
      read_graph(path);
      ADD_FAILURE() << path;
    } catch (const FormatError &e) {
      EXPECT_NE(std::string(e.what()).find(why), std::string::npos)
          << e.what();
    }
}

TEST(EdgeList, IdsInOrderOfFirstAppearanceDuplicatesKept) {
  std::string path = write_temp(
      "ids", "% KONECT style\n-5 700\n700 -5\n  12\t-5  1.0 extra\n\n12 12\n");
  EdgeGraph g = read_graph(path, GraphFormat::edgelist);
  EXPECT_EQ(g.n, 3);
  EXPECT_EQ(g.labels, (std::vector<int64_t>{-5, 700, 12}));
  ASSERT_EQ(g.m(), 3);
  EXPECT_EQ(g.edges[0].end1, 1);
  EXPECT_EQ(g.edges[0].end2, 2);
  EXPECT_EQ(g.edges[1].end1, 2);  // the duplicate, as written
  EXPECT_EQ(g.edges[2].end1, 3);
  EXPECT_EQ(g.self_loops, 1);
}

TEST(MatrixMarket, GeneralFoldsTriangles) {
  std::string path = write_temp(
      "general.mtx",
      "%%MatrixMarket matrix coordinate integer general\n% c\n4 4 5\n"
      "1 2 7\n2 1 7\n3 3 1\n4 1 -2\n1 4 0\n");
  EdgeGraph g = read_graph(path);
  EXPECT_EQ(g.format, GraphFormat::mtx);
  EXPECT_EQ(g.n, 4);
  EXPECT_EQ(pairs(g), (std::multiset<std::pair<int64_t, int64_t>>{{1, 2},
                                                                  {1, 4}}));
  EXPECT_EQ(g.self_loops, 0);  // a diagonal entry is not a loop
  EXPECT_TRUE(g.loop_vertices.empty());
}

TEST(Metis, IsolatedVerticesAreEmptyLines) {
  std::string path = write_temp("iso.graph", "4 1\n\n3\n2\n\n");
  EdgeGraph g = read_graph(path);
  EXPECT_EQ(g.n, 4);
  ASSERT_EQ(g.m(), 1);
  EXPECT_EQ(g.edges[0].end1, 2);
  EXPECT_EQ(g.edges[0].end2, 3);
}

TEST(Dimacs, ShortEdgeSectionIsReadWithTheAnnouncedCount) {
  std::string path = write_temp("short", "p edge 4 6\ne 1 2\ne 3 4\n");
  EdgeGraph g = read_graph(path);
  EXPECT_EQ(g.m(), 2);
  EXPECT_EQ(g.announced_edges, 6);
}

TEST(EdgeList, NamesForIdsIntegersInDecimalForm) {
  // "07" and 7 are one vertex, whether names come before or after.
  EdgeGraph g = read_graph(write_temp("names.edges",
                                      "7 8\nalice 07\nbob alice\n+8 bob\n"));
  EXPECT_EQ(g.n, 4);
  EXPECT_TRUE(g.labels.empty());
  EXPECT_EQ(g.names, (std::vector<std::string>{"7", "8", "alice", "bob"}));
  ASSERT_EQ(g.m(), 4);
  EXPECT_EQ(g.edges[1].end1, 3);
  EXPECT_EQ(g.edges[1].end2, 1);
  EXPECT_EQ(g.edges[3].end1, 2);
  EXPECT_EQ(g.id(4), "bob");
}

TEST(EdgeList, ByteOrderMarkIsNoPartOfTheFirstId) {
  EdgeGraph g = read_graph(write_temp("bom.edges", "\xEF\xBB\xBF" "1 2\n2 3\n"));
  EXPECT_EQ(g.n, 3);
  EXPECT_TRUE(g.labels.empty() && g.names.empty());
}

TEST(Scanner, LoneCarriageReturnAtTheEndOfARead) {
  // The first read hands over the 64 KB the format was told from; a
  // carriage return as its last byte is judged by the next read's first.
  std::string text;
  for (int i = 0; i < 16383; i++) text += "1 2\n";
  text += "1 2\r3 4\n";
  ASSERT_EQ(text.find('\r'), InputStream::head_limit - 1);
  try {
    read_graph(write_temp("seam.edges", text));
    ADD_FAILURE() << "accepted";
  } catch (const FormatError &e) {
    EXPECT_EQ(e.line, 16384) << e.what();
  }
  text.insert(InputStream::head_limit, "\n");  // a CRLF across the seam is fine
  EXPECT_EQ(read_graph(write_temp("crlf.edges", text)).m(), 16385);
}

TEST(EdgeList, LargeAndSparseIdsMapLikeSmallOnes) {
  // Ids far past the vertex count go through the hash table, then into
  // the array once it has grown over them.
  std::string text;
  std::vector<int64_t> ids = {3, 5000000, -4, 1 << 21, 99999999999, 2};
  for (size_t i = 0; i + 1 < ids.size(); i++)
    text += std::to_string(ids[i]) + " " + std::to_string(ids[i + 1]) + "\n";
  for (int k = 0; k < 300000; k++) text += std::to_string(k + 10) + " 3\n";
  EdgeGraph g = read_graph(write_temp("sparse.edges", text));
  ASSERT_EQ(g.n, int(ids.size()) + 300000);
  for (size_t i = 0; i < ids.size(); i++) EXPECT_EQ(g.labels[i], ids[i]);
  for (size_t i = 0; i + 1 < ids.size(); i++) {
    EXPECT_EQ(g.edges[i].end1, int(i) + 1);
    EXPECT_EQ(g.edges[i].end2, int(i) + 2);
  }
  EXPECT_EQ(g.edges.back().end2, 1);
  EXPECT_EQ(g.label(g.edges.back().end1), 300009);
}

// Lines and words across the reading buffer's seams, in both kinds of
// scanning: lines of bounded length (edge list) and lists of any length
// (METIS, one line of two megabytes).
TEST(Scanner, LongInputsReadAcrossBufferEnds) {
  const int n = 400000;
  std::string edges, star = std::to_string(n) + " " + std::to_string(n - 1) +
                           "\n";
  for (int v = 2; v <= n; v++) {
    edges += std::to_string(v - 1) + "\t" + std::to_string(v) + " \r\n";
    star += std::to_string(v) + (v < n ? " " : "\n");
  }
  for (int v = 2; v <= n; v++) star += "1\n";
  EdgeGraph path = read_graph(write_temp("path.edges", edges));
  ASSERT_EQ(path.m(), n - 1);
  EXPECT_TRUE(path.labels.empty());
  for (int e = 0; e < n - 1; e++)
    ASSERT_TRUE(path.edges[e].end1 == e + 1 && path.edges[e].end2 == e + 2) << e;
  EdgeGraph g = read_graph(write_temp("star.graph", star));
  ASSERT_EQ(g.m(), n - 1);
  for (int e = 0; e < n - 1; e++)
    ASSERT_TRUE(g.edges[e].end1 == 1 && g.edges[e].end2 == e + 2) << e;
}

// The watch on DIMACS files passes large stretches of edge lines in one
// look: a comment or a weight line deep in the file is still seen, on its
// own line.
TEST(Dimacs, CommentsWeightLinesAndExtraEdgesFarIntoTheFile) {
  const int n = 200000;
  std::string text = "p edge " + std::to_string(n) + " " +
                     std::to_string(n - 1) + "\n";
  std::string weighted = text;
  int64_t weight_line = 0;
  for (int v = 2; v <= n; v++) {
    std::string edge =
        "e " + std::to_string(v - 1) + " " + std::to_string(v) + "\n";
    text += edge;
    weighted += edge;
    if (v == n / 2) text += "c halfway\n";
    if (v == n - 5) {
      weighted += "v 7 3\n";
      weight_line = v + 1;  // the problem line, v - 1 edges, this one
    }
  }
  EdgeGraph g = read_graph(write_temp("long.dimacs", text));
  ASSERT_EQ(g.m(), n - 1);
  EXPECT_EQ(g.edges.back().end1, n - 1);
  // The problem line, n - 1 edges and a comment, then the extra edge.
  const struct {
    std::string text;
    int64_t line;
    const char *fault;
  } refused[] = {{weighted, weight_line, "vertex weight line"},
                 {text + "e 1 3\n", n + 2, "more edges than the"}};
  for (const auto &c : refused) {
    try {
      read_graph(write_temp("refused.dimacs", c.text));
      ADD_FAILURE() << "accepted";
    } catch (const FormatError &e) {
      EXPECT_EQ(e.line, c.line) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos);
    }
  }
}

// A plain DIMACS file is read by the engine's reader on the file itself
// when nothing in it needs the watch; the result, graph or fault, must be
// the stream's to the byte. Big enough for the reader's threads.
struct ReadOutcome {
  bool read = false;
  EdgeGraph graph;
  int64_t line = 0;
  std::string fault;
};

ReadOutcome outcome(const std::function<EdgeGraph()> &read) {
  ReadOutcome o;
  try {
    o.graph = read();
    o.read = true;
  } catch (const FormatError &e) {
    o.line = e.line;
    o.fault = e.what();
  }
  return o;
}

void expect_same(const ReadOutcome &a, const ReadOutcome &b) {
  ASSERT_EQ(a.read, b.read) << a.fault << " / " << b.fault;
  EXPECT_EQ(a.line, b.line);
  EXPECT_EQ(a.fault, b.fault);
  EXPECT_EQ(a.graph.n, b.graph.n);
  EXPECT_EQ(a.graph.announced_edges, b.graph.announced_edges);
  ASSERT_EQ(a.graph.edges.size(), b.graph.edges.size());
  for (size_t e = 0; e < a.graph.edges.size(); e++)
    ASSERT_TRUE(a.graph.edges[e].end1 == b.graph.edges[e].end1 &&
                a.graph.edges[e].end2 == b.graph.edges[e].end2)
        << "edge " << e;
}

// The file itself when it can (and whether it was), and the stream.
void read_both_ways(const std::string &path, bool itself) {
  ReadOutcome direct = outcome([&] { return read_graph(path); });
  EXPECT_EQ(dimacs_read_file_itself, itself);
  ReadOutcome stream = outcome([&] {
    InputStream in;
    std::string why;
    if (!open_input(path, in, why)) throw FormatError(0, why);
    in.path.clear();  // as standard input is read
    return read_dimacs(in, {});
  });
  expect_same(direct, stream);
}

TEST(Dimacs, TheFileItselfReadsAsTheStream) {
  for (const char *f : {"petersen.dimacs", "clique5.dimacs"}) {
    SCOPED_TRACE(f);
    read_both_ways(fixtures + "/" + f, true);
  }
  // 1.3M edges on 10^5 vertices, some repeated, in assorted spacing.
  const int n = 100000, m = 1300000;
  std::string head = "c generated\np edge " + std::to_string(n) + " ";
  std::string body;
  uint64_t x = 12345;
  for (int e = 0; e < m; e++) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    int a = int(x >> 33) % n + 1, b = int(x >> 13) % n + 1;
    if (a == b) b = a % n + 1;
    if (e % 1000 == 7) body += "e " + std::to_string(a) + "\t+" +
                               std::to_string(b) + "  \n";
    else body += "e " + std::to_string(a) + " " + std::to_string(b) + "\n";
    if (e % 50000 == 9) body += "e " + std::to_string(a) + " " +
                                std::to_string(b) + "\n", e++;
  }
  const std::string counts = std::to_string(m) + "\n";
  auto late = [&](const std::string &line) {
    size_t at = body.rfind('\n', body.size() - 1000) + 1;
    // Room for the line's edge, so that only the line itself matters.
    return head + std::to_string(m + 1) + "\n" + body.substr(0, at) + line +
           body.substr(at);
  };
  std::string crlf;
  for (char c : head + counts + body) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::string comments(70000, ' ');
  for (size_t i = 0; i < comments.size(); i += 70) comments.replace(i, 2, "\nc");
  const struct {
    const char *name;
    std::string text;
    bool itself;
  } cases[] = {
      {"plain", head + counts + body, true},
      {"crlf", crlf, true},
      {"fewer_edges", head + std::to_string(m + 5) + "\n" + body, true},
      {"long_number", late("e 0000000001 2\n"), true},
      {"range", late("e 1 " + std::to_string(n + 1) + "\n"), true},
      {"self_loop", late("e 5 5\n"), true},
      {"negative", late("e -3 4\n"), true},
      {"comment", late("c late\n"), false},
      {"early_comment", head + counts + "c blanked\n" + body, false},
      {"weight", late("v 3 9\n"), false},
      {"tag_p", late("p 1 2\n"), false},
      {"second_problem", late("p edge 9 9\n"), false},
      {"more_edges", head + std::to_string(m - 1) + "\n" + body, false},
      {"nul", late(std::string("e 1 2\0\n", 7)), false},
      {"long_head", comments.substr(1) + "\n" + head + counts + body, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    read_both_ways(write_temp(std::string(c.name) + ".dimacs", c.text),
                   c.itself);
  }
}

TEST(Refuses, EndlessAndBinaryInputEveryFormat) {
  // A NUL on the first line: /dev/zero ends at once instead of growing a
  // line or looking for a problem line forever.
  for (const FormatInfo &f : graph_formats()) {
    SCOPED_TRACE(f.name);
    try {
      read_graph("/dev/zero", f.format);
      ADD_FAILURE() << "accepted";
    } catch (const FormatError &e) {
      EXPECT_EQ(e.line, 1) << e.what();
      EXPECT_NE(std::string(e.what()).find("NUL"), std::string::npos) << e.what();
    }
  }
  // Eight megabytes of one line in 8 KB of gzip: refused by the formats of
  // short lines, read as words by the others, never held.
  std::string path = temp_path("line.gz");
  gzFile gz = gzopen(path.c_str(), "wb9");
  std::string chunk;
  for (int i = 0; i < 4096; i++) chunk += "1 ";
  for (int i = 0; i < 1024; i++) gzwrite(gz, chunk.data(), unsigned(chunk.size()));
  gzclose(gz);
  for (const FormatInfo &f : graph_formats()) {
    SCOPED_TRACE(f.name);
    EXPECT_THROW(read_graph(path, f.format), FormatError);
  }
}

TEST(Weights, IgnoredOnRequestAndAlikeWeightsRead) {
  ReadOptions ignore;
  ignore.ignore_weights = true;
  EdgeGraph star = read_graph(
      write_temp("star.graph", "5 4 010\n100 2 3 4 5\n1 1\n1 1\n1 1\n1 1\n"),
      std::nullopt, ignore);
  EXPECT_EQ(star.m(), 4);
  EdgeGraph dimacs = read_graph(
      write_temp("w.dimacs", "p edge 3 2\nv 1 100\ne 1 2\nc mid\nn 2 5\ne 2 3\n"),
      std::nullopt, ignore);
  ASSERT_EQ(dimacs.m(), 2);
  EXPECT_EQ(dimacs.edges[1].end1, 2);
  EXPECT_EQ(dimacs.edges[1].end2, 3);
  // The same weight everywhere weighs a cover by its size: nothing to
  // refuse. Vertex sizes are no weights.
  EdgeGraph alike = read_graph(
      write_temp("alike.graph", "3 2 110\n1 7 2\n5 7 1 3\n3 7 2\n"));
  EXPECT_EQ(alike.m(), 2);
}

TEST(Pace, TreewidthGraphsReadAsTheGraphsTheyAre) {
  // PACE's treewidth challenges write "p tw" over the same edge lines.
  std::string path = write_temp("t.gr", "c tw\np tw 3 2\n1 2\n2 3\n");
  EdgeGraph g = read_graph(path);
  EXPECT_EQ(g.format, GraphFormat::pace);
  ASSERT_EQ(g.m(), 2);
  EXPECT_EQ(g.edges[1].end1, 2);
  EXPECT_EQ(g.edges[1].end2, 3);
}

TEST(Table, NamesRoundTripAndEveryExtensionDetects) {
  for (const FormatInfo &f : graph_formats()) {
    EXPECT_EQ(parse_format_name(f.name), f.format);
    EXPECT_STREQ(format_name(f.format), f.name);
    for (const char *const *e = f.extensions; **e; e++)
      EXPECT_EQ(detect_format(std::string("g.") + *e + ".gz", ""), f.format)
          << *e;
  }
  EXPECT_EQ(parse_format_name("snap"), std::nullopt);
}

// A loop is an edge with one end: no independent set holds its vertex.
TEST(CoverFile, IndependentSetHoldingALoopedVertexIsRefused) {
  EdgeGraph g = read_graph(write_temp("loop.edges", "1 1\n1 2\n2 3\n"));
  CoverFile file =
      read_cover_file(write_temp("is", "c independent set\n1\n"), g);
  CoverCheck c = verify_cover_file(file, g, true);
  EXPECT_FALSE(c.valid);
  EXPECT_EQ(c.fault, "vertex 1 is listed but has a self-loop");
}

struct Reading {
  const char *text;
  bool complement;
  std::optional<std::string> write;
  bool independent_set;
  const char *refusal;  // a part of it; "" for none
  int64_t refusal_line;
  bool warned;
};

TEST(CoverFile, WhatTheFileSaysDecidesHowItIsChecked) {
  EdgeGraph g = read_graph(write_temp("p3.edges", "1 2\n2 3\n"));
  const Reading cases[] = {
      {"s vc 3 1\n2\n", false, {}, false, "", 0, false},
      {"1 3\n", false, {}, false, "", 0, false},
      {"c independent set size 2\n1\n3\n", false, {}, true, "", 0, false},
      {"c solved on the complement graph\nc clique size 2\n1\n2\n", true, {},
       true, "", 0, false},
      // Checked against the graph itself, a clique would be taken for an
      // independent set and refused for the edge it must have.
      {"c solved on the complement graph\nc clique size 2\n1\n2\n", false, {},
       true, "a clique of the graph, which is an independent set of its "
             "complement: check it with --complement", 2, false},
      {"c clique\n1\n2\n", false, {}, true, "--complement", 1, false},
      {"c solved on the complement graph\nc vertex cover size 1\ns vc 3 1\n2\n",
       false, {}, false, "a cover of the complement graph", 0, false},
      {"c independent set\n1\n", false, std::string("cover"), false, "", 0,
       true},
  };
  for (const Reading &c : cases) {
    SCOPED_TRACE(c.text);
    CoverFile file = read_cover_file(write_temp("cover", c.text), g);
    CoverReading r = cover_reading(file, c.complement, c.write);
    EXPECT_EQ(r.independent_set, c.independent_set);
    EXPECT_EQ(!r.warning.empty(), c.warned) << r.warning;
    if (*c.refusal) {
      ASSERT_TRUE(r.refusal);
      EXPECT_EQ(r.refusal->line, c.refusal_line);
      EXPECT_NE(r.refusal->reason.find(c.refusal), std::string::npos)
          << r.refusal->reason;
    } else {
      EXPECT_FALSE(r.refusal) << r.refusal->reason;
    }
  }
}

TEST(CoverFile, FaultsWithTheirLines) {
  EdgeGraph g = read_graph(write_temp("p3.edges", "1 2\n2 3\n"));
  const Refusal cases[] = {
      {"contradiction", GraphFormat::dimacs, "c clique\ns vc 3 1\n2\n", 2,
       "says it lists a cover, line 1 a clique"},
      {"junk", GraphFormat::dimacs, "1\n2 x\n", 2, "\"x\" is not a vertex id"},
      {"solution", GraphFormat::dimacs, "s vc 3\n", 1, "\"s vc N K\""},
      {"nul", GraphFormat::dimacs, std::string("2\n\0", 3), 2, "NUL"},
      {"long", GraphFormat::dimacs, std::string(5000, '7'), 1, "a word of"},
  };
  for (const Refusal &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      read_cover_file(write_temp("cover", c.text), g);
      ADD_FAILURE() << "accepted";
    } catch (const FormatError &e) {
      EXPECT_EQ(e.line, c.line) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos)
          << e.what();
    }
  }
  // A vertex the graph lacks is the check's fault, with its line.
  CoverFile f = read_cover_file(write_temp("cover", "2\n2 4\n"), g);
  EXPECT_EQ(f.repeated, 1);
  CoverCheck c = verify_cover_file(f, g, false);
  EXPECT_FALSE(c.valid);
  EXPECT_EQ(c.fault_line, 2);
  EXPECT_EQ(c.fault, "vertex 4 is not a vertex of the graph");
}

TEST(CoverFile, NamesOfTheGraphFile) {
  // "cat" is a vertex here, not a comment.
  EdgeGraph g = read_graph(write_temp("n.edges", "cat dog\ndog 7\n"));
  CoverCheck ok = verify_cover_file(
      read_cover_file(write_temp("cover", "c cover\ndog\n"), g), g, false);
  EXPECT_TRUE(ok.valid) << ok.fault;
  CoverCheck set = verify_cover_file(
      read_cover_file(write_temp("set", "cat 07\n"), g), g, true);
  EXPECT_TRUE(set.valid) << set.fault;
  CoverCheck bad = verify_cover_file(
      read_cover_file(write_temp("cover", "cat\n"), g), g, false);
  EXPECT_EQ(bad.fault, "edge dog - 7 is not covered");
  // A word alone that names a vertex is that vertex, "c" and "s" too; one
  // that names none, or a longer line, is still a comment.
  EdgeGraph cs = read_graph(write_temp("cs.edges", "c x\ns x\n"));
  CoverFile both = read_cover_file(write_temp("cover", "c a note\nc\ns\n"), cs);
  EXPECT_EQ(both.cover, (CoverFlags{0, 1, 0, 1}));
  EXPECT_FALSE(both.stranger);
  CoverFile note = read_cover_file(write_temp("cover", "c\ndog\n"), g);
  EXPECT_FALSE(note.stranger);
  EXPECT_THROW(read_cover_file(write_temp("cover", "s\n"), g), FormatError);
}

}  // namespace
