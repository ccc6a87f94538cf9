// Checking a cover against a graph, whoever found it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/graph_formats.h"
#include "vcsolve/problem.h"

struct CoverCheck {
  bool valid = false;
  int64_t size = 0;               // members
  int64_t uncovered_edge = -1;    // first edge with neither end a member
  // The ends of what is left uncovered: that edge, or a self-loop (both
  // ends its vertex, uncovered_edge -1); 0 when valid.
  int uncovered_end1 = 0, uncovered_end2 = 0;
  std::string fault;              // why not valid, for the user
};

CoverCheck check_cover(const EdgeGraph &g, const CoverFlags &cover);

// A cover file: PACE solutions ("s vc N K", then a vertex per line),
// plain vertex lists (any number per line), "c" comment lines. Vertices
// are the ids the graph file uses.
struct CoverFile {
  CoverFlags cover;            // [1, n]: the vertices listed
  // The file says, in the comment lines vcsolve writes, that it lists an
  // independent set or a clique rather than a cover.
  bool lists_independent_set = false;
  int64_t duplicates = 0;      // vertices listed again
  std::optional<int64_t> announced_n, announced_size;  // from "s vc N K"
  std::string fault;           // a vertex the graph lacks; empty if none
};

// Throws FormatError (line and fault) when the file cannot be read or
// holds something that is not a vertex id.
CoverFile read_cover_file(const std::string &path, const EdgeGraph &g);

// The whole check of a cover file: its own statements and the cover. With
// independent_set, the file lists an independent set of g (a clique of the
// graph g is the complement of), which is valid when the vertices it
// leaves out cover g; size is then the size of the set.
CoverCheck verify_cover_file(const CoverFile &file, const EdgeGraph &g,
                             bool independent_set);
