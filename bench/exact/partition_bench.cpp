// Covers at the clique-partition bound of the graph as read: for each file,
// the greedy partition's and the packed partition's clique counts, the
// reductions' lower bound, then the SAT form at slack 0, 1, ... on the
// graph as read until a cover is found, the solver gives up, --slacks
// slacks are tried, or the limit of wall seconds runs out. One line per
// slack tried.
//
// With --kernel, the same on the kernel the reductions leave (their
// offset added to the sizes shown).
//
//   partition_bench [--limit SECONDS] [--slacks K] [--kernel] FILE ...
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_read.h"
#include "exact/exact.h"
#include "exact/partition.h"
#include "formats/graph_formats.h"
#include "reduce/reduce.h"

namespace {

double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t)
      .count();
}

}  // namespace

int main(int argc, char **argv) {
  double limit = 60;
  int slacks = 8;
  bool on_kernel = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--limit") && i + 1 < argc) {
      limit = atof(argv[++i]);
    } else if (!strcmp(argv[i], "--kernel")) {
      on_kernel = true;
    } else if (!strcmp(argv[i], "--slacks") && i + 1 < argc) {
      slacks = atoi(argv[++i]);
    } else {
      files.push_back(argv[i]);
    }
  }
  for (const std::string &path : files) {
    EdgeGraph input;
    if (!read_for_bench(path, input)) return 2;
    const char *name = strrchr(path.c_str(), '/');
    name = name ? name + 1 : path.c_str();
    const vcreduce::Reduction r = vcreduce::reduce_graph(input.n, input.edges);
    const int64_t offset = on_kernel ? r.offset : 0;
    const vcexact::Graph g =
        on_kernel ? vcexact::graph_from_edges(r.kernel_n, r.kernel_edges)
                  : vcexact::graph_from_edges(input.n, input.edges);
    std::vector<int> clique_of;
    auto t = std::chrono::steady_clock::now();
    const int greedy = vcexact::greedy_clique_partition(g, clique_of);
    const double greedy_s = since(t);
    t = std::chrono::steady_clock::now();
    const int packed = vcexact::clique_partition(g, clique_of);
    const double packed_s = since(t);
    std::vector<int> largest_of;
    t = std::chrono::steady_clock::now();
    int64_t work = 0;
    const int largest = vcexact::largest_first_clique_partition(
        g, largest_of, INT64_MAX, {}, INT32_MAX, &work);
    const double largest_s = since(t);
    const std::string largest_bound =
        largest < 0 ? "gave up" : std::to_string(offset + g.n - largest);
    printf("%s n %d m %lld: greedy bound %d (%.3f s), packed bound %d "
           "(%.3f s), largest-first bound %s (%.3f s, %.1f entries an edge "
           "end), reductions' bound %lld\n",
           name, g.n, (long long)g.m(), int(offset + g.n - greedy), greedy_s,
           int(offset + g.n - packed), packed_s,
           largest_bound.c_str(), largest_s,
           double(work) / double(std::max<int64_t>(1, 2 * g.m())),
           (long long)r.lower_bound);
    auto start = std::chrono::steady_clock::now();
    vcexact::Tree tree;
    tree.stop = [&] { return since(start) >= limit; };
    for (int slack = 0; slack < slacks; slack++) {
      t = std::chrono::steady_clock::now();
      std::vector<char> cover;
      const vcexact::PartitionAnswer a =
          vcexact::partition_sat(g, clique_of, packed, slack, -1, cover, tree);
      printf("  slack %d (cover %d): %s in %.2f s\n", slack,
             int(offset + g.n - packed + slack),
             a == vcexact::PartitionAnswer::found  ? "found"
             : a == vcexact::PartitionAnswer::none ? "none"
                                                   : "gave up",
             since(t));
      fflush(stdout);
      if (a != vcexact::PartitionAnswer::none) break;
    }
  }
  return 0;
}
