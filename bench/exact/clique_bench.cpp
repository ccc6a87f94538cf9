// The clique branch-and-bound alone, without vcsolve around it: each file's
// maximum clique (of the graph as given, or with --cover of its
// complement, which is what vcsolve's exact stage searches for a cover),
// from no incumbent, with a time limit; nodes, seconds and nodes per second.
// Node counts do not depend on the machine's load, seconds do.
//
// --held K prunes as if an answer of size K were held elsewhere, as a
// search beside the tree provides one: a clique of K vertices, or with
// --cover a cover of K vertices (not a clique of K). --trace prints
// the seconds and nodes at which each better answer was found.
// --own L,B,D sets the nodes searched in their own order: down to L levels
// (0: none), at least B vertices to branch on, candidates' density below D.
//
//   clique_bench [--limit S] [--cover] [--held K] [--trace] [--own L,B,D]
//                FILE...
//   (--held K: a clique of size K; with --cover, a cover of size K)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exact/exact.h"
#include "formats/graph_formats.h"

int main(int argc, char **argv) {
  double limit = 60;
  bool cover = false, trace = false;
  long held = 0;
  vcexact::Tree defaults;
  int own_depth = defaults.clique_own_depth;
  size_t own_branches = defaults.clique_own_branches;
  double own_density = defaults.clique_own_density;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--limit") && i + 1 < argc)
      limit = atof(argv[++i]);
    else if (!strcmp(argv[i], "--held") && i + 1 < argc)
      held = atol(argv[++i]);
    else if (!strcmp(argv[i], "--own") && i + 1 < argc &&
             sscanf(argv[i + 1], "%d,%zu,%lf", &own_depth, &own_branches,
                    &own_density) == 3)
      i++;
    else if (!strcmp(argv[i], "--cover"))
      cover = true;
    else if (!strcmp(argv[i], "--trace"))
      trace = true;
    else
      files.push_back(argv[i]);
  }
  if (files.empty() || !(limit > 0)) {
    fprintf(stderr,
            "usage: clique_bench [--limit S] [--cover] [--held K] [--trace] "
            "FILE...\n"
            "  --limit S  seconds per file (default 60)\n"
            "  --cover    the complement's minimum cover instead of the "
            "maximum clique\n"
            "  --held K   prune as if an answer of size K were held: a "
            "clique of K\n"
            "             vertices, or with --cover a cover of K vertices\n"
            "  --trace    print the seconds and nodes of each better "
            "answer\n"
            "  --own L,B,D  nodes in their own order, L levels deep, with at "
            "least B\n"
            "             vertices to branch on and a density below D\n");
    return 1;
  }
  printf("%-28s %6s %9s %6s %6s %7s %12s %9s %10s\n", "file", "n", "m",
         cover ? "cover" : "clique", "bound", "proven", "nodes", "seconds",
         "nodes/s");
  for (const std::string &file : files) {
    EdgeGraph e;
    try {
      e = read_graph(file);
    } catch (const FormatError &err) {
      fprintf(stderr, "%s\n", fault_message(file, err.fault()).c_str());
      return 2;
    }
    vcexact::Graph g = vcexact::graph_from_edges(e.n, e.edges);
    vcexact::Tree tree;
    tree.clique_own_depth = own_depth;
    tree.clique_own_branches = own_branches;
    tree.clique_own_density = own_density;
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                           start)
          .count();
    };
    tree.stop = [&] { return elapsed() >= limit; };
    int64_t shown = -1;
    if (trace)
      tree.progress = [&](int64_t, int64_t upper, int64_t nodes) {
        const int64_t found = cover ? upper : e.n - upper;
        // The held size is taken at the first poll, not found.
        if (upper == shown || (held > 0 && found == held)) return;
        shown = upper;
        printf("  found %lld at %.2f s, %lld nodes\n", (long long)found,
               elapsed(), (long long)nodes);
      };
    if (held > 0)
      tree.upper = [&] { return int64_t(cover ? held : e.n - held); };
    int64_t size = 0;
    bool proven = false;
    if (cover) {
      std::vector<char> best;
      vcexact::clique_cover_search(g, best, tree);
      for (char c : best) size += c;
      if (held > 0) size = std::min<int64_t>(size, held);
      proven = tree.lower == size;
    } else {
      size = std::max<int64_t>(held,
                               int64_t(vcexact::maximum_clique(g, tree).size()));
      proven = tree.lower == size;
    }
    double seconds = elapsed();
    const char *name = strrchr(file.c_str(), '/');
    printf("%-28s %6d %9lld %6lld %6lld %7s %12lld %9.2f %10.3g\n",
           name ? name + 1 : file.c_str(), e.n, (long long)g.m(),
           (long long)size, (long long)tree.lower, proven ? "yes" : "no",
           (long long)tree.nodes, seconds,
           seconds > 0 ? double(tree.nodes) / seconds : 0.0);
    fflush(stdout);
  }
  return 0;
}
