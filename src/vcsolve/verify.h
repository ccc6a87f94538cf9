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
  std::string fault;              // why not valid, for the user
};

CoverCheck check_cover(const EdgeGraph &g, const CoverFlags &cover);

// A cover file: PACE solutions ("s vc N K", then a vertex per line),
// plain vertex lists (any number per line), "c" comment lines. Vertices
// are the ids the graph file uses.
struct CoverFile {
  CoverFlags cover;            // [1, n]
  int64_t duplicates = 0;      // vertices listed again
  std::optional<int64_t> announced_n, announced_size;  // from "s vc N K"
  std::string fault;           // a vertex the graph lacks; empty if none
};

// Throws FormatError (line and fault) when the file cannot be read or
// holds something that is not a vertex id.
CoverFile read_cover_file(const std::string &path, const EdgeGraph &g);

// The whole check of a cover file: its own statements and the cover.
CoverCheck verify_cover_file(const CoverFile &file, const EdgeGraph &g);
