// The partition local search alone: for each file the seconds and steps it
// takes, from its own start, to an independent set with one vertex in
// every clique of the partition but --slack of them (a cover of n - count
// + slack), over a range of seeds; the median and the range. A seed that
// does not get there within the limit counts as the limit and is
// reported apart. Steps do not depend on the machine's load, seconds do.
//
// The partition is the largest cliques first one, timed apart (part_s),
// or where that gives up the packed one (its count marked "p");
// `fewest` is the median of the fewest edges in conflict each seed saw.
//
//   partition_local_bench [--limit S] [--seeds N] [--slack K]
//       [--tabu BASE SPREAD SHARE] [--breakout MEAN FACTOR] FILE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_read.h"
#include "exact/exact.h"
#include "exact/partition_local.h"
#include "exact/partition.h"

int main(int argc, char **argv) {
  double limit = 60;
  int seeds = 10, slack = 0;
  vcexact::PartitionLocalTuning tuning;
  std::vector<std::string> args;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--limit") && i + 1 < argc)
      limit = atof(argv[++i]);
    else if (!strcmp(argv[i], "--seeds") && i + 1 < argc)
      seeds = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--slack") && i + 1 < argc)
      slack = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--tabu") && i + 3 < argc) {
      tuning.tabu_base = atoi(argv[++i]);
      tuning.tabu_spread = atoi(argv[++i]);
      tuning.tabu_share = atof(argv[++i]);
    } else if (!strcmp(argv[i], "--breakout") && i + 2 < argc) {
      tuning.breakout = true;
      tuning.scale_mean = atof(argv[++i]);
      tuning.scale_factor = atof(argv[++i]);
    } else
      args.push_back(argv[i]);
  }
  if (args.empty() || !(limit > 0) || seeds < 1 || slack < 0) {
    fprintf(stderr,
            "usage: partition_local_bench [--limit S] [--seeds N] [--slack K] "
            "[--tabu BASE SPREAD SHARE] [--breakout MEAN FACTOR] FILE...\n");
    return 1;
  }
  printf("%-22s %5s %7s %5s %5s %7s %9s %9s %9s %12s %10s %6s\n", "file", "n",
         "cliques", "cover", "part_s", "reached", "median_s", "min_s",
         "max_s", "median_steps", "steps/s", "fewest");
  for (const std::string &file : args) {
    EdgeGraph e;
    if (!read_for_bench(file, e)) return 2;
    const vcexact::Graph g = vcexact::graph_from_edges(e.n, e.edges);
    std::vector<int> clique_of;
    const auto part_start = std::chrono::steady_clock::now();
    int count = vcexact::largest_first_clique_partition(g, clique_of, INT64_MAX);
    // Hubs, or many cliques grown for each taken: it gives up whatever the
    // budget, and the packed partition stands in.
    const bool packed = count < 0;
    if (packed) count = vcexact::clique_partition(g, clique_of);
    const double part_s = std::chrono::duration<double>(
                              std::chrono::steady_clock::now() - part_start)
                              .count();
    std::vector<double> secs, steps, fewest;
    double all_steps = 0, all_secs = 0;
    int reached = 0;
    for (int seed = 1; seed <= seeds; seed++) {
      const auto start = std::chrono::steady_clock::now();
      auto elapsed = [&] {
        return std::chrono::duration<double>(
                   std::chrono::steady_clock::now() - start)
            .count();
      };
      vcexact::PartitionLocalSearch search(g, clique_of, count, slack,
                                           uint64_t(seed), tuning);
      const bool got =
          search.run(INT64_MAX / 2, [&] { return elapsed() >= limit; });
      const double s = elapsed();
      reached += got;
      secs.push_back(got ? s : limit);
      steps.push_back(double(search.steps()));
      fewest.push_back(search.fewest_conflicts());
      all_steps += double(search.steps());
      all_secs += s;
    }
    const std::string name = file.substr(file.rfind('/') + 1);
    printf("%-22s %5d %6d%s %5d %5.2f %4d/%-2d %9.3f %9.3f %9.3f %12.0f %10.3g %6.1f\n",
           name.c_str(), g.n, count, packed ? "p" : " ", g.n - count + slack, part_s, reached,
           seeds, median(secs), *std::min_element(secs.begin(), secs.end()),
           *std::max_element(secs.begin(), secs.end()), median(steps),
           all_secs > 0 ? all_steps / all_secs : 0.0, median(fewest));
    fflush(stdout);
  }
  return 0;
}
