// What line-graph recognition costs where the exact stage tries it: reads
// each graph (its complement with --complement), reduces it as vcsolve
// does, and times the root search on every component of the kernel, and
// the whole cover (root and matching) of the line graphs among them; one
// line per file, the seconds the best of --repeat runs. test_s: the edge
// list's necessary test (may_be_line_graph); lists_s: building the
// kernel's adjacency lists, which a check of the whole kernel needs.
//
//   line_graph_bench [--complement] [--repeat N] FILE ...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_read.h"
#include "exact/exact.h"
#include "exact/line_graph.h"
#include "formats/graph_formats.h"
#include "reduce/reduce.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t)
      .count();
}

std::vector<Edge> complement_edges(int n, const std::vector<Edge> &edges) {
  std::vector<std::vector<char>> joined(size_t(n) + 1,
                                        std::vector<char>(size_t(n) + 1, 0));
  for (const Edge &e : edges) joined[size_t(e.end1)][size_t(e.end2)] =
      joined[size_t(e.end2)][size_t(e.end1)] = 1;
  std::vector<Edge> out;
  for (int u = 1; u <= n; u++)
    for (int v = u + 1; v <= n; v++)
      if (!joined[size_t(u)][size_t(v)]) out.push_back({u, v});
  return out;
}

// The kernel's components with at least one edge, as graphs of their own.
std::vector<vcexact::Graph> components(const vcexact::Graph &g) {
  std::vector<int> id(size_t(g.n), -1), local(size_t(g.n), -1);
  std::vector<vcexact::Graph> out;
  for (int s = 0; s < g.n; s++) {
    if (id[size_t(s)] >= 0 || g.adj[size_t(s)].empty()) continue;
    std::vector<int> vs{s};
    id[size_t(s)] = int(out.size());
    for (size_t head = 0; head < vs.size(); head++)
      for (int u : g.adj[size_t(vs[head])])
        if (id[size_t(u)] < 0) {
          id[size_t(u)] = id[size_t(s)];
          vs.push_back(u);
        }
    for (size_t i = 0; i < vs.size(); i++) local[size_t(vs[i])] = int(i);
    vcexact::Graph h;
    h.n = int(vs.size());
    h.adj.resize(vs.size());
    for (size_t i = 0; i < vs.size(); i++)
      for (int u : g.adj[size_t(vs[i])]) h.adj[i].push_back(local[size_t(u)]);
    out.push_back(std::move(h));
  }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  bool complement = false;
  int repeat = 5;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--complement")) {
      complement = true;
    } else if (!strcmp(argv[i], "--repeat") && i + 1 < argc) {
      repeat = std::max(1, atoi(argv[++i]));
    } else {
      files.push_back(argv[i]);
    }
  }
  printf("%-24s %7s %9s %6s %6s %9s %5s %9s %12s %12s %10s\n", "file",
         "kernel", "kernel_m", "comps", "line", "test_s", "test", "lists_s",
         "recognise_s", "cover_s", "cover");
  for (const std::string &path : files) {
    EdgeGraph g;
    if (!read_for_bench(path, g)) return 2;
    if (complement) g.edges = complement_edges(g.n, g.edges);
    vcreduce::Reduction r = vcreduce::reduce_graph(g.n, g.edges);
    // What vcsolve's check of a whole kernel adds: its adjacency lists.
    double build = 1e300;
    vcexact::Graph kernel;
    for (int round = 0; round < repeat; round++) {
      const auto t0 = std::chrono::steady_clock::now();
      kernel = vcexact::graph_from_edges(r.kernel_n, r.kernel_edges);
      build = std::min(build, seconds_since(t0));
    }
    const std::vector<vcexact::Graph> comps = components(kernel);
    // The edge list's test that vcsolve asks before the lists.
    double test = 1e300;
    bool passes = false;
    for (int round = 0; round < repeat; round++) {
      const auto t0 = std::chrono::steady_clock::now();
      passes = vcexact::may_be_line_graph(r.kernel_n, r.kernel_edges);
      test = std::min(test, seconds_since(t0));
    }
    double recognise = 1e300, matching = 1e300;
    int line = 0;
    int64_t cover = 0;
    for (int round = 0; round < repeat; round++) {
      line = 0;
      cover = 0;
      auto t0 = std::chrono::steady_clock::now();
      std::vector<char> is_line(comps.size(), 0);
      for (size_t c = 0; c < comps.size(); c++) {
        vcexact::LineRoot root;
        is_line[c] = vcexact::find_line_root(comps[c], root);
        line += is_line[c];
      }
      recognise = std::min(recognise, seconds_since(t0));
      t0 = std::chrono::steady_clock::now();
      for (size_t c = 0; c < comps.size(); c++) {
        std::vector<char> found;
        if (is_line[c] && vcexact::line_graph_cover(comps[c], found))
          cover += std::count(found.begin(), found.end(), 1);
      }
      matching = std::min(matching, seconds_since(t0));
    }
    const char *name = strrchr(path.c_str(), '/');
    printf("%-24s %7d %9zu %6zu %6d %9.6f %5s %9.6f %12.6f %12.6f %10lld\n",
           name ? name + 1 : path.c_str(), r.kernel_n, r.kernel_edges.size(),
           comps.size(), line, test, passes ? "pass" : "fail", build,
           recognise, line ? matching : 0.0,
           line ? (long long)(cover + r.offset) : -1LL);
    fflush(stdout);
  }
  return 0;
}
