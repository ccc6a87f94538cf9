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
  int64_t fault_line = 0;         // the cover file's line it stands on, if any
};

CoverCheck check_cover(const EdgeGraph &g, const CoverFlags &cover);

// A cover file: PACE solutions ("s vc N K", then a vertex per line),
// plain vertex lists (any number per line), "c" comment lines. Vertices
// are the ids the graph file uses.
struct CoverFile {
  CoverFlags cover;            // [1, n]: the vertices listed
  // What the file says it lists, in the lines vcsolve writes ("c vertex
  // cover size", "c independent set size", "c clique size", "s vc"), and
  // the line that says so; unknown when it says nothing.
  enum class Lists { unknown, cover, independent_set, clique };
  Lists lists = Lists::unknown;
  int64_t lists_line = 0;
  // The file says it answers the complement graph ("c solved on the
  // complement graph"); a clique always does.
  bool of_complement = false;
  int64_t duplicates = 0;      // vertices listed again
  std::optional<int64_t> announced_n, announced_size;  // from "s vc N K"
  std::optional<Fault> stranger;  // the first vertex the graph lacks
};

const char *lists_name(CoverFile::Lists lists);

// Throws FormatError (line and fault) when the file cannot be read or
// holds something that is not a vertex id.
CoverFile read_cover_file(const std::string &path, const EdgeGraph &g);

// How a cover file is to be checked: as an independent set or as a cover
// of the graph solved (the complement with --complement). write_kind is
// --write's value when given. A file that answers the complement checked
// without --complement is refused, the fault naming the file's line that
// says so and how to check it.
struct CoverReading {
  bool independent_set = false;
  std::optional<Fault> refusal;
  std::string warning;  // --write overriding what the file says
};
CoverReading cover_reading(const CoverFile &file, bool complement,
                           const std::optional<std::string> &write_kind);

// The whole check of a cover file: its own statements and the cover. With
// independent_set, the file lists an independent set of g (a clique of the
// graph g is the complement of), which is valid when the vertices it
// leaves out cover g; size is then the size of the set.
CoverCheck verify_cover_file(const CoverFile &file, const EdgeGraph &g,
                             bool independent_set);
