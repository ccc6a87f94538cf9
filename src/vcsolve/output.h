// The answer as files: a cover in the PACE solution format, or the
// independent set (a clique of the original graph under --complement)
// one vertex per line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "formats/graph_formats.h"
#include "vcsolve/problem.h"

enum class WriteKind { cover, independent_set, clique };

const char *write_kind_name(WriteKind kind);

// The file ids of the vertices a kind lists, in increasing order.
std::vector<int64_t> chosen_vertices(WriteKind kind, const EdgeGraph &g,
                                     const CoverFlags &cover);

struct SolutionHeader {
  std::string instance;
  int seed = 0;
  int cover_size = 0;
  bool complement = false;
};

// Writes the file; false with the reason when the writing fails. The
// caller opened file and closes it.
bool write_solution(FILE *file, WriteKind kind,
                    const EdgeGraph &g, const CoverFlags &cover,
                    const SolutionHeader &header, std::string &why);
