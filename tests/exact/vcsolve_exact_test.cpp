// vcsolve with the exact stage, end to end: it proves what the reductions
// cannot, beside parallel searches too, prints a PACE answer file on
// standard output, and an interrupt in the tree still gives a verified
// cover and a sound bound.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.h"
#include "support/test_graph.h"

namespace {

const std::string vcsolve = VCSOLVE_BINARY;

nlohmann::json parse(const Ran &r) {
  EXPECT_EQ(r.status, 0) << r.err;
  return nlohmann::json::parse(r.out);
}

// Eight disjoint Petersen graphs: tau 48, but every bound the reductions
// give is 40, and the kernel is too large for the small exact solver.
std::string petersens() {
  std::string path = temp_path("exact_petersens.gr");
  std::ofstream out(path);
  out << "p td 80 120\n";
  const int outer[5][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 1}};
  for (int c = 0; c < 8; c++) {
    int b = 10 * c;
    for (auto [u, v] : outer) {
      out << b + u << " " << b + v << "\n";          // outer cycle
      out << b + u << " " << b + u + 5 << "\n";      // spoke
    }
    for (int i = 0; i < 5; i++)                       // inner pentagram
      out << b + 6 + i << " " << b + 6 + (i + 2) % 5 << "\n";
  }
  return path;
}

TEST(VcsolveExact, ProvesWhatTheBoundsCannot) {
  const std::string graph = petersens();
  nlohmann::json plain =
      parse(run_program({vcsolve, graph, "--time", "1", "--json",
                         "--method", "search"}));
  EXPECT_EQ(plain["size"], 48);
  EXPECT_EQ(plain["lower_bound"], 40);
  EXPECT_FALSE(plain["optimal"].get<bool>());
  EXPECT_EQ(plain["gap"], 8);
  EXPECT_FALSE(plain.contains("exact"));

  for (const char *jobs : {"1", "2"}) {
    nlohmann::json j = parse(run_program(
        {vcsolve, graph, "--time", "20", "--json", "--jobs", jobs}));
    EXPECT_EQ(j["solve_method"], "auto");
    EXPECT_EQ(j["size"], 48);
    EXPECT_EQ(j["lower_bound"], 48);
    EXPECT_EQ(j["gap"], 0);
    EXPECT_TRUE(j["optimal"].get<bool>()) << "jobs " << jobs;
    EXPECT_TRUE(j["verified"].get<bool>());
    const nlohmann::json &e = j["exact"];
    ASSERT_EQ(e["components"].size(), 8u);
    for (const nlohmann::json &c : e["components"]) {
      EXPECT_EQ(c["method"], "clique");
      EXPECT_EQ(c["n"], 10);
      EXPECT_EQ(c["lower_bound"], 6);
    }
    EXPECT_GE(e["nodes"].get<int>(), 8);
    EXPECT_EQ(e["lower_bound"], 48);
  }
}

// A kernel of thousands of vertices, sparse: a planted 3-colouring of 90
// vertices encoded at the clique-partition bound (a triangle per vertex,
// two linked triangles per edge and colour), beside eight Petersen graphs
// whose optimum is one above every bound. The search alone cannot prove
// its cover; auto proves the optimum on the kernel at its clique-partition
// bound: the SAT solver refutes the eight slacks the Petersen graphs need
// and finds the cover at the ninth.
TEST(VcsolveExact, AutoProvesALargeSparseKernel) {
  std::string path = temp_path("exact_colouring.gr");
  {
    std::mt19937 rng(4);
    const int k = 90;
    std::set<std::pair<int, int>> links;
    while (links.size() < 210) {
      int a = int(rng() % k), b = int(rng() % k);
      if (a % 3 != b % 3) links.insert({std::min(a, b), std::max(a, b)});
    }
    std::vector<std::pair<int, int>> edges;
    auto hub = [](int v, int i) { return 3 * v + i + 1; };
    for (int v = 0; v < k; v++)
      edges.insert(edges.end(), {{hub(v, 0), hub(v, 1)},
                                 {hub(v, 1), hub(v, 2)},
                                 {hub(v, 0), hub(v, 2)}});
    int n = 3 * k;
    for (auto [x, y] : links)
      for (int i = 0; i < 3; i++, n += 6) {
        for (int side = 0; side < 2; side++) {
          int p = n + 3 * side + 1;
          edges.insert(edges.end(), {{p, p + 1}, {p + 1, p + 2}, {p, p + 2},
                                     {p, hub(x, i)}, {p + 1, hub(y, i)}});
        }
        edges.push_back({n + 3, n + 6});
      }
    const int outer[5][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 1}};
    for (int c = 0; c < 8; c++, n += 10) {
      for (auto [u, v] : outer) {
        edges.push_back({n + u, n + v});
        edges.push_back({n + u, n + u + 5});
      }
      for (int i = 0; i < 5; i++)
        edges.push_back({n + 6 + i, n + 6 + (i + 2) % 5});
    }
    std::ofstream out(path);
    out << "p td " << n << " " << edges.size() << "\n";
    for (auto [a, b] : edges) out << a << " " << b << "\n";
  }
  // 2 * (90 + 210 * 6) for the triangles, 6 for each Petersen graph.
  const int tau = 2 * (90 + 210 * 6) + 8 * 6;
  nlohmann::json alone = parse(run_program(
      {vcsolve, path, "--time", "2", "--json", "--method", "search"}));
  EXPECT_FALSE(alone["optimal"].get<bool>());
  EXPECT_LT(alone["lower_bound"].get<int>(), tau);
  nlohmann::json j =
      parse(run_program({vcsolve, path, "--time", "20", "--json"}));
  EXPECT_EQ(j["size"], tau);
  EXPECT_TRUE(j["optimal"].get<bool>());
  EXPECT_TRUE(j["verified"].get<bool>());
  const nlohmann::json &last = j["exact"]["components"].back();
  EXPECT_GT(last["n"].get<int>(), 1100);
  EXPECT_EQ(last["method"], "partition");
  EXPECT_EQ(last["on"], "kernel");
  EXPECT_EQ(last["slack"], 8);
  EXPECT_TRUE(last["optimal"].get<bool>());
}

// Planted 3-SAT formulas encoded as covers (60 variables, 250 clauses of
// three), one with the eight clauses over three variables that no
// assignment meets: the reductions' bound is below V + 2C, the packed
// clique partition's (the variables' edges, the clauses' triangles, or
// what the reductions leave of them) is not, and the SAT solver finds the
// cover at slack 0, or refutes slack 0 and finds it at slack 1; with the
// reductions as without. Written as a PACE answer, the cover is checked
// here edge by edge.
TEST(VcsolveExact, SatFormulaCoverFoundAtThePartitionBound) {
  struct Row {
    bool core;
    int slack;
    bool reduce;
  };
  for (const Row row :
       {Row{false, 0, true}, Row{true, 1, true}, Row{true, 1, false}}) {
    SCOPED_TRACE(std::string(row.core ? "unsatisfiable" : "satisfiable") +
                 (row.reduce ? "" : ", --no-reduce"));
    std::mt19937 rng(7);
    const int variables = 60;
    std::vector<int> hidden(variables + 1);
    for (int &x : hidden) x = int(rng() % 2);
    std::vector<std::vector<int>> clauses;
    if (row.core)
      for (int signs = 0; signs < 8; signs++)
        clauses.push_back({signs & 1 ? 1 : -1, signs & 2 ? 2 : -2,
                           signs & 4 ? 3 : -3});
    while (clauses.size() < 250) {
      std::vector<int> clause;
      bool met = false;
      while (clause.size() < 3) {
        const int v = 1 + int(rng() % variables);
        if (std::find(clause.begin(), clause.end(), v) != clause.end() ||
            std::find(clause.begin(), clause.end(), -v) != clause.end())
          continue;
        const int l = rng() % 2 ? v : -v;
        met = met || (l > 0) == (hidden[size_t(v)] == 1);
        clause.push_back(l);
      }
      if (met) clauses.push_back(clause);
    }
    const std::vector<Edge> edges = sat_cover_edges(variables, clauses);
    const int n = 2 * variables + 3 * 250;
    const std::string path = write_temp_file(dimacs_text(n, edges));
    const int tau = variables + 2 * 250 + row.slack;

    nlohmann::json alone = parse(run_program(
        {vcsolve, path, "--time", "1", "--json", "--method", "search"}));
    EXPECT_LT(alone["reduction"]["clique_bound"].get<int>(), tau - row.slack);
    EXPECT_FALSE(alone.contains("exact"));

    std::vector<std::string> args = {vcsolve, path, "--time", "20", "--json"};
    if (!row.reduce) args.push_back("--no-reduce");
    nlohmann::json j = parse(run_program(args));
    EXPECT_EQ(j["size"], tau);
    EXPECT_EQ(j["lower_bound"], tau);
    EXPECT_TRUE(j["optimal"].get<bool>());
    EXPECT_TRUE(j["verified"].get<bool>());
    ASSERT_EQ(j["exact"]["components"].size(), 1u);
    const nlohmann::json &c = j["exact"]["components"][0];
    EXPECT_EQ(c["method"], "partition");
    EXPECT_EQ(c["on"], "kernel");
    EXPECT_EQ(c["slack"], row.slack);
    // The bound is the partition's: the kernel's vertices less its cliques,
    // plus the reductions' offset, plus the slack.
    EXPECT_EQ(j["reduction"]["offset"].get<int>() + c["n"].get<int>() -
                  c["cliques"].get<int>() + row.slack,
              tau);
    // Like every component, it counts the kernel's own vertices: with the
    // offset (which the reductions leave here) it adds up to the answer.
    if (row.reduce) {
      EXPECT_GT(j["reduction"]["offset"].get<int>(), 0);
    }
    EXPECT_EQ(j["reduction"]["offset"].get<int>() + c["size"].get<int>(), tau);
    EXPECT_EQ(c["lower_bound"], c["size"]);
    if (!row.reduce) {
      EXPECT_EQ(c["n"], n);
      EXPECT_EQ(c["cliques"], variables + 250);
    }
    // The reductions' figures stay theirs.
    EXPECT_GT(j["reduction"]["kernel_n"].get<int>(), 0);
    EXPECT_LT(j["reduction"]["offset"].get<int>(), tau / 2);

    args = {vcsolve, path, "--time", "20", "--write", "cover", "--output", "-"};
    if (!row.reduce) args.push_back("--no-reduce");
    Ran r = run_program(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::string line;
    std::set<int> cover;
    std::string header;
    while (std::getline(in, line)) {
      if (line.rfind("c ", 0) == 0) continue;
      if (line.rfind("s ", 0) == 0) {
        header = line;
        continue;
      }
      cover.insert(std::stoi(line));
    }
    EXPECT_EQ(header, "s vc " + std::to_string(n) + " " + std::to_string(tau));
    EXPECT_EQ(cover.size(), size_t(tau));
    for (const Edge &e : edges)
      EXPECT_TRUE(cover.count(e.end1) || cover.count(e.end2))
          << e.end1 << "-" << e.end2;
  }
}

// A PACE run: standard output is exactly an answer file the challenge's
// checker reads: comment lines, "s vc N K", then K vertices covering every
// edge, one per line, and nothing else.
TEST(VcsolveExact, PaceRunPrintsOnlyAValidAnswerFile) {
  const std::string graph = petersens();
  Ran r = run_program({vcsolve, graph, "--time", "5", "--write", "cover",
                       "--output", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream in(r.out);
  std::string line;
  std::vector<std::string> solution;
  while (std::getline(in, line))
    if (line.rfind("c ", 0) != 0) solution.push_back(line);
  ASSERT_EQ(solution.size(), 49u) << r.out;
  EXPECT_EQ(solution[0], "s vc 80 48");
  std::set<int> cover;
  for (size_t i = 1; i < solution.size(); i++) {
    size_t used = 0;
    int v = std::stoi(solution[i], &used);
    EXPECT_EQ(used, solution[i].size()) << solution[i];
    EXPECT_TRUE(v >= 1 && v <= 80);
    cover.insert(v);
  }
  EXPECT_EQ(cover.size(), 48u);
  std::ifstream file(graph);
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == 'c' || line[0] == 'p') continue;
    int a, b;
    std::istringstream(line) >> a >> b;
    EXPECT_TRUE(cover.count(a) || cover.count(b)) << a << "-" << b;
  }
}

// L(K12): 66 vertices (pairs of 1..12, joined when they share one), the
// minimum cover 66 - 6, where every bound the reductions give is lower.
// vcsolve proves it by matching, on the graph itself, beside a second
// search, and through --complement on the complement, as the DIMACS
// johnson graphs come; the cover it prints covers.
TEST(VcsolveExact, LineGraphProvenByMatching) {
  std::vector<std::pair<int, int>> pairs;
  for (int a = 0; a < 12; a++)
    for (int b = a + 1; b < 12; b++) pairs.push_back({a, b});
  std::vector<Edge> line, rest;
  for (size_t i = 0; i < pairs.size(); i++)
    for (size_t j = i + 1; j < pairs.size(); j++) {
      const auto [a, b] = pairs[i];
      const auto [c, d] = pairs[j];
      const bool share = a == c || a == d || b == c || b == d;
      (share ? line : rest).push_back({int(i) + 1, int(j) + 1});
    }
  const std::string graph = write_temp_file(dimacs_text(66, line));
  const std::string complement = write_temp_file(dimacs_text(66, rest));
  const std::vector<std::vector<std::string>> runs = {
      {graph},
      {graph, "--jobs", "2"},
      {complement, "--complement"},
  };
  for (const auto &args : runs) {
    std::vector<std::string> argv = {vcsolve};
    argv.insert(argv.end(), args.begin(), args.end());
    for (const char *a : {"--time", "30", "--json", "--output", "-"})
      argv.push_back(a);
    nlohmann::json j = parse(run_program(argv));
    const std::string what = args.back();
    EXPECT_EQ(j["size"], 60) << what;
    EXPECT_TRUE(j["optimal"].get<bool>()) << what;
    EXPECT_EQ(j["lower_bound"], 60) << what;
    EXPECT_TRUE(j["verified"].get<bool>()) << what;
    EXPECT_LT(j["reduction"]["lp_bound"].get<int>(), 60) << what;
    EXPECT_LT(j["reduction"]["clique_bound"].get<int>(), 60) << what;
    ASSERT_EQ(j["exact"]["components"].size(), 1u) << what;
    EXPECT_EQ(j["exact"]["components"][0]["method"], "matching") << what;
    if (args.size() == 1) {
      std::set<int> cover;
      for (int v : j["vertices"]) cover.insert(v);
      EXPECT_EQ(cover.size(), 60u);
      for (const Edge &e : line)
        EXPECT_TRUE(cover.count(e.end1) || cover.count(e.end2))
            << e.end1 << "-" << e.end2;
    }
  }
}

// A dense graph with a planted independent set, its clique-cover bound
// close to the optimum, where the automatic rule leaves the local search
// alone: with the tree asked for (--method exact) the clique local search
// runs in the tree's polls, and the answer (whichever found it) is the
// optimum, proven, and its cover, written as a PACE answer, covers every
// edge. BHOSLIB's close bound under the automatic rule: no local search.
TEST(VcsolveExact, DenseKernelAnsweredWithTheCliqueLocalSearchBeside) {
  const int n = 150, k = 36;
  std::mt19937 rng(9);
  std::vector<Edge> edges;
  for (int u = 1; u <= n; u++)
    for (int v = u + 1; v <= n; v++)
      if (!(u <= k && v <= k) && rng() % 100 < 30) edges.push_back({v, u});
  const std::string path = write_temp_file(dimacs_text(n, edges));
  // No other independent set comes near: G(150, 0.3) has none of 30.
  const int tau = n - k;

  // The display does not change the search: the same run, watched. The
  // clique-cover bound is within a fiftieth of the kernel of the optimum,
  // where the automatic rule gives the tree only a glimpse and no local
  // search: the tree is asked for.
  const Ran watched =
      run_program({vcsolve, path, "--time", "20", "--json", "--seed", "3",
                   "--progress", "--method", "exact"});
  nlohmann::json j = parse(watched);
  EXPECT_EQ(j["size"], tau);
  EXPECT_TRUE(j["optimal"].get<bool>());
  EXPECT_TRUE(j["verified"].get<bool>());
  ASSERT_TRUE(j["exact"].contains("clique_local")) << j.dump();
  const nlohmann::json &local = j["exact"]["clique_local"];
  // Its slices are a share of the tree's time, which may prove first.
  EXPECT_GE(local["size"].get<int>(), tau);
  EXPECT_GE(local["steps"].get<int>(), 0);

  // Its progress lines: the run's seconds first on every one, as on the
  // other lines, its own seconds named apart; the closing line's figures
  // are the report's.
  const std::regex shape(
      "c clique local ([0-9.]+)s (better|end) cover ([0-9]+) searched "
      "([0-9.]+)s steps ([0-9]+)");
  std::istringstream err(watched.err);
  std::string line;
  double last_run = 0;
  int ends = 0;
  int64_t last_better = -1;
  while (std::getline(err, line)) {
    if (line.rfind("c clique local", 0) != 0) continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    ASSERT_EQ(ends, 0) << "a line after the closing one: " << line;
    const double run = std::stod(m[1]), searched = std::stod(m[4]);
    EXPECT_GE(run, last_run) << line;
    EXPECT_GE(run + 0.05, searched) << line;
    last_run = run;
    const int64_t size = std::stoll(m[3]);
    if (m[2] == "better") {
      if (last_better >= 0) {
        EXPECT_LT(size, last_better) << line;
      }
      last_better = size;
      continue;
    }
    ends++;
    EXPECT_EQ(size, local["size"].get<int64_t>());
    if (last_better >= 0) {
      EXPECT_EQ(size, last_better);
    }
    EXPECT_EQ(std::stoll(m[5]), local["steps"].get<int64_t>());
    EXPECT_NEAR(searched, local["seconds"].get<double>(), 0.051);
    // The run's seconds, not the search's own: the short search had its
    // twentieth of the 20 s before it, and the tree ran around its slices.
    EXPECT_GE(run, 0.95) << line;
    EXPECT_GE(run + 0.05, j["exact"]["seconds"].get<double>()) << line;
    EXPECT_LE(run, j["total_wall"].get<double>() + 0.05) << line;
  }
  EXPECT_EQ(ends, 1) << watched.err;

  // The tree's lines likewise: the run's seconds first, the tree's own at
  // the end, after the short search's twentieth of the 20 s.
  const std::regex tree_shape(
      "c exact ([0-9.]+)s lower ([0-9]+) upper ([0-9]+) gap ([0-9]+) nodes "
      "([0-9]+) nodes/s [0-9.e+]+ searched ([0-9.]+)s");
  std::istringstream tree_err(watched.err);
  int tree_lines = 0;
  last_run = 0;
  while (std::getline(tree_err, line)) {
    if (line.rfind("c exact", 0) != 0) continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, tree_shape)) << line;
    tree_lines++;
    const double run = std::stod(m[1]), searched = std::stod(m[6]);
    const int64_t lower = std::stoll(m[2]), upper = std::stoll(m[3]);
    EXPECT_GE(run, last_run) << line;
    last_run = run;
    EXPECT_GE(run, searched + 0.9) << line;
    EXPECT_LE(run, j["total_wall"].get<double>() + 0.05) << line;
    EXPECT_LE(searched, j["exact"]["seconds"].get<double>() + 0.05) << line;
    EXPECT_LE(lower, tau) << line;
    EXPECT_GE(upper, tau) << line;
    EXPECT_EQ(std::stoll(m[4]), upper - lower) << line;
  }
  EXPECT_GE(tree_lines, 1) << watched.err;

  Ran r = run_program({vcsolve, path, "--time", "20", "--seed", "3",
                       "--write", "cover", "--output", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream in(r.out);
  std::set<int> cover;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != 'c' && line[0] != 's')
      cover.insert(std::stoi(line));
  EXPECT_EQ(cover.size(), size_t(tau));
  for (const Edge &e : edges)
    EXPECT_TRUE(cover.count(e.end1) || cover.count(e.end2))
        << e.end1 << "-" << e.end2;

  nlohmann::json frb = parse(run_program(
      {vcsolve, std::string(VCOVER_DATA) + "/frb30-15-1.mis", "--time", "2",
       "--json"}));
  EXPECT_FALSE(frb.contains("exact") && frb["exact"].contains("clique_local"));
}

// A random graph far beyond a quick proof; SIGINT while the tree runs.
TEST(VcsolveExact, InterruptInTheTreeReportsBestCoverAndBound) {
  std::string path = temp_path("exact_hard.dimacs");
  {
    std::mt19937 rng(4);
    std::vector<std::pair<int, int>> edges;
    const int n = 500;
    for (int u = 1; u <= n; u++)
      for (int v = u + 1; v <= n; v++)
        if (rng() % 100 < 4) edges.push_back({u, v});
    std::ofstream out(path);
    out << "p edge " << n << " " << edges.size() << "\n";
    for (auto [a, b] : edges) out << "e " << a << " " << b << "\n";
  }
  Started s = start_program({vcsolve, path, "--time", "10", "--json",
                             "--method", "exact", "--progress"});
  // A short search, then the tree for most of the time: the interrupt
  // waits for the tree's first progress line, which only the tree prints
  // (its lines come every 256 nodes, at no fixed second: under the
  // sanitizers on a loaded machine they can pass over any given one).
  for (int i = 0; i < 600; i++) {
    if (read_file(s.err_path).find("c exact ") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(s.pid, SIGINT);
  Ran r = finish_program(s);
  nlohmann::json j = parse(r);
  EXPECT_TRUE(j["interrupted"].get<bool>());
  EXPECT_TRUE(j["verified"].get<bool>());
  EXPECT_FALSE(j["optimal"].get<bool>());
  EXPECT_TRUE(j["exact"]["stopped"].get<bool>());
  EXPECT_LT(j["lower_bound"].get<int>(), j["size"].get<int>());
  EXPECT_EQ(j["gap"].get<int>(),
            j["size"].get<int>() - j["lower_bound"].get<int>());
  EXPECT_NE(r.err.find("c exact "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" gap "), std::string::npos);
  EXPECT_NE(r.err.find("nodes/s"), std::string::npos);
}

}  // namespace
