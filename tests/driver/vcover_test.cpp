// End to end: the built vcover program, its whole standard output (times
// masked) and its exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/test_graph.h"

namespace {

// The program's argument string split at blanks.
Ran run_vcover(const std::string &args,
               const std::string &stdout_path = "") {
  // The program's own path takes argv[0], so an empty args string runs it with no arguments at
  // all. Since the string is split at blanks, a graph path containing one would arrive as two
  // arguments.
  std::vector<std::string> argv{VCOVER_BINARY};
  std::istringstream words(args);
  for (std::string word; words >> word;) argv.push_back(word);
  return run_program(argv, "", stdout_path);
}

// Replaces only the figures after the two time labels, so sizes and step counts are still compared
// exactly. For example, "c initial solution time = 12" becomes "c initial solution time = T". The
// two patterns match different lines, so the order of the replacements does not matter.
std::string mask_times(const std::string &out) {
  static const std::regex initial("c initial solution time = [0-9]+");
  static const std::regex solve("c solveTime = [0-9.e+]+");
  return std::regex_replace(
      std::regex_replace(out, initial, "c initial solution time = T"), solve,
      "c solveTime = T");
}

// Builds a successful run's whole report with the times already masked, so it must be compared
// with the output of mask_times(), not with the raw text.
std::string result(int initial, int best, int steps) {
  return "c initial solution size = " + std::to_string(initial) +
         "\nc initial solution time = T\nc Best found vertex cover size = " +
         std::to_string(best) + "\nc searchSteps = " + std::to_string(steps) +
         "\nc solveTime = T\n";
}

// Ends the output of every refused graph. Most refusals print a line with the reason before it; a
// missing file gives this line alone.
const std::string refused = "can't open instance file\n";

struct Case {
  const char *name;
  const char *graph;  // nullptr: args used as they are
  const char *args;   // after the graph path
  std::string out;
  int status;
};

class Vcover : public ::testing::TestWithParam<Case> {};

// A graph given as text goes to a temporary file whose path is put before the other arguments. The
// file is removed before the checks, and only when one was written, as path stays empty otherwise.
// Refusals are expected on standard output, so standard error must be empty in every case.
TEST_P(Vcover, Output) {
  const Case &c = GetParam();
  std::string args = c.args;
  std::string path;
  if (c.graph) {
    path = write_temp_file(c.graph);
    args = path + " " + args;
  }
  Ran run = run_vcover(args);
  if (!path.empty()) std::remove(path.c_str());
  EXPECT_EQ(mask_times(run.out), c.out);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, c.status);
}

// The program wants exactly four arguments: graph, target, seed and seconds. A first cover already
// at or below the target ends the run with 0 steps, as when the path's cover of 1 meets a target
// of 9. Missing the target is no error: the triangle needs 2 vertices, so a target of 1 with a
// limit of 0 still reports size 2 and exits with 0.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, Vcover,
    ::testing::Values(
        Case{"no_arguments", nullptr, "", "usage: \n", 1},
        Case{"three_arguments", nullptr, "g 1 2", "usage: \n", 1},
        Case{"five_arguments", nullptr, "g 1 2 3 4", "usage: \n", 1},
        Case{"missing_file", nullptr, "/nonexistent 1 1 1", refused, 255},
        Case{"directory", nullptr, "/tmp 1 1 1",
             "the path is a directory, not a graph file\n" + refused, 255},
        Case{"no_problem_line", "c nothing\n", "1 1 1",
             "the file has no problem line (\"p edge N M\")\n" + refused,
             255},
        Case{"negative_count", "p edge -1 0\n", "1 1 1",
             "line 1: negative count on the problem line\n" + refused, 255},
        Case{"count_too_large", "p edge 3 99999999999\n", "1 1 1",
             "line 1: a count on the problem line does not fit in 32 "
             "bits\n" + refused, 255},
        Case{"short_section", "p edge 3 4\ne 1 2\ne 2 3\n", "1 1 1",
             "line 3: the edge section ends after 2 of the 4 edges the "
             "problem line announces\n" + refused, 255},
        Case{"long_tag", "p edge 3 1\nedge 1 2\n", "1 1 1",
             "line 2: edge tag \"edge\" is more than one character\n" +
                 refused, 255},
        Case{"not_a_number", "p edge 3 1\ne 1 two\n", "1 1 1",
             "line 2: vertex \"two\" is not a decimal integer\n" + refused,
             255},
        Case{"vertex_outside", "p edge 3 1\ne 1 4\n", "1 1 1",
             "line 2: vertex 4 is outside 1..3\n" + refused, 255},
        Case{"number_too_large", "p edge 3 1\ne 1 3000000000\n", "1 1 1",
             "line 2: number 3000000000 does not fit in 32 bits\n" + refused,
             255},
        Case{"self_loop", "p edge 3 1\ne 2 2\n", "1 1 1",
             "line 2: edge from vertex 2 to itself\n" + refused, 255},
        Case{"empty_graph", "p edge 4 0\n", "0 1 1", result(0, 0, 0), 0},
        Case{"empty_graph_negative_target", "p edge 4 0\n", "-5 1 1",
             result(0, 0, 1), 0},
        Case{"star", "p edge 5 4\ne 1 2\ne 1 3\ne 1 4\ne 1 5\n", "1 1 1",
             result(1, 1, 0), 0},
        Case{"path", "p edge 3 2\ne 1 2\ne 2 3\n", "1 1 1", result(1, 1, 0),
             0},
        Case{"triangle", "p edge 3 3\ne 1 2\ne 2 3\ne 1 3\n", "2 1 1",
             result(2, 2, 0), 0},
        Case{"triangle_other_order", "p edge 3 3\ne 1 3\ne 2 3\ne 1 2\n",
             "2 1 1", result(2, 2, 0), 0},
        Case{"triangle_target_below", "p edge 3 3\ne 1 2\ne 2 3\ne 1 3\n",
             "1 1 0", result(2, 2, 1), 0},
        Case{"parallel_edges", "p edge 3 3\ne 1 2\ne 2 1\ne 2 3\n", "1 1 1",
             result(1, 1, 0), 0},
        Case{"target_above_greedy", "p edge 3 2\ne 1 2\ne 2 3\n", "9 1 1",
             result(1, 1, 0), 0},
        Case{"target_not_a_number", "p edge 3 2\ne 1 2\ne 2 3\n", "x y z",
             result(1, 1, 1), 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The memory refusal names this machine's memory, so only its shape is
// fixed.
TEST(VcoverMemory, RefusesAnnouncedGraphLargerThanMemory) {
  // Both counts fit in 32 bits (the largest signed value is 2147483647), so the refusal for
  // oversized counts does not apply. The file has no edge lines, so the refusal has to come from
  // the announced counts alone.
  std::string path = write_temp_file("p edge 2000000000 2000000000\n");
  Ran run = run_vcover(path + " 1 1 1");
  std::remove(path.c_str());
  // regex_match must match the whole output, so any extra line fails the test.
  EXPECT_TRUE(std::regex_match(
      run.out, std::regex("line 1: the graph needs [0-9]+ MB, more than the "
                          "[0-9]+ MB [a-z (-]+\\)?\n"
                          "can't open instance file\n")))
      << run.out;
  EXPECT_EQ(run.status, 255);
}

// (instance, target, seed, seconds) -> (size, searchSteps). The course of
// a search is a promise to users who compare algorithms: any change to
// these figures is a change of the moves and must be deliberate.
struct Pinned {
  // args holds target, seed and seconds in command-line order; the instance path is put before
  // them when the test runs.
  const char *instance, *args;
  int initial, size, steps;
};

class Determinism : public ::testing::TestWithParam<Pinned> {};

// Two runs tell two failures apart: a first run that differs from the pinned figures means the
// moves changed, while two runs that differ from each other mean the search is not deterministic.
TEST_P(Determinism, SizeAndStepsArePinned) {
  const Pinned &p = GetParam();
  std::string args = std::string(p.instance) + " " + p.args;
  Ran first = run_vcover(args), second = run_vcover(args);
  EXPECT_EQ(mask_times(first.out), result(p.initial, p.size, p.steps));
  EXPECT_EQ(mask_times(first.out), mask_times(second.out));
}

// The paths are formed by joining adjacent string literals, so VCOVER_DATA and VCOVER_FIXTURES
// must expand to string literals.
#define FRB30 VCOVER_DATA "/frb30-15-1.mis"
#define FRB40 VCOVER_FIXTURES "/frb40-19-1.mis"

// The initial size depends on the instance and not on the seed: 429 or 736 in every row. Rows with
// 100 seconds must reach their target before the limit, or their figures would depend on the
// machine's speed. In the rows with a limit of 0, the pinned 71 and 72 are below the 99 exchanges
// made, so searchSteps is not the total number of exchanges.
INSTANTIATE_TEST_SUITE_P(
    Searches, Determinism,
    ::testing::Values(Pinned{FRB30, "420 1 100", 429, 420, 19215},
                      Pinned{FRB30, "420 2 100", 429, 420, 30606},
                      Pinned{FRB30, "420 3 100", 429, 420, 47093},
                      Pinned{FRB30, "425 4 100", 429, 425, 6},
                      Pinned{FRB30, "420 5 100", 429, 420, 19406},
                      Pinned{FRB40, "720 1 100", 736, 720, 126478},
                      Pinned{FRB40, "720 2 100", 736, 720, 317452},
                      Pinned{FRB40, "725 3 100", 736, 725, 72},
                      // A limit of 0 stops after 99 exchanges: an
                      // unreachable target is deterministic too.
                      Pinned{FRB30, "400 1 0", 429, 422, 71},
                      Pinned{FRB40, "1 9 0", 736, 727, 72}),
    [](const auto &info) {
      // frb30_420_1_100: instance, then the arguments.
      std::string path = info.param.instance;
      // Takes the first five characters of the file name, "frb30" or "frb40". Test names may hold
      // only letters, digits and underscores, so the hyphens further on must stay out and the
      // blanks between arguments become underscores. Names must also be unique, so two rows may
      // not share both instance and arguments.
      std::string name = path.substr(path.rfind('/') + 1, 5);
      name += '_';
      for (const char *c = info.param.args; *c; c++)
        name += *c == ' ' ? '_' : *c;
      return name;
    });

// A report that cannot be written (a full disk) is a failed run, named on
// standard error, whether a search ran or not; a run that can write
// prints exactly what the cases above pin.
TEST(VcoverWriteFailure, FullDiskIsExitOneWithAMessage) {
  for (const char *args : {"1 1 1", "9 1 1"}) {
    std::string path = write_temp_file("p edge 3 2\ne 1 2\ne 2 3\n");
    // On Linux, every write to /dev/full fails with ENOSPC, which gives the "No space left on
    // device" text expected below without filling a real disk.
    Ran run = run_vcover(path + " " + args, "/dev/full");
    std::remove(path.c_str());
    EXPECT_EQ(run.status, 1) << args;
    EXPECT_EQ(run.err, "vcover: cannot write the report to standard output: "
                       "No space left on device\n");
  }
}

}  // namespace
