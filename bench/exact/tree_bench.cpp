// Branch-and-reduce on kernels: reads each graph, reduces it as vcsolve
// does, and runs the exact stage's tree alone on the kernel (no local
// search, no incumbent) for a limit of wall seconds; prints the kernel, the
// answer, the bound, the nodes and the seconds, one line per file.
//
//   tree_bench [--limit SECONDS] [--method branch|clique|auto] FILE ...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_read.h"
#include "exact/exact.h"
#include "formats/graph_formats.h"
#include "reduce/reduce.h"

int main(int argc, char **argv) {
  double limit = 60;
  vcexact::Method method = vcexact::Method::branch;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--limit") && i + 1 < argc) {
      limit = atof(argv[++i]);
    } else if (!strcmp(argv[i], "--method") && i + 1 < argc) {
      std::string m = argv[++i];
      method = m == "clique"   ? vcexact::Method::clique
               : m == "auto" ? vcexact::Method::none
                             : vcexact::Method::branch;
    } else {
      files.push_back(argv[i]);
    }
  }
  printf("%-28s %7s %7s %8s %8s %8s %5s %10s %7s\n", "file", "kernel",
         "comps", "offset", "answer", "lower", "opt", "nodes", "seconds");
  for (const std::string &path : files) {
    EdgeGraph g;
    if (!read_for_bench(path, g)) return 2;
    vcreduce::Reduction r = vcreduce::reduce_graph(g.n, g.edges);
    vcexact::Options options;
    options.force = method;
    auto start = std::chrono::steady_clock::now();
    options.stop = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                           start)
                 .count() >= limit;
    };
    vcexact::Result x =
        vcexact::solve(r.kernel_n, r.kernel_edges, {}, options);
    const char *name = strrchr(path.c_str(), '/');
    printf("%-28s %7d %7zu %8lld %8lld %8lld %5s %10lld %7.1f\n",
           name ? name + 1 : path.c_str(), r.kernel_n, x.components.size(),
           (long long)r.offset, (long long)(x.size + r.offset),
           (long long)(x.lower_bound + r.offset), x.optimal ? "yes" : "no",
           (long long)x.nodes, x.seconds);
    fflush(stdout);
  }
  return 0;
}
