// The exact stage's benchmarks read their graphs alike: a file that does
// not parse ends the run with exit 2, its fault named, before any figure.
#pragma once

#include <cstdio>
#include <string>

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
