// vcsolve's choice between the classic search and the search for large
// covers, and the large search behind the front end's usual promises:
// verified answers, --jobs, --trace and interrupts.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "support/run_process.h"

namespace {

using json = nlohmann::json;
const std::string vcsolve = VCSOLVE_BINARY;
const std::string frb30 = std::string(VCOVER_DATA) + "/frb30-15-1.mis";

json parse(const Ran &r) {
  EXPECT_EQ(r.status, 0) << r.err;
  return json::parse(r.out);
}

// A uniform random graph large enough that a search has work for
// seconds.
const std::string &busy_graph() {
  static std::string path = [] {
    std::string p = temp_path("busy.dimacs");
    std::ofstream out(p);
    const int n = 20000, m = 100000;
    std::mt19937 rng(5);
    out << "p edge " << n << " " << m << "\n";
    for (int i = 0; i < m; i++) {
      int a = int(rng() % n) + 1, b = int(rng() % (n - 1)) + 1;
      out << "e " << a << " " << (b >= a ? b + 1 : b) << "\n";
    }
    return p;
  }();
  return path;
}

TEST(VcsolveSearchChoice, SmallCoversKeepTheClassicSearchAndItsMoves) {
  json automatic = parse(run_program({vcsolve, frb30, "--time", "1", "--json"}));
  json classic = parse(run_program(
      {vcsolve, frb30, "--time", "1", "--json", "--search", "classic"}));
  EXPECT_EQ(automatic["search"], "classic");
  EXPECT_EQ(classic["search"], "classic");
  EXPECT_EQ(automatic["size"], classic["size"]);
  EXPECT_EQ(automatic["step"], classic["step"]);
  Ran bad = run_program({vcsolve, frb30, "--search", "fast"});
  EXPECT_EQ(bad.status, 1);
}

TEST(VcsolveSearchChoice, LargeSearchAnswersAreVerifiedWithJobsAndTrace) {
  for (int jobs : {1, 2}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    std::string trace = temp_path("trace.csv"), cover = temp_path("cover");
    json j = parse(run_program({vcsolve, busy_graph(), "--time", "1", "--json",
                                "--search", "large", "--jobs",
                                std::to_string(jobs), "--trace", trace,
                                "--output", cover}));
    EXPECT_EQ(j["search"], "large");
    EXPECT_EQ(j["verified"], true);
    EXPECT_LT(j["size"].get<int>(), 20000);
    EXPECT_EQ(run_program({vcsolve, busy_graph(), "--verify", cover}).status, 0);
    // The header, then a row per improvement of each job; the smallest
    // is the answer.
    std::ifstream in(trace);
    std::string line;
    std::getline(in, line);
    int rows = 0, smallest = INT32_MAX;
    while (std::getline(in, line)) {
      rows++;
      int size = std::stoi(line.substr(line.find(',', line.find(',') + 1) + 1));
      smallest = std::min(smallest, size);
    }
    EXPECT_GE(rows, 2);
    EXPECT_EQ(smallest, j["size"].get<int>());
  }
}

TEST(VcsolveSearchChoice, InterruptedLargeSearchGivesItsBestCover) {
  for (int jobs : {1, 2}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    std::string cover = temp_path("cover");
    Started s = start_program({vcsolve, busy_graph(), "--time", "60", "--json",
                               "--search", "large", "--output", cover,
                               "--jobs", std::to_string(jobs), "--progress"});
    // Interrupted in the search, once a first cover is there (an
    // interrupt before it has no cover to give, which is another test's).
    auto asked = std::chrono::steady_clock::now();
    while (read_file(s.err_path).find("c phase first cover") ==
               std::string::npos &&
           std::chrono::steady_clock::now() - asked < std::chrono::seconds(60))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(s.pid, SIGINT);
    json j = parse(finish_program(s));
    EXPECT_EQ(j["interrupted"], true);
    EXPECT_EQ(j["verified"], true);
    EXPECT_EQ(run_program({vcsolve, busy_graph(), "--verify", cover}).status, 0);
  }
}

// Just over the size from which the bounds are computed beside the
// search, with a few vertices of degree 1 so that the kernel is not the
// graph as read.
const std::string &bound_graph() {
  static std::string path = [] {
    std::string p = temp_path("bound.dimacs");
    std::ofstream out(p);
    const int n = 150000, m = 1100000, pendant = 20;
    std::mt19937 rng(9);
    out << "p edge " << n + pendant << " " << m + pendant << "\n";
    for (int i = 0; i < m; i++) {
      int a = int(rng() % n) + 1, b = int(rng() % (n - 1)) + 1;
      out << "e " << a << " " << (b >= a ? b + 1 : b) << "\n";
    }
    for (int i = 1; i <= pendant; i++) out << "e " << n + i << " " << i << "\n";
    return p;
  }();
  return path;
}

// The bounds computed beside the search are those computed before it
// (as they are when a kernel file is asked for), with one search and
// with several, and interrupted runs still answer.
TEST(VcsolveLateBound, SameBoundsAsBeforeTheSearch) {
  // Any cover meets the target: the search ends at the first one.
  const std::string any = "200000";
  json before = parse(run_program({vcsolve, bound_graph(), "--time", "60",
                                   "--target", any, "--json", "--kernel",
                                   "/dev/null"}));
  ASSERT_GT(before["reduction"]["clique_bound"].get<int64_t>(), 0);
  for (int jobs : {1, 2}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    Ran ran = run_program({vcsolve, bound_graph(), "--time", "60", "--target",
                           any, "--json", "--progress", "--jobs",
                           std::to_string(jobs)});
    // Left for later indeed.
    EXPECT_NE(ran.err.find("so far"), std::string::npos) << ran.err;
    json beside = parse(ran);
    for (const char *key : {"lp_bound", "clique_bound", "kernel_n", "offset"})
      EXPECT_EQ(beside["reduction"][key], before["reduction"][key]) << key;
    EXPECT_EQ(beside["lower_bound"], before["lower_bound"]);
    EXPECT_EQ(beside["verified"], true);
  }
}

// A random geometric graph whose kernel is just over the size from which
// the bounds are computed beside the search: points in the unit square
// joined when closer than the radius that gives about 2,500,000 edges
// (the kernel keeps about 60% of them, as on the benchmark's graph).
const std::string &geometric_graph() {
  static std::string path = [] {
    const int n = 250000;
    const double radius = std::sqrt(2.0 * 2500000 / (3.14159265 * n * n));
    const int cells = int(1 / radius);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> x(n), y(n);
    std::vector<std::vector<int>> cell(size_t(cells) * cells);
    auto at = [&](double c) { return std::min(cells - 1, int(c * cells)); };
    for (int v = 0; v < n; v++) {
      x[v] = unit(rng), y[v] = unit(rng);
      cell[size_t(at(x[v])) * cells + at(y[v])].push_back(v);
    }
    std::vector<std::pair<int, int>> edges;
    for (int v = 0; v < n; v++)
      for (int i = std::max(0, at(x[v]) - 1);
           i <= std::min(cells - 1, at(x[v]) + 1); i++)
        for (int j = std::max(0, at(y[v]) - 1);
             j <= std::min(cells - 1, at(y[v]) + 1); j++)
          for (int u : cell[size_t(i) * cells + j])
            if (u > v && std::hypot(x[u] - x[v], y[u] - y[v]) < radius)
              edges.push_back({v + 1, u + 1});
    std::string p = temp_path("geometric.dimacs");
    std::ofstream out(p);
    out << "p edge " << n << " " << edges.size() << "\n";
    for (auto [a, b] : edges) out << "e " << a << " " << b << "\n";
    return p;
  }();
  return path;
}

// Beside the search the clique-cover bound goes on improving where it is
// the bound (a geometric graph), from the figure the reduction stage
// computes before a search, and stays sound: never above a verified cover.
TEST(VcsolveLateBound, CliqueBoundImprovesBesideTheSearch) {
  // The local search alone: the exact stage would bring a bound of its
  // own.
  json before =
      parse(run_program({vcsolve, geometric_graph(), "--time", "0.1", "--json",
                         "--method", "search", "--kernel", "/dev/null"}));
  Ran ran = run_program({vcsolve, geometric_graph(), "--time", "4", "--json",
                         "--method", "search", "--progress"});
  json beside = parse(ran);
  const int64_t first = before["reduction"]["clique_bound"].get<int64_t>();
  ASSERT_GT(first, before["reduction"]["lp_bound"].get<int64_t>());
  EXPECT_GT(beside["reduction"]["clique_bound"].get<int64_t>(), first)
      << ran.err;
  EXPECT_EQ(beside["lower_bound"], beside["reduction"]["clique_bound"]);
  EXPECT_EQ(beside["verified"], true);
  EXPECT_LE(beside["lower_bound"].get<int64_t>(),
            beside["size"].get<int64_t>());
  EXPECT_NE(ran.err.find("so far"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("c phase lower bound: " + std::to_string(first)),
            std::string::npos)
      << ran.err;
}

// On a graph the large search is for, the first cover is there before the
// reduction ends, and a stop from then on answers with a verified cover
// instead of none; the classic search builds no such cover.
TEST(VcsolveFirstCover, BeforeTheKernelAndAnAnswerFromThenOn) {
  auto at = [](const std::string &err, const std::string &line) {
    return err.find("c phase " + line);
  };
  const std::string any = "200000";
  struct Case {
    const char *search, *jobs;
  };
  for (Case c : {Case{"auto", "1"}, Case{"auto", "2"}, Case{"classic", "1"}}) {
    SCOPED_TRACE(std::string(c.search) + " jobs " + c.jobs);
    Ran ran = run_program({vcsolve, bound_graph(), "--time", "60", "--target",
                           any, "--json", "--progress", "--search", c.search,
                           "--jobs", c.jobs});
    json j = parse(ran);
    EXPECT_EQ(j["verified"], true);
    ASSERT_NE(at(ran.err, "first cover"), std::string::npos) << ran.err;
    EXPECT_EQ(at(ran.err, "first cover") < at(ran.err, "reduction"),
              std::string(c.search) == "auto")
        << ran.err;
  }
  std::string cover = temp_path("cover");
  Started s = start_program({vcsolve, bound_graph(), "--time", "60", "--json",
                             "--output", cover, "--progress"});
  auto asked = std::chrono::steady_clock::now();
  while (at(read_file(s.err_path), "first cover") == std::string::npos &&
         std::chrono::steady_clock::now() - asked < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kill(s.pid, SIGINT);
  json j = parse(finish_program(s));
  EXPECT_EQ(j["interrupted"], true);
  EXPECT_EQ(j["verified"], true);
  EXPECT_EQ(run_program({vcsolve, bound_graph(), "--verify", cover}).status, 0);
}

// A large graph's edges are let go during the search and its file read
// again for the final verification: the answer is verified against the
// file, even one removed meanwhile (a cleaned-up temporary file); a file
// rewritten meanwhile fails the verification (exit 3) instead of passing
// unchecked; and standard input, which cannot be read again, is kept and
// verified as before.
TEST(VcsolveLargeInput, FinalVerificationReadsTheFileAgain) {
  const std::string copy = temp_path("bound-copy.dimacs");
  {
    std::ofstream out(copy);
    out << read_file(bound_graph());
  }
  const std::vector<std::string> args = {"--time", "1", "--json", "--method",
                                         "search", "--progress"};
  auto with = [&](const std::string &graph) {
    std::vector<std::string> a = {vcsolve, graph};
    a.insert(a.end(), args.begin(), args.end());
    return a;
  };
  json j = parse(run_program(with(copy)));
  EXPECT_EQ(j["verified"], true);
  EXPECT_EQ(j["m"], 1100020);
  json piped = parse(run_program(with("-"), copy));
  EXPECT_EQ(piped["verified"], true);

  // The same edges, one moved, written while the search runs.
  Started s = start_program(with(copy));
  auto asked = std::chrono::steady_clock::now();
  while (read_file(s.err_path).find("c phase first cover") ==
             std::string::npos &&
         std::chrono::steady_clock::now() - asked < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::string text = read_file(bound_graph());
  const size_t last = text.rfind("e ");
  text = text.substr(0, last) + "e 1 2\n";
  {
    std::ofstream out(copy);
    out << text;
  }
  Ran changed = finish_program(s);
  EXPECT_EQ(changed.status, 3) << changed.err;
  EXPECT_NE(changed.out.find("changed during the run"), std::string::npos)
      << changed.out;
  EXPECT_EQ(json::parse(changed.out)["unverified"], true) << changed.out;

  // The original edges again, the file removed once the search is under way
  // (the bound beside it reports after the edges were let go).
  {
    std::ofstream out(copy);
    out << read_file(bound_graph());
  }
  Started removed = start_program(with(copy));
  asked = std::chrono::steady_clock::now();
  while (read_file(removed.err_path).find("c phase lower bound") ==
             std::string::npos &&
         std::chrono::steady_clock::now() - asked < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::remove(copy.c_str());
  EXPECT_EQ(parse(finish_program(removed))["verified"], true);
}

}  // namespace
