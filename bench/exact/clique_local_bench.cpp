// The clique local search alone: for each file the seconds and steps it
// takes to reach a clique of K vertices (of the graph as given, or with
// --cover an independent set of K, i.e. a cover of n - K), over a range of
// seeds, from an empty start; the median and the range. A seed that does
// not reach K within the limit counts as the limit and is reported apart.
// Steps do not depend on the machine's load, seconds do.
//
//   clique_local_bench [--limit S] [--seeds N] [--cover] FILE:K...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_read.h"
#include "exact/clique_local.h"
#include "exact/exact.h"

namespace {

// The graph whose independent sets are the cliques of `g`.
vcexact::Graph complement(const vcexact::Graph &g) {
  vcexact::Graph c;
  c.n = g.n;
  c.adj.assign(size_t(g.n), {});
  std::vector<char> row(size_t(g.n), 0);
  for (int v = 0; v < g.n; v++) {
    for (int u : g.adj[v]) row[size_t(u)] = 1;
    for (int u = 0; u < g.n; u++)
      if (u != v && !row[size_t(u)]) c.adj[size_t(v)].push_back(u);
    for (int u : g.adj[v]) row[size_t(u)] = 0;
  }
  return c;
}

}  // namespace

int main(int argc, char **argv) {
  double limit = 60;
  int seeds = 10;
  bool cover = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--limit") && i + 1 < argc)
      limit = atof(argv[++i]);
    else if (!strcmp(argv[i], "--seeds") && i + 1 < argc)
      seeds = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--cover"))
      cover = true;
    else
      args.push_back(argv[i]);
  }
  if (args.empty() || !(limit > 0) || seeds < 1) {
    fprintf(stderr,
            "usage: clique_local_bench [--limit S] [--seeds N] [--cover] "
            "FILE:K...\n");
    return 1;
  }
  printf("%-24s %5s %4s %7s %9s %9s %9s %12s %10s\n", "file", "n", "K",
         "reached", "median_s", "min_s", "max_s", "median_steps", "steps/s");
  for (const std::string &arg : args) {
    const size_t colon = arg.rfind(':');
    if (colon == std::string::npos) {
      fprintf(stderr, "%s: no :K\n", arg.c_str());
      return 1;
    }
    const std::string file = arg.substr(0, colon);
    const int want = atoi(arg.c_str() + colon + 1);
    EdgeGraph e;
    if (!read_for_bench(file, e)) return 2;
    vcexact::Graph g = vcexact::graph_from_edges(e.n, e.edges);
    if (!cover) g = complement(g);
    std::vector<double> secs, steps;
    double all_steps = 0, all_secs = 0;
    int reached = 0;
    for (int seed = 1; seed <= seeds; seed++) {
      vcexact::CliqueLocalSearch search(g, uint64_t(seed));
      const auto start = std::chrono::steady_clock::now();
      auto elapsed = [&] {
        return std::chrono::duration<double>(
                   std::chrono::steady_clock::now() - start)
            .count();
      };
      search.run(INT64_MAX / 2, want, [&] { return elapsed() >= limit; });
      const double s = elapsed();
      const bool got = int(search.best().size()) >= want;
      reached += got;
      secs.push_back(got ? s : limit);
      steps.push_back(double(got ? search.best_step() : search.steps()));
      all_steps += double(search.steps());
      all_secs += s;
    }
    const std::string name = file.substr(file.rfind('/') + 1);
    printf("%-24s %5d %4d %4d/%-2d %9.3f %9.3f %9.3f %12.0f %10.3g\n",
           name.c_str(), g.n, want, reached, seeds, median(secs),
           *std::min_element(secs.begin(), secs.end()),
           *std::max_element(secs.begin(), secs.end()), median(steps),
           all_secs > 0 ? all_steps / all_secs : 0.0);
    fflush(stdout);
  }
  return 0;
}
