// Reading speed of vcsolve's readers, side by side: each file is read in
// turn, several rounds, and the median wall time of each is printed with
// its ratio to the first file's and the median of the process CPU time
// over the wall time of a read. With --stream each file is also read as
// standard input and gzipped files are, through the decompressing stream
// (a row "FILE (stream)" after its own).
//
//   read_bench [--rounds N] [--stream] FILE...
//   (e.g. /tmp/u10m.dimacs /tmp/u10m.edges)
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/graph_formats.h"
#include "formats/input_stream.h"

namespace {

double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// read_graph's way, with the file's path forgotten so that only the
// stream is read.
EdgeGraph read_stream(const std::string &path) {
  InputStream in;
  std::string why;
  if (!open_input(path, in, why)) throw FormatError(0, "cannot be opened: " + why);
  in.path.clear();
  GraphFormat format = detect_format(path, in.head);
  EdgeGraph g = format_info(format).read(in, {});
  g.format = format;
  return g;
}

}  // namespace

int main(int argc, char **argv) {
  int rounds = 5;
  bool stream = false;
  std::vector<std::string> files;
  std::vector<bool> by_stream;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--rounds") && i + 1 < argc)
      rounds = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--stream"))
      stream = true;
    else
      files.push_back(argv[i]);
  }
  by_stream.assign(files.size(), false);
  if (stream)
    for (size_t f = 0, k = files.size(); f < k; f++) {
      files.insert(files.begin() + long(2 * f + 1), files[2 * f]);
      by_stream.insert(by_stream.begin() + long(2 * f + 1), true);
    }
  if (files.empty() || rounds < 1) {
    fprintf(stderr, "usage: read_bench [--rounds N] [--stream] FILE...\n");
    return 1;
  }
  std::vector<std::vector<double>> seconds(files.size()), load(files.size());
  std::vector<EdgeGraph> shapes(files.size());
  for (int r = 0; r < rounds; r++)
    for (size_t f = 0; f < files.size(); f++) {
      auto start = std::chrono::steady_clock::now();
      double cpu = cpu_seconds();
      try {
        shapes[f] = by_stream[f] ? read_stream(files[f]) : read_graph(files[f]);
      } catch (const FormatError &e) {
        fprintf(stderr, "%s\n", fault_message(files[f], e.fault()).c_str());
        return 2;
      }
      double wall = std::chrono::duration<double>(
                        std::chrono::steady_clock::now() - start)
                        .count();
      seconds[f].push_back(wall);
      load[f].push_back((cpu_seconds() - cpu) / wall);
      shapes[f].edges = {};  // the next read allocates as the first did
    }
  double first = 0;
  printf("%-49s %8s %10s %8s %9s %6s\n", "file", "format", "median s", "ratio",
         "cpu/wall", "runs");
  for (size_t f = 0; f < files.size(); f++) {
    std::vector<double> &s = seconds[f];
    std::sort(s.begin(), s.end());
    double median = s[s.size() / 2];
    std::sort(load[f].begin(), load[f].end());
    if (f == 0) first = median;
    std::string name = files[f] + (by_stream[f] ? " (stream)" : "");
    printf("%-49s %8s %10.3f %8.2f %9.2f %6d\n", name.c_str(),
           format_name(shapes[f].format), median, median / first,
           load[f][load[f].size() / 2], rounds);
  }
  return 0;
}
