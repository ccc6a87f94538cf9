// Reading speed of vcsolve's readers, side by side: each file is read in
// turn, several rounds, and the median wall time of each is printed with
// its ratio to the first file's.
//
//   read_bench [--rounds N] FILE...   (e.g. /tmp/u10m.dimacs /tmp/u10m.edges)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/graph_formats.h"

int main(int argc, char **argv) {
  int rounds = 5;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--rounds") && i + 1 < argc)
      rounds = atoi(argv[++i]);
    else
      files.push_back(argv[i]);
  }
  if (files.empty() || rounds < 1) {
    fprintf(stderr, "usage: read_bench [--rounds N] FILE...\n");
    return 1;
  }
  std::vector<std::vector<double>> seconds(files.size());
  std::vector<EdgeGraph> shapes(files.size());
  for (int r = 0; r < rounds; r++)
    for (size_t f = 0; f < files.size(); f++) {
      auto start = std::chrono::steady_clock::now();
      try {
        shapes[f] = read_graph(files[f]);
      } catch (const FormatError &e) {
        fprintf(stderr, "%s\n", fault_message(files[f], e.fault()).c_str());
        return 2;
      }
      seconds[f].push_back(std::chrono::duration<double>(
                               std::chrono::steady_clock::now() - start)
                               .count());
      shapes[f].edges = {};  // the next read allocates as the first did
    }
  double first = 0;
  printf("%-40s %8s %10s %8s %6s\n", "file", "format", "median s", "ratio",
         "runs");
  for (size_t f = 0; f < files.size(); f++) {
    std::vector<double> &s = seconds[f];
    std::sort(s.begin(), s.end());
    double median = s[s.size() / 2];
    if (f == 0) first = median;
    printf("%-40s %8s %10.3f %8.2f %6d\n", files[f].c_str(),
           format_name(shapes[f].format), median, median / first, rounds);
  }
  return 0;
}
