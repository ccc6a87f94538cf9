// vcsolve with the exact reduction stage: optimal answers without a
// search, the stop at the lower bound, --kernel and --no-reduce.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace {

const std::string vcsolve = VCSOLVE_BINARY;

// Vertices are numbered 1 to n, as DIMACS expects. The edge list may hold the same pair twice,
// since sparse_graph does not check its chords against edges already there.
struct Graph {
  int n = 0;
  std::vector<std::pair<int, int>> edges;
};

// The edge count in the header is the list's length, repeats included, so it matches the number of
// e lines. The stream closes on return, so the file is complete before a test starts vcsolve on
// it.
std::string write_dimacs(const std::string &name, const Graph &g) {
  std::string path = temp_path(name);
  std::ofstream out(path);
  out << "p edge " << g.n << " " << g.edges.size() << "\n";
  for (auto [a, b] : g.edges) out << "e " << a << " " << b << "\n";
  return path;
}

// A random tree with a few extra chords: sparse, reduces to nothing.
Graph sparse_graph(int n, int chords, uint32_t seed) {
  // The standard fixes the output of mt19937 for a given seed, and taking it modulo n avoids the
  // library-dependent distributions, so a seed gives the same graph everywhere.
  std::mt19937 rng(seed);
  Graph g;
  g.n = n;
  // Each vertex v hangs on an earlier one from 1 to v - 1, which gives a connected tree of n - 1
  // edges. For v = 2 the modulus is 1, so the parent is 1.
  for (int v = 2; v <= n; v++)
    g.edges.push_back({static_cast<int>(rng() % (v - 1)) + 1, v});
  for (int i = 0; i < chords; i++) {
    int a = static_cast<int>(rng() % n) + 1, b = static_cast<int>(rng() % n) + 1;
    // A chord that would be a self-loop is dropped, not redrawn, so the graph may get fewer than
    // the requested chords.
    if (a != b) g.edges.push_back({a, b});
  }
  return g;
}

// Disjoint 3-cubes after the existing vertices: no rule reduces a cube
// (3-regular, no triangle, its LP all halves with no crown), yet its LP
// bound of 4 is its optimum.
void add_cubes(Graph &g, int count) {
  for (int c = 0; c < count; c++) {
    // Corners are 3-bit numbers, and an edge flips one bit. Adding it just from the end where the
    // bit is clear lists it once: corner 0 gives three edges, corner 7 none, 12 in all.
    for (int a = 0; a < 8; a++)
      for (int bit : {1, 2, 4})
        if (!(a & bit)) g.edges.push_back({g.n + 1 + a, g.n + 1 + (a | bit)});
    // Moves the base for the next cube, so cubes share no vertex with each other or with the graph
    // before them.
    g.n += 8;
  }
}

double last_run_seconds = 0;  // of the last run_json

// Fills ran before parsing. If the output is not JSON, parse throws and the test fails here,
// before its own check of the exit status.
nlohmann::json run_json(const std::vector<std::string> &args, Ran &ran) {
  std::vector<std::string> argv = {vcsolve};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back("--json");
  auto start = std::chrono::steady_clock::now();
  ran = run_program(argv);
  last_run_seconds = std::chrono::duration<double>(
                         std::chrono::steady_clock::now() - start)
                         .count();
  return nlohmann::json::parse(ran.out);
}

TEST(VcsolveReduce, SparseGraphIsSolvedExactlyWithoutWaitingForTheTime) {
  Graph g = sparse_graph(3000, 300, 5);
  std::string graph = write_dimacs("reduce_sparse.dimacs", g);
  std::string cover = temp_path("reduce_sparse.cover");
  Ran ran;
  nlohmann::json j =
      run_json({graph, "--time", "60", "--output", cover}, ran);
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_TRUE(j["verified"].get<bool>());
  EXPECT_TRUE(j["optimal"].get<bool>());
  EXPECT_EQ(j["size"], j["lower_bound"]);
  EXPECT_LT(last_run_seconds, 10.0);  // --time 60: no search ran to the end
  const nlohmann::json &red = j["reduction"];
  EXPECT_TRUE(red["enabled"].get<bool>());
  // The offset alone makes up the whole cover, so the kernel adds nothing to it.
  EXPECT_EQ(red["offset"], j["size"]);
  EXPECT_GT(red["rules"]["degree1"]["applications"].get<int>(), 0);
  // A second process checks the written cover file against the graph, so the result does not rest
  // on the first run's own "verified" field.
  Ran check = run_program({vcsolve, graph, "--verify", cover});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("cover size = " + j["size"].dump()),
            std::string::npos)
      << check.out;
}

TEST(VcsolveReduce, SearchOnTheKernelStopsAtTheBound) {
  Graph g;
  // 40 cubes give 40 * 8 = 320 vertices and an optimum of 40 * 4 = 160. Four disjoint edges in a
  // cube need four cover vertices, and the four corners of even parity suffice.
  add_cubes(g, 40);
  std::string graph = write_dimacs("reduce_cubes.dimacs", g);
  for (const char *jobs : {"1", "3"}) {
    Ran ran;
    nlohmann::json j =
        run_json({graph, "--time", "60", "--jobs", jobs}, ran);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(j["reduction"]["kernel_n"], 320);
    EXPECT_EQ(j["size"], 160) << jobs;
    EXPECT_EQ(j["lower_bound"], 160);
    EXPECT_TRUE(j["optimal"].get<bool>());
    EXPECT_LT(last_run_seconds, 10.0) << jobs;  // not the 60 s of --time
  }
}

TEST(VcsolveReduce, KernelFileHoldsTheKernelAndItsOffset) {
  // The tree reduces away, the cubes stay as the kernel.
  Graph g = sparse_graph(200, 0, 9);
  add_cubes(g, 3);
  std::string graph = write_dimacs("reduce_kernel.dimacs", g);
  std::string kernel = temp_path("reduce_kernel.kernel");
  Ran ran;
  nlohmann::json j =
      run_json({graph, "--time", "5", "--kernel", kernel}, ran);
  ASSERT_EQ(ran.status, 0) << ran.err;
  std::istringstream in(read_file(kernel));
  // The -1 values make a missing offset or header line fail the comparisons below instead of
  // passing as zero.
  int offset = -1, n = -1, m = -1, edges = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("c offset ", 0) == 0) offset = std::stoi(line.substr(9));
    if (line.rfind("p edge ", 0) == 0)
      std::istringstream(line.substr(7)) >> n >> m;
    if (line.rfind("e ", 0) == 0) edges++;
  }
  EXPECT_EQ(offset, j["reduction"]["offset"].get<int>());
  EXPECT_EQ(n, j["reduction"]["kernel_n"].get<int>());
  EXPECT_EQ(m, j["reduction"]["kernel_m"].get<int>());
  EXPECT_EQ(edges, m);
  // Three cubes of 8 vertices: nothing of the 200-vertex tree is left.
  EXPECT_EQ(n, 24);
  // The kernel is a graph vcsolve reads: its optimum plus the offset is
  // the graph's.
  Ran kr;
  // With --no-reduce the search has to solve the kernel itself, and the offset read from the file
  // is added just once, below.
  nlohmann::json k = run_json({kernel, "--time", "5", "--no-reduce"}, kr);
  ASSERT_EQ(kr.status, 0) << kr.err;
  EXPECT_EQ(k["size"].get<int>() + offset, j["size"].get<int>());
}

TEST(VcsolveReduce, NoReduceSearchesTheWholeGraphAndStillBounds) {
  Graph g = sparse_graph(500, 50, 3);
  std::string graph = write_dimacs("reduce_plain.dimacs", g);
  Ran ran;
  nlohmann::json j =
      run_json({graph, "--time", "1", "--no-reduce"}, ran);
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_FALSE(j["reduction"]["enabled"].get<bool>());
  EXPECT_EQ(j["reduction"]["kernel_n"], 500);
  // Without the reduction the bound need not meet the size, so the test asks for a valid order,
  // not for optimality.
  EXPECT_LE(j["lower_bound"].get<int>(), j["size"].get<int>());
  EXPECT_TRUE(j["verified"].get<bool>());
  // A kernel file cannot be asked for with the reduction switched off: the combination must exit
  // with status 1.
  Ran both = run_program({vcsolve, graph, "--no-reduce", "--kernel",
                          temp_path("reduce_plain.kernel")});
  EXPECT_EQ(both.status, 1) << both.err;
}

TEST(VcsolveReduce, ProgressShowsTheReductionStatistics) {
  Graph g = sparse_graph(300, 20, 4);
  std::string graph = write_dimacs("reduce_progress.dimacs", g);
  Ran shown = run_program({vcsolve, graph, "--time", "1", "--progress"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // The statistics are expected on stderr and the result on stdout, so progress output does not
  // mix with the solution.
  EXPECT_NE(shown.err.find("vcsolve: reduction: 300 vertices"),
            std::string::npos)
      << shown.err;
  EXPECT_NE(shown.out.find("c optimal"), std::string::npos) << shown.out;
  Ran quiet = run_program({vcsolve, graph, "--time", "1", "--quiet"});
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
