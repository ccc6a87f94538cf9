// The readers, in process: every format of the same graph gives the same
// edges, and every kind of fault is refused with its line.
#include "formats/graph_formats.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <utility>

#include "vcsolve/run_process.h"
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
  };
  for (const Detection &c : cases)
    EXPECT_EQ(detect_format(c.path, c.head), c.format)
        << c.path << ": " << c.head;
}

struct Refusal {
  const char *name;
  GraphFormat format;
  const char *text;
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
        Refusal{"edgelist_token", GraphFormat::edgelist, "1 2\n2 x\n", 2,
                "vertex \"x\" is not an integer"},
        Refusal{"edgelist_one", GraphFormat::edgelist, "1 2\n3\n", 2,
                "two vertices"},
        Refusal{"edgelist_huge", GraphFormat::edgelist,
                "1 99999999999999999999\n", 1, "not an integer"},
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

// A loop is an edge with one end: no independent set holds its vertex.
TEST(CoverFile, IndependentSetHoldingALoopedVertexIsRefused) {
  EdgeGraph g = read_graph(write_temp("loop.edges", "1 1\n1 2\n2 3\n"));
  CoverFile file =
      read_cover_file(write_temp("is", "c independent set\n1\n"), g);
  CoverCheck c = verify_cover_file(file, g, true);
  EXPECT_FALSE(c.valid);
  EXPECT_EQ(c.fault, "vertex 1 is listed but has a self-loop");
}

}  // namespace
