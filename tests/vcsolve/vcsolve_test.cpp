// vcsolve end to end: the program as users run it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include "support/run_process.h"

namespace {

using json = nlohmann::json;

const std::string vcsolve = VCSOLVE_BINARY;
const std::string vcover = VCOVER_BINARY;
const std::string fixtures = VCSOLVE_FIXTURES;
const std::string frb30 = std::string(VCOVER_DATA) + "/frb30-15-1.mis";

Ran solve(std::vector<std::string> args, const std::string &stdin_path = "") {
  args.insert(args.begin(), vcsolve);
  return run_program(args, stdin_path);
}

json parse_json(const Ran &r) {
  try {
    return json::parse(r.out);
  } catch (const std::exception &e) {
    ADD_FAILURE() << "not JSON: " << e.what() << "\n" << r.out << r.err;
    return json::object();
  }
}

// The integer a "c NAME = V" line of a report gives; -1 when absent.
long long report_value(const std::string &text, const std::string &name) {
  std::smatch m;
  if (std::regex_search(text, m, std::regex("c " + name + " = (-?[0-9]+)")))
    return std::stoll(m[1]);
  return -1;
}

std::string write_temp(const std::string &name, const std::string &text) {
  std::string path = temp_path(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::vector<std::string> data_lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != 'c') out.push_back(line);
  return out;
}

/*------------------------------------------------------------------------*/

TEST(Vcsolve, SameSizeAndStepsAsVcover) {
  // Targets the search reaches long before the time limit, so both runs
  // stop on the same recorded cover.
  for (int seed : {1, 2, 5}) {
    for (int target : {420, 424}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " target " +
                   std::to_string(target));
      Ran a = run_program({vcover, frb30, std::to_string(target),
                           std::to_string(seed), "30"});
      Ran b = solve({frb30, "--target", std::to_string(target), "--seed",
                     std::to_string(seed), "--time", "30"});
      ASSERT_EQ(b.status, 0) << b.err;
      EXPECT_EQ(report_value(b.out, "Best found vertex cover size"),
                report_value(a.out, "Best found vertex cover size"));
      EXPECT_EQ(report_value(b.out, "searchSteps"),
                report_value(a.out, "searchSteps"));
      EXPECT_EQ(report_value(b.out, "initial solution size"),
                report_value(a.out, "initial solution size"));
      EXPECT_NE(b.out.find("c verified"), std::string::npos);
    }
  }
}

TEST(Vcsolve, EveryFormatGzipAndStdinGiveTheSameAnswer) {
  struct Input {
    std::string file;
    bool on_stdin;
  };
  std::vector<Input> inputs;
  for (std::string f : {"petersen.dimacs", "petersen.graph", "petersen.edges",
                        "petersen.mtx", "petersen.gr"}) {
    inputs.push_back({f, false});
    inputs.push_back({f + ".gz", false});
    inputs.push_back({f + ".gz", true});
  }
  for (const Input &in : inputs) {
    SCOPED_TRACE(in.file + (in.on_stdin ? " on stdin" : ""));
    std::string path = fixtures + "/" + in.file;
    Ran r = in.on_stdin
                ? solve({"-", "--json", "--target", "6", "--output", "-"}, path)
                : solve({path, "--json", "--target", "6", "--output", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    json j = parse_json(r);
    EXPECT_EQ(j["n"], 10);
    EXPECT_EQ(j["m"], 15);
    EXPECT_EQ(j["size"], 6);
    EXPECT_EQ(j["verified"], true);
    EXPECT_EQ(j["instance"], in.on_stdin ? "-" : path);
    ASSERT_EQ(j["vertices"].size(), 6u);
    // The edge list names its vertices 10, 20, ...
    bool tens = in.file.rfind("petersen.edges", 0) == 0;
    for (const json &v : j["vertices"]) {
      int id = v.get<int>();
      if (tens)
        EXPECT_TRUE(id % 10 == 0 && id >= 10 && id <= 100) << id;
      else
        EXPECT_TRUE(id >= 1 && id <= 10) << id;
    }
  }
}

TEST(Vcsolve, BadInputNamesFileLineAndFault) {
  struct Bad {
    const char *name, *text, *fault;
  };
  const Bad cases[] = {
      {"bad.dimacs", "p edge 3 2\ne 1 2\ne 2 9\n", "line 3: vertex 9 is outside"},
      {"bad.graph", "2 1\n2\n1 x\n", "line 3: vertex \"x\""},
      {"bad.edges", "1 2\n3\n", "line 2: an edge line needs two vertices"},
      {"bad.mtx", "%%MatrixMarket matrix coordinate pattern symmetric\n3 3 2\n"
                  "1 2\n",
       "line 3: the file ends after 1 of the 2 entries"},
      {"bad.gr", "p td 2 1\n1 3\n", "line 2: vertex 3 is outside 1..2"},
      {"loop.dimacs", "p edge 2 1\ne 2 2\n", "line 2: edge from vertex 2 to itself"},
      // Not solved as unweighted: the centre weighs 100, the leaves 1.
      {"star.graph", "5 4 010\n100 2 3 4 5\n1 1\n1 1\n1 1\n1 1\n",
       "line 3: vertex 2 weighs 1 and vertex 1 weighs 100"},
      {"weights.dimacs", "p edge 3 2\nv 1 100\ne 1 2\ne 2 3\n",
       "line 2: a vertex weight line"},
  };
  for (const Bad &c : cases) {
    std::string path = write_temp(c.name, c.text);
    Ran r = solve({path, "--json"});
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_NE(r.err.find(path + ": " + c.fault), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Junk after the compressed data: refused, not read as the graph before.
  std::string trailing = write_temp(
      "trailing.dimacs.gz",
      read_file(fixtures + "/petersen.dimacs.gz") + "GARBAGE\n");
  Ran junk = solve({trailing, "--json"});
  EXPECT_EQ(junk.status, 2);
  EXPECT_NE(junk.err.find(trailing + ": cannot be read: trailing data after "
                                     "the compressed stream"),
            std::string::npos)
      << junk.err;
  EXPECT_EQ(junk.out, "");
  Ran missing = solve({"/nonexistent.dimacs"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("/nonexistent.dimacs: cannot be opened"),
            std::string::npos);
}

TEST(Vcsolve, UsageErrorsExitOne) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"g", "--bogus"},
      {"g", "--jobs", "0"},
      {"g", "--format", "csv"},
      {"g", "--target", "-3"},
      {"g", "--quiet", "--progress"},
      {"g", "--write", "independent-set"},
      {frb30, "--output", "x", "--write", "clique"},  // needs --complement
      {frb30, "--output", "/nonexistent/dir/cover"},
  };
  for (const auto &args : cases) {
    Ran r = solve(args);
    EXPECT_EQ(r.status, 1) << testing::PrintToString(args) << r.err;
  }
  EXPECT_EQ(solve({"--help"}).status, 0);
  Ran v = solve({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_NE(v.out.find("vcsolve"), std::string::npos);
}

TEST(Vcsolve, CoverAndIndependentSetFilesVerify) {
  std::string cover = temp_path("cover"), set = temp_path("set");
  ASSERT_EQ(solve({frb30, "--target", "420", "--seed", "2", "--output", cover})
                .status,
            0);
  ASSERT_EQ(solve({frb30, "--target", "420", "--seed", "2", "--output", set,
                   "--write", "independent-set"})
                .status,
            0);
  // A PACE solution: comments, "s vc N K", then K vertices.
  std::vector<std::string> lines = data_lines(read_file(cover));
  ASSERT_EQ(lines.size(), 421u);
  EXPECT_EQ(lines[0], "s vc 450 420");
  EXPECT_EQ(data_lines(read_file(set)).size(), 30u);

  Ran ok = solve({frb30, "--verify", cover});
  EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
  EXPECT_EQ(report_value(ok.out, "cover size"), 420);
  Ran ok_set = solve({frb30, "--verify", set});
  EXPECT_EQ(ok_set.status, 0) << ok_set.out << ok_set.err;
  EXPECT_EQ(report_value(ok_set.out, "independent set size"), 30);

  // Drop one member: the solution line no longer matches; drop the line
  // too and an edge is left uncovered.
  std::string text = read_file(cover);
  size_t last = text.rfind('\n', text.size() - 2);
  std::string short_cover = write_temp("short", text.substr(0, last + 1));
  Ran wrong = solve({frb30, "--verify", short_cover, "--json"});
  EXPECT_EQ(wrong.status, 3);
  EXPECT_EQ(parse_json(wrong)["verified"], false);
  std::string plain;
  for (const std::string &l : data_lines(text.substr(0, last + 1)))
    if (l[0] != 's') plain += l + "\t";
  Ran uncovered = solve({frb30, "--verify", write_temp("plain", plain)});
  EXPECT_EQ(uncovered.status, 3);
  EXPECT_NE(uncovered.out.find("is not covered"), std::string::npos)
      << uncovered.out;
  Ran stranger = solve({frb30, "--verify", write_temp("stranger", "1\n451\n")});
  EXPECT_EQ(stranger.status, 3);
  EXPECT_NE(stranger.out.find("vertex 451 is not a vertex"), std::string::npos);
  // A refused file has no size: the vertices it lists are not the cover.
  EXPECT_EQ(stranger.out.find("size"), std::string::npos) << stranger.out;
  Ran junk = solve({frb30, "--verify", write_temp("junk", "1\nseven\n")});
  EXPECT_EQ(junk.status, 2);
  EXPECT_NE(junk.err.find("line 2"), std::string::npos);
}

// A vertex listed again is counted once, however often it comes back, and
// the first repeat is named; the cover itself is judged as without them.
TEST(Vcsolve, VerifyCountsEachRepeatedVertexOnce) {
  struct Case {
    const char *text;
    int status;
    const char *note;  // "" for none
  };
  const Case cases[] = {
      {"1\n1\n1\n", 3,
       "lists 1 vertex more than once (vertex 1, again on line 2)\n"},
      {"1 1 2 2\n", 3,
       "lists 2 vertices more than once (the first: vertex 1, again on line "
       "1)\n"},
      {"1 2 4\n8 9 10 2\n4 2\n", 0,
       "lists 2 vertices more than once (the first: vertex 2, again on line "
       "2)\n"},
      {"1 2 4\n8 9 10\n", 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const std::string cover = write_temp("repeats", c.text);
    Ran r = solve({fixtures + "/petersen.dimacs", "--verify", cover});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (*c.note)
      EXPECT_EQ(r.err, "vcsolve: " + cover + " " + c.note);
    else
      EXPECT_EQ(r.err, "");
  }
}

// The PACE form holds the file's own ids wherever they are 1..N, in any
// order, so that the "s vc" file names the vertices the graph file does.
TEST(Vcsolve, PaceFormForEdgeListsWhoseIdsAreOneToN) {
  struct Case {
    const char *name, *edges;
    const char *refusal;  // "" when written
  };
  const Case cases[] = {
      {"in order", "1 2\n1 3\n1 4\n", ""},
      // The centre is the file's vertex 1, the store's vertex 2.
      {"out of order", "2 1\n3 1\n4 1\n", ""},
      {"a gap", "1 2\n1 4\n", "the graph file's ids are not 1..3 (it has id 4)"},
      {"from zero", "1 0\n2 0\n", "the graph file's ids are not 1..3 (it has id 0)"},
      {"a name", "1 x\n", "the graph file names its vertices (vertex 1 is \"1\")"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string graph = write_temp("ids.edges", c.edges);
    std::string cover = temp_path("ids.vc");
    std::remove(cover.c_str());
    Ran r = solve({graph, "-q", "--output", cover});
    if (*c.refusal) {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("--write cover-list"), std::string::npos) << r.err;
      EXPECT_FALSE(std::ifstream(cover).good());
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(data_lines(read_file(cover)),
              (std::vector<std::string>{"s vc 4 1", "1"}));
    Ran v = solve({graph, "--verify", cover});
    EXPECT_EQ(v.status, 0) << v.out << v.err;
  }
}

// Vertices named like the cover file's own lines: each file written lists
// them, one to a line, and reads back as the same set.
TEST(Vcsolve, NamesLikeCommentAndSolutionLinesReadBack) {
  // K2,2 between {c, s} and {x, y}: one of the two files holds c and s.
  std::string graph = write_temp("cs.edges", "c x\nc y\ns x\ns y\n");
  for (const char *kind : {"cover-list", "independent-set"}) {
    SCOPED_TRACE(kind);
    std::string out = temp_path("cs.list");
    ASSERT_EQ(solve({graph, "-q", "--write", kind, "--output", out}).status, 0);
    std::istringstream in(read_file(out));
    std::set<std::string> listed;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("c ", 0) != 0) listed.insert(line);
    EXPECT_TRUE(listed == (std::set<std::string>{"c", "s"}) ||
                listed == (std::set<std::string>{"x", "y"}))
        << read_file(out);
    Ran v = solve({graph, "--verify", out, "--json"});
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_EQ(parse_json(v)["size"], 2);
  }
}

// A loop is covered only by its own vertex: the answer must hold it, with
// or without the reductions, and a cover without it is refused.
TEST(Vcsolve, SelfLoopVerticesAreInEveryCover) {
  // A path 1-2-3 plus a loop at 3: an optimum holds 3 and one of 1, 2,
  // where the loopless path alone would be answered by {2}.
  std::string graph = write_temp("loops.edges", "1 2\n2 3\n3 3\n3 3\n");
  for (bool reduce : {true, false}) {
    SCOPED_TRACE(reduce ? "reduced" : "--no-reduce");
    std::string cover = temp_path("loop-cover");
    std::vector<std::string> args = {graph, "--time", "5", "--json",
                                     "--output", cover};
    if (!reduce) args.push_back("--no-reduce");
    Ran r = solve(args);
    ASSERT_EQ(r.status, 0) << r.err;
    json j = parse_json(r);
    EXPECT_EQ(j["size"], 2);
    EXPECT_EQ(j["self_loops"], 2);
    EXPECT_EQ(j["verified"], true);
    std::vector<std::string> lines = data_lines(read_file(cover));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "s vc 3 2");
    EXPECT_EQ(lines[2], "3");
  }
  Ran without = solve({graph, "--verify", write_temp("no-loop", "2\n")});
  EXPECT_EQ(without.status, 3);
  EXPECT_NE(without.out.find("the self-loop at vertex 3 is not covered"),
            std::string::npos)
      << without.out;
}

TEST(Vcsolve, JsonHoldsWhatItSays) {
  std::string trace = temp_path("trace.csv");
  Ran r = solve({frb30, "--json", "--target", "421", "--seed", "4", "--output",
                 "-", "--trace", trace});
  ASSERT_EQ(r.status, 0) << r.err;
  json j = parse_json(r);
  for (const char *key : {"instance", "format", "n", "m", "target", "seed",
                          "size", "step", "cpu_time", "wall_time", "verified",
                          "interrupted", "vertices", "version", "commit"})
    EXPECT_TRUE(j.contains(key)) << key;
  EXPECT_FALSE(j.contains("wall_limit"));
  EXPECT_FALSE(j.contains("clique_size"));
  EXPECT_FALSE(j.contains("jobs"));
  EXPECT_EQ(j["format"], "dimacs");
  EXPECT_EQ(j["n"], 450);
  EXPECT_EQ(j["m"], 17827);
  EXPECT_EQ(j["target"], 421);
  EXPECT_EQ(j["seed"], 4);
  EXPECT_EQ(j["size"], 421);
  EXPECT_EQ(j["verified"], true);
  EXPECT_EQ(j["interrupted"], false);
  EXPECT_TRUE(j["cpu_time"].is_number());
  EXPECT_TRUE(j["wall_time"].is_number());
  // The bound is 420, so the run ends on the target, not on optimality.
  EXPECT_EQ(j["stop_reason"], "target");
  EXPECT_EQ(j["optimal"], false);
  EXPECT_EQ(j["initial_size"], 429);
  EXPECT_EQ(j["time_limit"], 60);
  EXPECT_GE(j["total_steps"].get<int64_t>(), j["step"].get<int64_t>());
  EXPECT_GE(j["total_cpu"].get<double>(), j["cpu_time"].get<double>());
  EXPECT_GE(j["total_wall"].get<double>(), j["wall_time"].get<double>());
  // Microseconds, not the engine's 10 ms ticks.
  EXPECT_GT(j["cpu_time"].get<double>(), 0);

  // The vertices are a cover of that size.
  std::set<int> members(j["vertices"].begin(), j["vertices"].end());
  EXPECT_EQ(members.size(), 421u);
  std::ifstream in(frb30);
  int uncovered = 0;
  for (std::string line; std::getline(in, line);) {
    int a, b;
    if (sscanf(line.c_str(), "e %d %d", &a, &b) == 2 && !members.count(a) &&
        !members.count(b))
      uncovered++;
  }
  EXPECT_EQ(uncovered, 0);

  // The trace: every improvement, sizes falling, ending at the answer.
  std::vector<std::string> rows;
  std::istringstream t(read_file(trace));
  for (std::string line; std::getline(t, line);) rows.push_back(line);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], "cpu_seconds,step,size,seed");
  int previous = 1 << 30;
  long long step = -1;
  int size = 0;
  for (size_t i = 1; i < rows.size(); i++) {
    double cpu;
    int seed;
    ASSERT_EQ(sscanf(rows[i].c_str(), "%lf,%lld,%d,%d", &cpu, &step, &size,
                     &seed),
              4)
        << rows[i];
    EXPECT_LT(size, previous);
    EXPECT_EQ(seed, 4);
    previous = size;
  }
  EXPECT_EQ(size, 421);
  EXPECT_EQ(step, j["step"].get<long long>());
}

TEST(Vcsolve, ShortDimacsSectionWarnsWithBothCounts) {
  std::string path = write_temp("short.clq", "p edge 4 6\ne 1 2\ne 3 4\ne 2 3\n");
  Ran r = solve({path, "--json", "--time", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("announces 6 edges, the file holds 3"), std::string::npos)
      << r.err;
  EXPECT_EQ(parse_json(r)["m"], 3);
  EXPECT_EQ(parse_json(r)["size"], 2);
}

TEST(Vcsolve, CliqueThroughTheComplement) {
  std::string clique = temp_path("clique");
  Ran r = solve({fixtures + "/clique5.dimacs", "--complement", "--write",
                 "clique", "--output", clique, "--target", "3", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  json j = parse_json(r);
  EXPECT_EQ(j["size"], 3);  // cover of the complement: n - omega
  EXPECT_EQ(j["clique_size"], 5);
  EXPECT_EQ(j["m"], 14);
  std::vector<std::string> members = data_lines(read_file(clique));
  EXPECT_EQ(members, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  // A clique file verifies against the complement it came from.
  Ran v = solve({fixtures + "/clique5.dimacs", "--complement", "--verify",
                 clique});
  EXPECT_EQ(v.status, 0) << v.out << v.err;
  // Named as what it is in the graph the user gave.
  EXPECT_EQ(report_value(v.out, "clique size"), 5) << v.out;
  EXPECT_NE(v.out.find("c the clique is valid"), std::string::npos) << v.out;
  Ran not_clique = solve({fixtures + "/clique5.dimacs", "--complement",
                          "--verify", write_temp("nc", "c clique\n1\n6\n")});
  EXPECT_EQ(not_clique.status, 3);
  EXPECT_NE(not_clique.out.find("c the clique is not valid: vertices 1 and 6 "
                                "are both listed but not adjacent"),
            std::string::npos)
      << not_clique.out;
  // Without --complement the file is not read as an independent set of the
  // graph itself: its own lines say what it is and how to check it.
  Ran without = solve({fixtures + "/clique5.dimacs", "--verify", clique});
  EXPECT_EQ(without.status, 2);
  EXPECT_NE(without.err.find(clique + ": line 3: the file lists a clique"),
            std::string::npos)
      << without.err;
  EXPECT_NE(without.err.find("check it with --complement"), std::string::npos);
  EXPECT_EQ(without.out, "");

  std::string huge = write_temp("huge.gr", "p td 200000 1\n1 2\n");
  Ran refused = solve({huge, "--complement"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("cannot solve on the complement"),
            std::string::npos);
}

/*------------------------------------------------------------------------*/
// Processes, signals and progress.

// A random graph whose lower bounds sit far below its optimum, so a search
// on it runs until its time is up or it is stopped.
const std::string &busy_graph() {
  static std::string path = [] {
    std::string text;
    int edges = 0;
    uint32_t state = 12345;
    for (int a = 1; a <= 600; a++)
      for (int b = a + 1; b <= 600; b++) {
        state = state * 1664525u + 1013904223u;
        if (state >> 24 < 13) {  // p about 0.05
          text += "e " + std::to_string(a) + " " + std::to_string(b) + "\n";
          edges++;
        }
      }
    return write_temp("busy.dimacs",
                      "p edge 600 " + std::to_string(edges) + "\n" + text);
  }();
  return path;
}

// Orphans of the program under test become children of this process, so a
// search left behind is seen.
struct Subreaper {
  Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
  static bool none_left() {
    for (int tries = 0; tries < 20; tries++) {
      pid_t p = waitpid(-1, nullptr, WNOHANG);
      if (p < 0) return true;  // no children at all
      if (p == 0) return false;  // one still running
    }
    return false;
  }
};

TEST(VcsolveJobs, ReturnsAtTheTargetAndLeavesNothingBehind) {
  Subreaper reaper;
  auto begin = std::chrono::steady_clock::now();
  Ran r = solve({frb30, "--jobs", "4", "--target", "420", "--time", "60",
                 "--json"});
  double seconds = std::chrono::duration<double>(
                       std::chrono::steady_clock::now() - begin)
                       .count();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_LT(seconds, 30);
  json j = parse_json(r);
  EXPECT_EQ(j["size"], 420);
  EXPECT_EQ(j["jobs"], 4);
  EXPECT_EQ(j["verified"], true);
  ASSERT_EQ(j["job_results"].size(), 4u);
  std::set<int> seeds;
  bool winner_listed = false;
  for (const json &job : j["job_results"]) {
    seeds.insert(job["seed"].get<int>());
    EXPECT_NE(job["status"], "died");
    winner_listed |= job["seed"] == j["seed"] && job["size"] == 420;
  }
  EXPECT_EQ(seeds, (std::set<int>{1, 2, 3, 4}));
  EXPECT_TRUE(winner_listed);
  EXPECT_TRUE(Subreaper::none_left());
}

TEST(VcsolveJobs, ChildThatDiesIsReported) {
  Subreaper reaper;
  Started s = start_program({vcsolve, busy_graph(), "--jobs", "3", "--time", "3",
                             "--json", "--seed", "7"});
  std::vector<pid_t> kids;
  for (int i = 0; i < 100 && kids.size() < 3; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kids = children_of(s.pid);
  }
  ASSERT_EQ(kids.size(), 3u);
  kill(kids[0], SIGKILL);
  Ran r = finish_program(s);
  ASSERT_EQ(r.status, 0) << r.err;
  json j = parse_json(r);
  int died = 0;
  for (const json &job : j["job_results"])
    if (job["status"] == "died") {
      died++;
      EXPECT_NE(job["death"].get<std::string>().find("signal 9"),
                std::string::npos);
    }
  EXPECT_EQ(died, 1);
  EXPECT_NE(r.err.find("killed by signal 9"), std::string::npos) << r.err;
  EXPECT_EQ(j["verified"], true);
  EXPECT_TRUE(Subreaper::none_left());
}

// The line graph of the generalised Petersen graph GP(100, 2): 300
// vertices, the edges of a cubic graph with a perfect matching, so that its
// cover of 200 comes from the exact stage's matching at once, where the
// search's first cover is larger.
std::string petersen_line_graph() {
  const int n = 100, k = 2;
  std::vector<std::pair<int, int>> edges;
  for (int i = 0; i < n; i++) {
    edges.push_back({i, (i + 1) % n});
    edges.push_back({i, n + i});
    edges.push_back({n + i, n + (i + k) % n});
  }
  std::vector<std::vector<int>> at(size_t(2 * n));
  for (int e = 0; e < int(edges.size()); e++) {
    at[size_t(edges[size_t(e)].first)].push_back(e + 1);
    at[size_t(edges[size_t(e)].second)].push_back(e + 1);
  }
  std::string body;
  int m = 0;
  for (const std::vector<int> &ends : at)
    for (size_t a = 0; a < ends.size(); a++)
      for (size_t b = a + 1; b < ends.size(); b++, m++)
        body += "e " + std::to_string(ends[a]) + " " +
                std::to_string(ends[b]) + "\n";
  return write_temp("gp100-2-line.dimacs",
                    "p edge " + std::to_string(edges.size()) + " " +
                        std::to_string(m) + "\n" + body);
}

// The exact stage's answer is dated by the stage: its trace row after the
// search's covers, at the JSON's figures, the run's seed, the same in two
// runs.
TEST(VcsolveExactStage, AnswerIsDatedWhenTheStageFoundIt) {
  const std::string graph = petersen_line_graph();
  const std::string trace = temp_path("exact-trace.csv");
  std::vector<json> runs;
  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE(run);
    Ran r = solve({graph, "--seed", "7", "--time", "2", "--json", "--trace",
                   trace});
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = parse_json(r);
    ASSERT_EQ(j["method"], "exact") << r.out;
    EXPECT_EQ(j["size"], 200);
    EXPECT_EQ(j["optimal"], true);
    EXPECT_EQ(j["seed"], 7);
    EXPECT_LE(j["cpu_time"].get<double>(), j["total_cpu"].get<double>());
    EXPECT_LE(j["wall_time"].get<double>(), j["total_wall"].get<double>());
    std::vector<std::string> rows;
    std::istringstream t(read_file(trace));
    for (std::string line; std::getline(t, line);) rows.push_back(line);
    ASSERT_GE(rows.size(), 3u);
    double cpu[2];
    long long step;
    int size, seed;
    ASSERT_EQ(sscanf(rows[rows.size() - 2].c_str(), "%lf,", &cpu[0]), 1);
    ASSERT_EQ(sscanf(rows.back().c_str(), "%lf,%lld,%d,%d", &cpu[1], &step,
                     &size, &seed),
              4);
    // After the search's last cover, not at its time.
    EXPECT_GT(cpu[1], cpu[0]) << read_file(trace);
    EXPECT_NEAR(cpu[1], j["cpu_time"].get<double>(), 1e-5);
    EXPECT_EQ(step, j["step"].get<long long>());
    EXPECT_EQ(size, 200);
    EXPECT_EQ(seed, 7);
    runs.push_back(j);
  }
  for (const char *key : {"seed", "size", "step", "method"})
    EXPECT_EQ(runs[0][key], runs[1][key]) << key;
}

// A target ends the run once a cover of its size is held and changes
// nothing else: here the short search stops at once and the matching gives
// the optimum, with the target at it, below it or without one (where the
// search once ran first and answered with its own cover of the target's
// size).
TEST(VcsolveExactStage, ATargetKeepsThePlan) {
  const std::string graph = petersen_line_graph();
  for (const char *target : {"0", "200", "1"}) {
    SCOPED_TRACE(target);
    Ran r = solve({graph, "--target", target, "--time", "2", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = parse_json(r);
    EXPECT_EQ(j["method"], "exact");
    EXPECT_EQ(j["size"], 200);
    EXPECT_EQ(j["optimal"], true);
    EXPECT_EQ(j["stop_reason"], "optimal");
    ASSERT_TRUE(j.contains("exact")) << r.out;
    EXPECT_EQ(j["exact"]["components"][0]["method"], "matching");
  }
}

TEST(VcsolveSignals, InterruptGivesTheBestCoverSoFar) {
  Subreaper reaper;
  for (int jobs : {1, 3}) {
    for (int sig : {SIGINT, SIGTERM}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs) + " signal " +
                   std::to_string(sig));
      std::string cover = temp_path("cover");
      Started s = start_program({vcsolve, busy_graph(), "--time", "60", "--json",
                                 "--output", cover, "--jobs",
                                 std::to_string(jobs)});
      ASSERT_TRUE(catches_signal(s.pid, sig));
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      auto sent = std::chrono::steady_clock::now();
      kill(s.pid, sig);
      Ran r = finish_program(s);
      double seconds = std::chrono::duration<double>(
                           std::chrono::steady_clock::now() - sent)
                           .count();
      EXPECT_LT(seconds, 5);
      ASSERT_EQ(r.status, 0) << r.err;
      json j = parse_json(r);
      EXPECT_EQ(j["interrupted"], true);
      EXPECT_EQ(j["verified"], true);
      EXPECT_EQ(solve({busy_graph(), "--verify", cover}).status, 0);
      EXPECT_TRUE(Subreaper::none_left());
    }
  }
}

TEST(VcsolveProgress, LinesWithProgressNoneWithQuiet) {
  for (int jobs : {1, 2}) {
    std::string j = std::to_string(jobs);
    Ran shown = solve({busy_graph(), "--time", "2", "--progress", "--jobs", j,
                       "--method", "search"});
    ASSERT_EQ(shown.status, 0);
    // The lower bound shown is the reductions'.
    std::smatch reduced;
    ASSERT_TRUE(std::regex_search(
        shown.err, reduced,
        std::regex("c phase reduction: .* lower bound ([0-9]+) ")))
        << shown.err;
    // The run's wall seconds, then the search's CPU seconds of the CPU
    // limit; steps summed over the searches, each its last figure, so
    // they never fall back.
    std::regex line("c progress ([0-9.]+)s cpu ([0-9.]+)s of 2s best [0-9]+ "
                    "lower " + reduced[1].str() +
                    " gap [0-9]+ "
                    "target none steps ([0-9]+) steps/s [0-9.e+]+\n");
    int count = 0;
    int64_t steps = 0;
    for (auto it = std::sregex_iterator(shown.err.begin(), shown.err.end(),
                                        line);
         it != std::sregex_iterator(); ++it, count++) {
      const double wall = std::stod((*it)[1]), cpu = std::stod((*it)[2]);
      EXPECT_LE(cpu, 2 + 0.15) << it->str();
      EXPECT_LE(cpu, wall + 0.1) << it->str();
      EXPECT_GE(std::stoll((*it)[3]), steps) << shown.err;
      steps = std::stoll((*it)[3]);
    }
    EXPECT_GE(count, 1) << shown.err;
    EXPECT_GT(steps, 0) << shown.err;
    Ran quiet = solve({busy_graph(), "--time", "2", "--quiet", "--jobs", j});
    ASSERT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    // Not a terminal and not forced: nothing either.
    EXPECT_EQ(solve({busy_graph(), "--time", "1", "--jobs", j}).err, "");
  }
}

// With reductions that put vertices in the cover, the figures shown are
// the graph's (kernel cover + offset), as the report's are.
TEST(VcsolveProgress, ShowsTheGraphsCoverBoundAndPhases) {
  // The busy graph with a pendant vertex at each of 1..50: the reductions
  // take those 50 and leave the rest to the search.
  std::string text = read_file(busy_graph());
  text = std::regex_replace(text, std::regex("p edge 600 ([0-9]+)"),
                            "c pendants\np edge 650 $1");
  int m = std::stoi(text.substr(text.find("650 ") + 4));
  text = std::regex_replace(text, std::regex("p edge 650 [0-9]+"),
                            "p edge 650 " + std::to_string(m + 50));
  for (int v = 1; v <= 50; v++)
    text += "e " + std::to_string(v) + " " + std::to_string(600 + v) + "\n";
  std::string graph = write_temp("pendants.dimacs", text);
  for (const char *jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("jobs ") + jobs);
    // The search's own figures: the exact stage would raise the bound.
    Ran r = solve({graph, "--time", "1.5", "--progress", "--json", "--jobs",
                   jobs, "--method", "search"});
    ASSERT_EQ(r.status, 0) << r.err;
    json j = parse_json(r);
    ASSERT_EQ(j["reduction"]["offset"].get<int>(), 50) << r.err;
    EXPECT_NE(r.err.find("c phase reading: 650 vertices"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("offset 50, lower bound " +
                         j["lower_bound"].dump()),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("c phase first cover: size " +
                         j["initial_size"].dump()),
              std::string::npos)
        << r.err;
    std::regex line("c progress [0-9.]+s cpu [0-9.]+s of 1.5s best ([0-9]+) "
                    "lower ([0-9]+) gap ([0-9]+) target none steps ([0-9]+) ");
    int shown = 0;
    for (auto it = std::sregex_iterator(r.err.begin(), r.err.end(), line);
         it != std::sregex_iterator(); ++it, shown++) {
      int best = std::stoi((*it)[1]), lower = std::stoi((*it)[2]);
      EXPECT_GE(best, j["size"].get<int>());
      EXPECT_EQ(lower, j["lower_bound"].get<int>());
      EXPECT_EQ(std::stoi((*it)[3]), best - lower);
      EXPECT_LE(std::stoll((*it)[4]), j["total_steps"].get<int64_t>());
    }
    EXPECT_GE(shown, 1) << r.err;
  }
}

}  // namespace
