// The exact stage's benchmarks read their graphs alike: a file that does
// not parse ends the run with exit 2, its fault named, before any figure.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/graph_formats.h"

inline bool read_for_bench(const std::string &path, EdgeGraph &g) {
  try {
    g = read_graph(path);
    return true;
  } catch (const FormatError &e) {
    fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
    return false;
  }
}

// The median of the runs' figures (the mean of the middle two for an even
// count); x must not be empty.
inline double median(std::vector<double> x) {
  std::sort(x.begin(), x.end());
  const size_t k = x.size();
  return k % 2 ? x[k / 2] : (x[k / 2 - 1] + x[k / 2]) / 2;
}
