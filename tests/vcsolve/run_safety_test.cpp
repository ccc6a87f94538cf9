// vcsolve end to end: what it refuses, what it leaves behind when a run
// fails or is stopped, and how its limits end a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "support/run_process.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const std::string vcsolve = VCSOLVE_BINARY;
const std::string vcover = VCOVER_BINARY;
const std::string fixtures = VCSOLVE_FIXTURES;
const std::string petersen = fixtures + "/petersen.dimacs";
const std::string frb30 = std::string(VCOVER_DATA) + "/frb30-15-1.mis";

Ran solve(std::vector<std::string> args, const std::string &stdout_path = "") {
  args.insert(args.begin(), vcsolve);
  return run_program(args, "", stdout_path);
}

json parse_json(const std::string &text) {
  try {
    return json::parse(text);
  } catch (const std::exception &e) {
    ADD_FAILURE() << "not JSON: " << e.what() << "\n" << text;
    return json::object();
  }
}

std::vector<std::string> names_in(const std::string &folder) {
  std::vector<std::string> out;
  for (const auto &e : fs::directory_iterator(folder))
    out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// A folder of its own per test, so that a temporary file left behind is
// seen; removed with everything in it.
struct Folder {
  std::string path;
  Folder() {
    std::string pattern = fs::temp_directory_path() / "vcsolve_safety_XXXXXX";
    path = mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path); }
  std::string file(const std::string &name, const std::string &text) const {
    std::string p = path + "/" + name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::vector<std::string> names() const { return names_in(path); }
};

// A random graph whose bounds sit far below its optimum, so that only a
// limit or a stop ends a search on it.
std::string busy_text() {
  std::string text;
  int edges = 0;
  uint32_t state = 99;
  for (int a = 1; a <= 600; a++)
    for (int b = a + 1; b <= 600; b++) {
      state = state * 1664525u + 1013904223u;
      if (state >> 24 < 13) {
        text += "e " + std::to_string(a) + " " + std::to_string(b) + "\n";
        edges++;
      }
    }
  return "p edge 600 " + std::to_string(edges) + "\n" + text;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t)
      .count();
}

/*------------------------------------------------------------------------*/

TEST(VcsolveOptions, RefusalsAreShortAndSayWhat) {
  Folder d;
  std::string copy = d.file("g.dimacs", read_file(petersen));
  struct Case {
    std::vector<std::string> args;
    const char *message;
  };
  const Case cases[] = {
      {{petersen, "--time", "2s"}, "--time: \"2s\" is not a number of seconds"},
      {{petersen, "--time", "-1"}, "--time: \"-1\" is not a number of seconds"},
      {{petersen, "--time", "0x10"}, "is not a number of seconds"},
      {{petersen, "--wall-limit", "inf"},
       "--wall-limit: \"inf\" is not a finite number of seconds"},
      {{petersen, "--time", "NaN"}, "--time: \"NaN\" is not a finite number"},
      {{petersen, "--time", "1e300"}, "--time: 1e300 seconds is more than 1e9"},
      {{petersen, "--time", "1e999"}, "--time: 1e999 seconds is more than 1e9"},
      {{petersen, "--wall-limit", "2e9"}, "2e9 seconds is more than 1e9"},
      {{petersen, "--time", "1e"}, "--time: \"1e\" is not a number of seconds"},
      {{petersen, "--time", "1e+"}, "\"1e+\" is not a number of seconds"},
      {{petersen, "--time", "e3"}, "\"e3\" is not a number of seconds"},
      {{petersen, "--time", ".e3"}, "\".e3\" is not a number of seconds"},
      {{petersen, "--time", "1e3s"}, "\"1e3s\" is not a number of seconds"},
      {{petersen, "--jobs", "0"}, "--jobs: 0 is outside 1..4096"},
      {{petersen, "--seed", "0x10"}, "--seed: \"0x10\" is not a whole number"},
      {{petersen, "--target", "99999999999"}, "--target: 99999999999 is outside"},
      {{petersen, "--seed", "2147483647", "--jobs", "2"},
       "needs seeds up to 2147483648, beyond 2147483647"},
      {{petersen, "--ouput", "x"}, "unknown option --ouput; did you mean --output?"},
      {{petersen, "--progres"}, "did you mean --progress?"},
      {{petersen, petersen}, "one graph file only"},
      {{petersen, "--output", ""}, "--output needs a file name"},
      {{petersen, "--trace", ""}, "--trace needs a file name"},
      {{petersen, "--time", ""}, "--time: \"\" is not a number of seconds"},
      {{petersen, "--seed", ""}, "--seed: \"\" is not a whole number"},
      {{"-", "--verify", "-"}, "cannot both be standard input"},
      {{petersen, "--output", "-", "--kernel", "-"}, "cannot both be standard output"},
      {{petersen, "--json", "--kernel", "-"},
       "--json and --kernel cannot both be standard output"},
      {{petersen, "--output", "-", "--trace", "-"},
       "--output and --trace cannot both be standard output"},
      {{petersen, "--output", d.path + "/x", "--trace", d.path + "/x"},
       "--output and --trace name the same file"},
      {{copy, "--output", copy}, "is an input of the run"},
      {{fixtures + "/petersen.edges", "--output", d.path + "/c"},
       "the PACE form, which numbers the vertices 1..10, but the graph "
       "file's ids are not 1..10 (it has id 20)"},
      // A check writes nothing: the files would be silently left alone.
      {{petersen, "--verify", "c", "--output", d.path + "/x"},
       "--verify checks a cover file and writes nothing: --output cannot"},
      {{petersen, "--verify", "c", "--trace", d.path + "/x"}, "--trace cannot"},
      {{petersen, "--verify", "c", "--kernel", d.path + "/x"}, "--kernel cannot"},
  };
  for (const Case &c : cases) {
    Ran r = solve(c.args);
    EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos)
        << testing::PrintToString(c.args) << "\n" << r.err;
    std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    EXPECT_LT(last.size(), 250u) << last;
  }
  EXPECT_EQ(d.names(), std::vector<std::string>{"g.dimacs"});
  Ran empty = solve({d.file("empty.edges", "# nothing\n")});
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.err.find("empty.edges: holds no header and no edge"),
            std::string::npos)
      << empty.err;
}

// Numbers read as vcover reads them: 010 is ten; short options, and
// seconds with fractions or exponents.
TEST(VcsolveOptions, DecimalSeedsShortOptionsFractions) {
  Ran a = run_program({vcover, frb30, "420", "10", "30"});
  Ran b = solve({frb30, "-k", "420", "-s", "010", "-t", "30.5", "--json"});
  ASSERT_EQ(b.status, 0) << b.err;
  json j = parse_json(b.out);
  EXPECT_EQ(j["seed"], 10);
  EXPECT_EQ(j["time_limit"], 30.5);
  // Exponents as strtod reads them, where the number is in range.
  Ran e = solve({petersen, "--time", "2.5E-1", "--wall-limit", "1e3", "--json"});
  ASSERT_EQ(e.status, 0) << e.err;
  json k = parse_json(e.out);
  EXPECT_EQ(k["time_limit"], 0.25);
  EXPECT_EQ(k["wall_limit"], 1000);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(a.out, m, std::regex("searchSteps = ([0-9]+)")));
  EXPECT_EQ(j["step"], std::stoll(m[1]));
}

// The cover file of PACE form holds 1..N; an edge list's own ids go to
// the list form, which --verify reads back by those ids.
TEST(VcsolveOptions, CoverListKeepsTheFileIds) {
  Folder d;
  std::string edges = fixtures + "/petersen.edges";
  std::string list = d.path + "/cover";
  Ran r = solve({edges, "--write", "cover-list", "--output", list});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string text = read_file(list);
  EXPECT_EQ(text.find("s vc"), std::string::npos) << text;
  EXPECT_NE(text.find("\n100\n"), std::string::npos) << text;
  EXPECT_EQ(solve({edges, "--verify", list}).status, 0);
}

/*------------------------------------------------------------------------*/
// Outputs: whole or not at all, every write checked.

TEST(VcsolveOutputs, AFailedRunLeavesEveryFileAsItWas) {
  Folder d;
  std::string old_cover = d.file("cover", "old cover\n");
  std::string old_trace = d.file("trace", "old trace\n");
  struct Case {
    std::vector<std::string> args;
    std::string stdout_path;
    int status;
    const char *message;
  };
  const Case cases[] = {
      {{"--trace", "/nonexistent/t.csv"}, "", 1,
       "cannot write /nonexistent/t.csv: No such file or directory"},
      {{"--trace", "/dev/full"}, "", 1,
       "cannot write /dev/full: No space left on device"},
      {{"--trace", old_trace, "--json"}, "/dev/full", 1,
       "cannot write standard output: No space left on device"},
      {{"--trace", old_trace}, "/dev/full", 1,
       "cannot write standard output: No space left on device"},
      {{"--trace", old_trace, "--kernel", "-"}, "/dev/full", 1,
       "cannot write standard output: No space left on device"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {frb30, "--target", "421", "--output",
                                     old_cover};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Ran r = solve(args, c.stdout_path);
    SCOPED_TRACE(testing::PrintToString(args) + " > " + c.stdout_path);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(read_file(old_cover), "old cover\n");
    EXPECT_EQ(read_file(old_trace), "old trace\n");
    EXPECT_EQ(d.names(), (std::vector<std::string>{"cover", "trace"}));
  }
  // The answer on a full standard output is a failure too.
  Ran json_out = solve({petersen, "--json", "--output", "-"}, "/dev/full");
  EXPECT_EQ(json_out.status, 1);
  EXPECT_NE(json_out.err.find("cannot write standard output"), std::string::npos);
  for (const char *flag : {"--help", "--version"}) {
    Ran text = solve({flag}, "/dev/full");
    EXPECT_EQ(text.status, 1) << flag;
    EXPECT_NE(text.err.find("cannot write standard output"), std::string::npos)
        << flag;
  }
  // And a run that succeeds replaces both.
  Ran ok = solve({frb30, "--target", "421", "--output", old_cover, "--trace",
                  old_trace});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(d.names(), (std::vector<std::string>{"cover", "trace"}));
  struct stat st;
  ASSERT_EQ(stat(old_cover.c_str(), &st), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// An output replaced whole is replaced as writing it in place would have
// changed it: its permissions kept, through a symbolic link, and refused
// where it may not be written.
TEST(VcsolveOutputs, ReplacedAsWritingInPlaceWould) {
  Folder d;
  std::string cover = d.file("cover", "old\n");
  ASSERT_EQ(chmod(cover.c_str(), 0640), 0);
  std::string real = d.file("real", "old\n"), link = d.path + "/link";
  ASSERT_EQ(symlink("real", link.c_str()), 0);
  ASSERT_EQ(solve({petersen, "--output", cover}).status, 0);
  ASSERT_EQ(solve({petersen, "--output", link}).status, 0);
  struct stat st;
  ASSERT_EQ(stat(cover.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(read_file(real), "old\n");
  EXPECT_EQ(d.names(), (std::vector<std::string>{"cover", "link", "real"}));
  if (geteuid() == 0) return;  // root may write a read-only file
  ASSERT_EQ(chmod(cover.c_str(), 0440), 0);
  Ran ro = solve({petersen, "--output", cover});
  EXPECT_EQ(ro.status, 1);
  EXPECT_NE(ro.err.find("Permission denied"), std::string::npos) << ro.err;
}

// Every spelling of one file not made yet is that file: a second output
// under another name would replace the first at the end, so the run is
// refused before it writes anything. Links are read from their own
// folder, and a link to a file not made yet names that file.
TEST(VcsolveOutputs, OneNewFileUnderTwoNamesIsRefused) {
  Folder d;
  const std::string p = d.path + "/";
  ASSERT_EQ(mkdir((p + "sub").c_str(), 0755), 0);
  for (const auto &[link, to] :
       std::vector<std::pair<std::string, std::string>>{
           {"link", "x"},         // to a file not made yet
           {"chain", "link"},     // to that link
           {"folder", "sub"},     // to a folder
           {"far", "folder/y"}})  // through it, to a file not made yet
    ASSERT_EQ(symlink(to.c_str(), (p + link).c_str()), 0) << link;
  const std::vector<std::string> before = d.names();
  struct Case {
    const char *first, *second;
    std::string a, b;
  };
  const Case cases[] = {
      {"--output", "--trace", p + "x", p + "./x"},
      {"--output", "--trace", p + "sub/../x", p + "x"},
      {"--output", "--kernel", p + "link", p + "x"},
      {"--trace", "--kernel", p + "chain", p + "sub/../x"},
      {"--output", "--trace", p + "folder/y", p + "sub/y"},
      {"--output", "--kernel", p + "far", p + "sub/./y"},
  };
  for (const Case &c : cases) {
    Ran r = solve({petersen, c.first, c.a, c.second, c.b});
    SCOPED_TRACE(c.a + " " + c.b);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(std::string(c.first) + " and " + c.second +
                         " name the same file"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(d.names(), before);
    EXPECT_EQ(names_in(p + "sub"), std::vector<std::string>{});
  }
}

// A link to a file not made yet is written like any new file, through a
// temporary beside the file it names: nothing is made when the run fails
// at any point, and the link stays a link when it succeeds.
TEST(VcsolveOutputs, ALinkToANewFileIsMadeOnlyBySuccess) {
  Folder d;
  const std::string p = d.path + "/";
  ASSERT_EQ(mkdir((p + "sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("cover", (p + "out").c_str()), 0);
  ASSERT_EQ(symlink("sub/trace", (p + "trace_link").c_str()), 0);
  ASSERT_EQ(symlink("loop_b", (p + "loop_a").c_str()), 0);
  ASSERT_EQ(symlink("loop_a", (p + "loop_b").c_str()), 0);
  std::string bad = d.file("bad.dimacs", "p edge 3 2\ne 1 2\ne 2 9\n");
  std::string fifo = p + "graph";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::string> before = d.names();
  struct Case {
    std::vector<std::string> args;
    std::string stdout_path;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{bad}, "", 2, "line 3: vertex 9 is outside 1..3"},
      {{fifo, "--wall-limit", "0.2"}, "", 4, "no cover yet"},
      // The cover is found and written, then standard output fails.
      {{petersen}, "/dev/full", 1, "cannot write standard output"},
      {{petersen, "--kernel", p + "loop_a"}, "", 1,
       "cannot write " + p + "loop_a: Too many levels of symbolic links"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = c.args;
    for (const char *more : {"--output", "out", "--trace", "trace_link"}) {
      std::string a = more;
      args.push_back(a[0] == '-' ? a : p + a);
    }
    SCOPED_TRACE(testing::PrintToString(args));
    Ran r = solve(args, c.stdout_path);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(d.names(), before);
    EXPECT_EQ(names_in(p + "sub"), std::vector<std::string>{});
  }
  Ran ok =
      solve({petersen, "--output", p + "out", "--trace", p + "trace_link"});
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(read_file(p + "cover").find("\ns vc 10 6\n"), std::string::npos);
  EXPECT_EQ(read_file(p + "sub/trace").rfind("cpu_seconds,", 0), 0u);
  for (const char *link : {"out", "trace_link"}) {
    struct stat st;
    ASSERT_EQ(lstat((p + link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
  std::vector<std::string> after = before;
  after.push_back("cover");
  std::sort(after.begin(), after.end());
  EXPECT_EQ(d.names(), after);
  EXPECT_EQ(names_in(p + "sub"), std::vector<std::string>{"trace"});
  // A link that names no file (/dev/stdout on a pipe) is written through,
  // and two names of one pipe are two streams into it.
  Ran piped = run_program(
      {"/bin/sh", "-c",
       "{ " + vcsolve + " " + petersen +
           " --output /dev/stdout --trace /dev/stderr 2>&1; echo exit $?; } "
           "| cat"});
  for (const char *text : {"\ns vc 10 6\n", "cpu_seconds,step", "\nexit 0\n"})
    EXPECT_NE(piped.out.find(text), std::string::npos) << piped.out;
}

// A name as long as the folder takes is written (its temporary, which
// carries the name, is cut to fit); one longer is refused at once.
TEST(VcsolveOutputs, NamesAsLongAsTheFolderTakes) {
  Folder d;
  const long longest = pathconf(d.path.c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 20);
  std::string old_name(size_t(longest) - 5, 'a');
  std::string new_name(size_t(longest), 'b');
  std::string cover = d.file(old_name, "old\n"), trace = d.path + "/" + new_name;
  Ran r = solve({petersen, "--output", cover, "--trace", trace});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(read_file(cover).find("\ns vc 10 6\n"), std::string::npos)
      << read_file(cover);
  EXPECT_EQ(read_file(trace).rfind("cpu_seconds,", 0), 0u);
  EXPECT_EQ(d.names(), (std::vector<std::string>{old_name, new_name}));
  Ran too_long = solve({petersen, "--output", trace + "c"});
  EXPECT_EQ(too_long.status, 1);
  EXPECT_NE(too_long.err.find(": File name too long"), std::string::npos)
      << too_long.err;
  EXPECT_EQ(d.names(), (std::vector<std::string>{old_name, new_name}));
}

// A name with a newline and a problem line in it, and a byte that is not
// UTF-8: the JSON report stays one valid object, the comment lines of the
// kernel and cover files stay comment lines.
TEST(VcsolveOutputs, HostileNamesStayInsideTheirLines) {
  Folder d;
  std::string name = d.path + "/g\xff\np edge 1 0\n.dimacs";
  std::string text = read_file(petersen);
  std::ofstream(name) << text;
  std::string kernel = d.path + "/kernel", cover = d.path + "/cover";
  Ran r = solve({name, "--json", "--no-reduce", "--target", "6", "--output",
                 cover});
  ASSERT_EQ(r.status, 0) << r.err;
  json j = parse_json(r.out);
  EXPECT_EQ(j["instance"], d.path + "/g\\xff\\x0ap edge 1 0\\x0a.dimacs");
  ASSERT_EQ(solve({name, "--kernel", kernel, "--target", "6"}).status, 0);
  for (const std::string &file : {kernel, cover}) {
    std::ifstream in(file);
    int problem_lines = 0;
    for (std::string line; std::getline(in, line);)
      problem_lines += line.rfind("p ", 0) == 0;
    EXPECT_EQ(problem_lines, file == kernel ? 1 : 0) << file;
  }
  // The kernel file is still the kernel: it reads as the 10-vertex graph.
  Ran again = solve({kernel, "--json"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(parse_json(again.out)["n"], 10);
}

// A header that announces more than the address space allows: a clean
// refusal naming the size, never an abort.
TEST(VcsolveOutputs, OutOfMemoryIsABadInputNamingTheSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit under ulimit -v";
#endif
  Folder d;
  std::string big = d.file("big.gr", "p td 300000000 0\n");
  std::string cover = d.file("cover", "old\n");
  Ran r = run_program({"/bin/sh", "-c",
                       "ulimit -v 3000000 && exec " + vcsolve + " " + big +
                           " --output " + cover});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex("big.gr: (.*needs [0-9]+ MB, more than|out of "
                        "memory: [0-9]+ bytes could not be allocated)")))
      << r.err;
  EXPECT_EQ(read_file(cover), "old\n");
  EXPECT_EQ(d.names(), (std::vector<std::string>{"big.gr", "cover"}));
}

/*------------------------------------------------------------------------*/
// Limits and stops.

// Orphans of the program under test become children of this process, so a
// search left behind is seen.
struct Subreaper {
  Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
  // True once each of pids has ended (reaped here or by the program) and
  // nothing else is left, within the deadline; those still there then are
  // killed, so that none outlives the test.
  static bool ended(std::vector<pid_t> pids, double seconds = 10) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
      std::erase_if(pids, [](pid_t p) {
        pid_t w = waitpid(p, nullptr, WNOHANG);
        return w == p || (w < 0 && errno == ECHILD);
      });
      if (pids.empty()) return waitpid(-1, nullptr, WNOHANG) < 0;
      if (seconds_since(start) > seconds) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (pid_t p : pids) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
    return false;
  }
};

// The state letter of /proc/PID/stat (R, S, T, ...); 0 once it is gone.
char state_of(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t close_paren = stat.rfind(')');
  return close_paren == std::string::npos || close_paren + 2 >= stat.size()
             ? 0
             : stat[close_paren + 2];
}

// Waits until every pid is in a stopped state (or, with stopped false,
// none is), within the deadline.
bool all_stopped(const std::vector<pid_t> &pids, bool stopped,
                 double seconds = 10) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    bool all = true;
    for (pid_t p : pids) all = all && (state_of(p) == 'T') == stopped;
    if (all) return true;
    if (seconds_since(start) > seconds) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The searches of a run with --jobs, as soon as both are forked.
std::vector<pid_t> searches_of(pid_t vcsolve_pid, size_t count,
                               bool stop_at_once = false) {
  std::vector<pid_t> kids;
  auto start = std::chrono::steady_clock::now();
  while (kids.size() < count && seconds_since(start) < 10) {
    for (pid_t p : children_of(vcsolve_pid))
      if (std::find(kids.begin(), kids.end(), p) == kids.end()) {
        if (stop_at_once) kill(p, SIGSTOP);
        kids.push_back(p);
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return kids;
}

TEST(VcsolveLimits, TinyGraphIsAnsweredExactlyAtOnce) {
  Ran r = solve({petersen, "--json"});  // the default limit is 60 s
  ASSERT_EQ(r.status, 0) << r.err;
  json j = parse_json(r.out);
  EXPECT_EQ(j["size"], 6);
  EXPECT_EQ(j["optimal"], true);
  EXPECT_EQ(j["lower_bound"], 6);  // the LP bound alone says 5
  EXPECT_EQ(j["method"], "exact");
  EXPECT_EQ(j["stop_reason"], "optimal");
  EXPECT_LT(j["total_wall"].get<double>(), 10);
}

TEST(VcsolveLimits, TimeAndWallLimitsEndTheSearchWithItsBest) {
  Folder d;
  std::string busy = d.file("busy.dimacs", busy_text());
  for (const std::vector<std::string> &limit :
       {std::vector<std::string>{"--time", "0.3"},
        {"--wall-limit", "0.5"},
        {"--wall-limit", "0.5", "--jobs", "2"}}) {
    SCOPED_TRACE(testing::PrintToString(limit));
    std::vector<std::string> args = {busy, "--json", "--method", "search"};
    args.insert(args.end(), limit.begin(), limit.end());
    Ran r = solve(args);
    ASSERT_EQ(r.status, 0) << r.err;
    json j = parse_json(r.out);
    EXPECT_EQ(j["stop_reason"], "time");
    EXPECT_EQ(j["interrupted"], false);
    EXPECT_EQ(j["verified"], true);
    EXPECT_LT(j["total_wall"].get<double>(), 5);
    EXPECT_GE(j["total_steps"].get<int64_t>(), j["step"].get<int64_t>());
  }
}

// Before any cover (here: blocked opening a pipe no one writes), a stop
// or the wall limit ends the run at once, says so, and writes nothing.
TEST(VcsolveLimits, StopBeforeAnyCoverWritesNothing) {
  Folder d;
  std::string fifo = d.path + "/graph";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string cover = d.file("cover", "old\n");
  Ran timed = solve({fifo, "--wall-limit", "0.2", "--output", cover});
  EXPECT_EQ(timed.status, 4);
  EXPECT_NE(timed.err.find("wall-clock limit passed while reading the graph; "
                           "no cover yet"),
            std::string::npos)
      << timed.err;
  Started s = start_program({vcsolve, fifo, "--output", cover, "--trace",
                             d.path + "/trace"});
  ASSERT_TRUE(catches_signal(s.pid, SIGTERM));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(s.pid, SIGTERM);
  Ran stopped = finish_program(s);
  EXPECT_EQ(stopped.status, 4);
  EXPECT_NE(stopped.err.find("stopped while reading"), std::string::npos);
  EXPECT_EQ(d.names(), (std::vector<std::string>{"cover", "graph"}));
  EXPECT_EQ(read_file(cover), "old\n");
}

// A search stopped with SIGSTOP still ends when the run is stopped, and
// dies with vcsolve when vcsolve is killed outright. The stop comes as
// soon as the search is seen, which is after it has asked to die with
// vcsolve: a search stopped before that (woken by the kernel when its
// orphaned group is hung up) is beyond what polling can reach, and was
// checked by hand under ptrace. The run has a session of its own, so that
// this process, which its orphans come to, stands outside it as init
// does.
TEST(VcsolveLimits, StoppedSearchesAreNeverLeftBehind) {
  Subreaper reaper;
  Folder d;
  std::string busy = d.file("busy.dimacs", busy_text());
  for (bool kill_parent : {false, true}) {
    SCOPED_TRACE(kill_parent ? "vcsolve killed" : "vcsolve stopped");
    Started s = start_program({vcsolve, busy, "--jobs", "2", "--time", "60",
                               "--json"},
                              "", "", Spawn::own_session);
    std::vector<pid_t> kids = searches_of(s.pid, 2, true);
    ASSERT_EQ(kids.size(), 2u);
    auto sent = std::chrono::steady_clock::now();
    kill(s.pid, kill_parent ? SIGKILL : SIGTERM);
    Ran r = finish_program(s);
    if (!kill_parent) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(parse_json(r.out)["stop_reason"], "interrupted");
      EXPECT_LT(seconds_since(sent), 5);
    }
    EXPECT_TRUE(Subreaper::ended(kids));
  }
}

// The searches run in process groups of their own: a terminal's Ctrl-Z,
// which reaches vcsolve's group only, stops them with vcsolve, and they go
// on with it; a Ctrl-C, the same, still ends them with their best.
TEST(VcsolveLimits, TheTerminalsStopsReachTheSearches) {
  Subreaper reaper;
  Folder d;
  std::string busy = d.file("busy.dimacs", busy_text());
  Started s = start_program({vcsolve, busy, "--jobs", "2", "--time", "60",
                             "--json"},
                            "", "", Spawn::own_group);
  std::vector<pid_t> kids = searches_of(s.pid, 2);
  ASSERT_EQ(kids.size(), 2u);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<pid_t> all = {s.pid, kids[0], kids[1]};
  kill(-s.pid, SIGTSTP);
  EXPECT_TRUE(all_stopped(all, true));
  kill(-s.pid, SIGCONT);
  EXPECT_TRUE(all_stopped(all, false));
  kill(-s.pid, SIGINT);
  Ran r = finish_program(s);
  ASSERT_EQ(r.status, 0) << r.err;
  json j = parse_json(r.out);
  EXPECT_EQ(j["stop_reason"], "interrupted");
  for (const json &job : j["job_results"]) EXPECT_EQ(job["status"], "stopped");
  EXPECT_TRUE(Subreaper::ended(kids));
}

// The signals that would otherwise end vcsolve on the spot stop it as
// SIGTERM does: while it searches, the best cover so far is written and
// reported; while it reads, nothing is written. Either way no temporary
// is left. One that whoever started vcsolve ignores (nohup) stays ignored.
TEST(VcsolveLimits, OtherEndingSignalsStopAsSigtermDoes) {
  Subreaper reaper;
  // The runs inherit this process's dispositions: standard ones for the
  // test, whatever this process was started with.
  struct Standard {
    int sig;
    sighandler_t was;
    explicit Standard(int s) : sig(s), was(signal(s, SIG_DFL)) {}
    ~Standard() { signal(sig, was); }
  } hup(SIGHUP), usr1(SIGUSR1), usr2(SIGUSR2), xcpu(SIGXCPU);
  Folder d;
  std::string busy = d.file("busy.dimacs", busy_text());
  std::string fifo = d.path + "/graph";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    int sig;
    int jobs;
  };
  const Case cases[] = {{SIGHUP, 1}, {SIGUSR1, 1}, {SIGUSR2, 1},
                        {SIGXCPU, 1}, {SIGHUP, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + ", jobs " +
                 std::to_string(c.jobs));
    std::string cover = d.file("cover", "old\n");
    std::string trace = d.file("trace", "old\n");
    Started s = start_program({vcsolve, busy, "--time", "60", "--json",
                               "--output", cover, "--trace", trace, "--jobs",
                               std::to_string(c.jobs)});
    std::vector<pid_t> kids = searches_of(s.pid, c.jobs > 1 ? size_t(c.jobs) : 0);
    ASSERT_TRUE(catches_signal(s.pid, c.sig));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    kill(s.pid, c.sig);
    Ran r = finish_program(s);
    ASSERT_EQ(r.status, 0) << r.err;
    json j = parse_json(r.out);
    EXPECT_EQ(j["interrupted"], true);
    EXPECT_EQ(j["stop_reason"], "interrupted");
    EXPECT_EQ(j["verified"], true);
    EXPECT_EQ(solve({busy, "--verify", cover}).status, 0);
    EXPECT_NE(read_file(trace), "old\n");
    EXPECT_TRUE(Subreaper::ended(kids));

    // Before any cover, blocked opening a pipe no one writes.
    Started early = start_program({vcsolve, fifo, "--output", cover, "--trace",
                                   trace, "--jobs", std::to_string(c.jobs)});
    ASSERT_TRUE(catches_signal(early.pid, c.sig));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(early.pid, c.sig);
    Ran stopped = finish_program(early);
    EXPECT_EQ(stopped.status, 4);
    EXPECT_NE(stopped.err.find("stopped while reading the graph; no cover yet"),
              std::string::npos)
        << stopped.err;
    EXPECT_EQ(d.names(),
              (std::vector<std::string>{"busy.dimacs", "cover", "graph",
                                        "trace"}));
  }
  // Ignored when vcsolve starts, as under nohup: SIGHUP leaves it running.
  signal(SIGHUP, SIG_IGN);
  Started s = start_program({vcsolve, fifo});
  signal(SIGHUP, SIG_DFL);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(s.pid, SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(waitpid(s.pid, nullptr, WNOHANG), 0) << "SIGHUP ended the run";
  kill(s.pid, SIGTERM);
  EXPECT_EQ(finish_program(s).status, 4);
}

// A standard output whose reader is gone (vcsolve ... | head) is a failed
// write like a full disk: named, exit status 1, every output file as it
// was and no temporary left.
TEST(VcsolveOutputs, ABrokenPipeIsAFailedWrite) {
  Folder d;
  std::string cover = d.file("cover", "old\n");
  std::string trace = d.file("trace", "old\n");
  for (bool json_form : {true, false}) {
    SCOPED_TRACE(json_form ? "json" : "text");
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    // The write end by name, opened while a reader is still there.
    std::string writer =
        "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(ends[1]);
    std::vector<std::string> args = {vcsolve, frb30, "--target", "421",
                                     "--output", cover, "--trace", trace};
    if (json_form) args.push_back("--json");
    Started s = start_program(args, "", writer);
    close(ends[0]);
    close(ends[1]);
    Ran r = finish_program(s);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vcsolve: cannot write standard output: Broken pipe"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(cover), "old\n");
    EXPECT_EQ(read_file(trace), "old\n");
    EXPECT_EQ(d.names(), (std::vector<std::string>{"cover", "trace"}));
  }
}

}  // namespace
