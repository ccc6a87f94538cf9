// Reduction stage benchmark: reads the shared sparse graphs (gzipped
// DIMACS), reduces each, and prints kernel, offset, lower bound and times.
// With --synthetic it also writes 10-million-edge sparse graphs to a
// temporary DIMACS file, times the engine's reader on it, and times the
// reduction of what was read.
//
//   reduce_bench [--synthetic] [FILE.dimacs[.gz] ...]
//
// Without files it takes ../shared/data/sparse/*.dimacs.gz, which lives
// outside the repository; it says so and goes on when that is missing.
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "graph/instance.h"
#include "reduce/reduce.h"

namespace {

using Clock = std::chrono::steady_clock;
// The steady clock keeps an interval right even if the system time is changed during a run.
double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Fills edges with vertices numbered from 1, as the file gives them. On false, error holds the
// reason, and n and edges may be partly filled, so the caller must not use them. gzopen passes
// uncompressed input through unchanged, so a plain .dimacs file takes the same path.
bool read_dimacs_gz(const std::string &path, int &n, std::vector<Edge> &edges,
                    std::string &error) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open";
    return false;
  }
  // zlib accepts a new buffer size only before the first read, so this must stay ahead of the
  // loop.
  gzbuffer(f, 1 << 20);
  char line[512];
  // -1 means no problem line yet: edges met before one are refused, and so is a file that ends
  // without one.
  n = -1;
  edges.clear();
  long long lineno = 0;
  while (gzgets(f, line, sizeof line)) {
    lineno++;
    if (line[0] == 'p') {
      long long nn, mm;
      // %*s skips the format word and is not counted in the result, so "p edge 5 4" gives 2 with
      // nn = 5 and mm = 4.
      if (std::sscanf(line, "p %*s %lld %lld", &nn, &mm) != 2) {
        error = "bad problem line " + std::to_string(lineno);
        gzclose(f);
        return false;
      }
      n = static_cast<int>(nn);
      edges.reserve(mm);
    } else if (line[0] == 'e') {
      char *p = line + 1;
      // The first strtol moves p past the number it read and the second goes on from there: "e 3
      // 7" gives a = 3, b = 7. A missing number reads as 0, which the range check below refuses.
      long a = std::strtol(p, &p, 10), b = std::strtol(p, &p, 10);
      if (n < 0 || a < 1 || b < 1 || a > n || b > n) {
        error = "bad edge on line " + std::to_string(lineno);
        gzclose(f);
        return false;
      }
      edges.push_back({static_cast<int>(a), static_cast<int>(b)});
    }
  }
  gzclose(f);
  if (n < 0) {
    error = "no problem line";
    return false;
  }
  return true;
}

// Optima and certified bounds of the shared graphs (index.tsv).
const std::map<std::string, std::string> kKnown = {
    {"email-Enron", "tau = 14437"},
    {"astro-ph", "tau = 10230"},
    {"luxembourg.osm", "tau = 56936"},
    {"USA-road-d.NY", "130733 <= tau <= 133350"},
    {"USA-road-d.BAY", "154187 <= tau <= 155056"},
    {"MIT8", "3481 <= tau <= 4700"},
};

void print_rules(const vcreduce::ReduceStats &s) {
  std::printf("    rules:");
  for (int r = 0; r < vcreduce::kRuleCount; r++) {
    const vcreduce::RuleStats &x = s.rule[r];
    if (x.applications == 0) continue;
    std::printf(" %s %lld/-%lldv/-%llde", vcreduce::rule_name(
                    static_cast<vcreduce::Rule>(r)),
                (long long)x.applications, (long long)x.vertices_removed,
                (long long)x.edges_removed);
  }
  std::printf("\n    times: settle %.3fs rules %.3fs lp %.3fs (%d rounds) "
              "bound %.3fs\n",
              s.seconds_settle, s.seconds_rules, s.seconds_lp, s.lp_rounds,
              s.seconds_bound);
}

void report(const std::string &name, int n, const std::vector<Edge> &edges,
            double read_seconds) {
  vcreduce::Reduction r = vcreduce::reduce_graph(n, edges);
  // The lift of the whole kernel is a cover: an upper bound to check the
  // lift on real data.
  std::vector<char> all(r.kernel_n + 1, 1);
  std::vector<char> lifted = r.lift(all);
  bool ok = vcreduce::is_cover(edges, lifted);
  // Names not in the table, the synthetic ones among them, print an empty string here.
  auto it = kKnown.find(name);
  // The percentage is reduction time over reading time: 0.5 s after a 2 s read prints 25.0%.
  std::printf("%-16s n %8d m %9zu | read %.3fs reduce %.3fs (%.1f%%) | "
              "kernel %d v %lld e | offset %lld | lb %lld (lp %lld, "
              "cliques %lld)%s | %s%s\n",
              name.c_str(), n, edges.size(), read_seconds,
              r.stats.seconds_total,
              read_seconds > 0 ? 100 * r.stats.seconds_total / read_seconds
                               : 0.0,
              r.kernel_n, (long long)r.stats.kernel_m, (long long)r.offset,
              (long long)r.lower_bound, (long long)r.lp_bound,
              (long long)r.clique_bound,
              r.kernel_n == 0 ? " OPTIMAL" : "",
              it == kKnown.end() ? "" : it->second.c_str(),
              ok ? "" : " LIFT NOT A COVER");
  print_rules(r.stats);
}

// Only build_instance() is timed as reading; generating the graph and writing the file stay
// outside the clock.
void synthetic(const char *name, int n, const std::vector<Edge> &edges) {
  char path[] = "/tmp/reduce_bench_XXXXXX";
  // mkstemp writes the name it chose over the X's, so path must be a writable array and names the
  // real file from here on.
  int fd = mkstemp(path);
  if (fd < 0) {
    std::perror("mkstemp");
    return;
  }
  FILE *f = fdopen(fd, "w");
  std::fprintf(f, "p edge %d %zu\n", n, edges.size());
  for (const Edge &e : edges) std::fprintf(f, "e %d %d\n", e.end1, e.end2);
  // Closing flushes the buffered edges, so the reader finds the whole file.
  std::fclose(f);
  auto t = Clock::now();
  int ok = build_instance(path);
  double read_seconds = since(t);
  // Removed before ok is tested, so that a failed read leaves no file behind either.
  std::remove(path);
  if (!ok) {
    std::printf("%s: engine reader failed: line %lld: %s\n", name,
                (long long)instance_fault().line,
                instance_fault().reason.c_str());
    return;
  }
  // The engine's edges and vertex count are copied out before free_memory(), so report() works on
  // its own data.
  std::vector<Edge> read(edge, edge + e_num);
  int vn = v_num;
  free_memory();
  report(name, vn, read, read_seconds);
}

// Loops are drawn again and repeated edges are kept, so exactly m edges come back. With m above 0,
// n must be at least 2: a single vertex yields nothing but loops.
std::vector<Edge> uniform_graph(int n, int64_t m, uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<Edge> e;
  e.reserve(m);
  while (static_cast<int64_t>(e.size()) < m) {
    int a = static_cast<int>(rng() % n) + 1, b = static_cast<int>(rng() % n) + 1;
    if (a != b) e.push_back({a, b});
  }
  return e;
}

// Chung-Lu with weights ~ i^(-1/(beta-1)): heavy-tailed degrees like the
// social graphs.
std::vector<Edge> power_law_graph(int n, int64_t m, double beta,
                                  uint32_t seed) {
  std::mt19937_64 rng(seed);
  // cum[i] is the sum of the weights of vertices 1 to i, with cum[0] = 0. With beta 2.5 the
  // exponent is -2/3, so vertex 1 weighs 1 and vertex 8 weighs 0.25.
  std::vector<double> cum(n + 1, 0);
  for (int i = 1; i <= n; i++)
    cum[i] = cum[i - 1] + std::pow(static_cast<double>(i), -1 / (beta - 1));
  std::uniform_real_distribution<double> u(0, cum[n]);
  auto pick = [&] {
    // The first index whose sum exceeds the draw is the vertex. For n = 2 and beta 2.5 the sums
    // are 0, 1 and about 1.63: a draw of 0.4 gives 1, a draw of 1.2 gives 2.
    return static_cast<int>(std::upper_bound(cum.begin(), cum.end(), u(rng)) -
                            cum.begin());
  };
  std::vector<Edge> e;
  e.reserve(m);
  while (static_cast<int64_t>(e.size()) < m) {
    // A draw that rounds up to cum[n] would give n + 1; the clamp brings it back to n.
    int a = std::clamp(pick(), 1, n), b = std::clamp(pick(), 1, n);
    if (a != b) e.push_back({a, b});
  }
  return e;
}

}  // namespace

int main(int argc, char **argv) {
  bool synth = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--synthetic") == 0)
      synth = true;
    else
      files.push_back(argv[i]);
  }
  if (files.empty()) {
    std::filesystem::path dir =
        std::filesystem::path(VCOVER_SHARED_DATA) / "sparse";
    // With an error code, is_directory returns false on failure instead of throwing, so a missing
    // directory reaches the message.
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
      std::printf("%s is missing: no shared sparse graphs to benchmark "
                  "(it lives outside the repository)\n",
                  dir.c_str());
    } else {
      for (auto &entry : std::filesystem::directory_iterator(dir))
        if (entry.path().string().ends_with(".dimacs.gz"))
          files.push_back(entry.path().string());
      // Directory order is unspecified; sorting keeps the rows in the same order from run to run.
      std::sort(files.begin(), files.end());
    }
  }
  for (const std::string &file : files) {
    int n;
    std::vector<Edge> edges;
    std::string error;
    auto t = Clock::now();
    // An unreadable file costs only its own row: the loop goes on and the exit status stays 0.
    if (!read_dimacs_gz(file, n, edges, error)) {
      std::printf("%s: %s\n", file.c_str(), error.c_str());
      continue;
    }
    double read_seconds = since(t);
    std::string name = std::filesystem::path(file).filename().string();
    // The order matters: "MIT8.dimacs.gz" loses ".gz", then ".dimacs", leaving "MIT8", the form of
    // the keys in kKnown.
    for (const char *ext : {".gz", ".dimacs"})
      if (name.ends_with(ext)) name.resize(name.size() - std::strlen(ext));
    report(name, n, edges, read_seconds);
  }
  if (synth) {
    synthetic("uniform-10M", 4'000'000, uniform_graph(4'000'000, 10'000'000, 1));
    synthetic("powerlaw-10M", 2'000'000,
              power_law_graph(2'000'000, 10'000'000, 2.5, 2));
  }
  return 0;
}
