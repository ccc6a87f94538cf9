// The answer as files: a cover in the PACE solution form, the cover with
// the graph file's own ids, or the independent set (a clique of the
// original graph under --complement), one vertex per line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "formats/graph_formats.h"
#include "vcsolve/options.h"
#include "vcsolve/problem.h"

// The file ids of the vertices a kind lists, in increasing order.
std::vector<int64_t> chosen_vertices(WriteKind kind, const EdgeGraph &g,
                                     const CoverFlags &cover);

// The PACE form numbers vertices 1..N: false, with the reason, when the
// graph file's ids are not 1..N, each once, in whatever order (an edge
// list with ids 10, 20, ... or names), since those ids in an "s vc" file
// would be read as other vertices.
bool fits_pace_form(const EdgeGraph &g, std::string &why);

struct SolutionHeader {
  std::string instance;
  int seed = 0;
  int cover_size = 0;
  bool complement = false;
};

// The same as the file names them: names for a graph with names for ids.
std::vector<std::string> chosen_ids(WriteKind kind, const EdgeGraph &g,
                                    const CoverFlags &cover);

// Writes the file; the caller checks the stream.
void write_solution(FILE *file, WriteKind kind, const EdgeGraph &g,
                    const CoverFlags &cover, const SolutionHeader &header);
