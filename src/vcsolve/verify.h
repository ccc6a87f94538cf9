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
  // Not shown wrong, only not checked: the graph could not be read again.
  bool unverified = false;
  int64_t fault_line = 0;         // the cover file's line it stands on, if any
  // A cover file refused for what it says (a vertex the graph lacks, a
  // solution line that disagrees): its size is no answer's.
  bool file_refused = false;
};

// Never valid for a graph whose edges were let go (release_input_edges):
// those are checked by check_cover_read_again.
CoverCheck check_cover(const EdgeGraph &g, const CoverFlags &cover);

// The graph as read need not be held twice beside the search's arrays:
// when it comes from a regular file (it can be read again; standard input
// cannot) its edges are let go once the reduction has its kernel, with a
// digest of them, and the final verification reads the file again and
// checks the cover against what it reads there, provided it is the same
// graph (vertex count, edges in order, loops).
// The file stays open until then, so that a path removed or renamed
// meanwhile (a temporary file cleaned up, an editor's save) still leads
// to the graph that was solved; a file rewritten in place fails the digest.
struct ReleasedInput {
  bool released = false;
  std::string path;
  int fd = -1;
  std::optional<GraphFormat> format;
  ReadOptions options;
  uint64_t digest = 0;

  ReleasedInput() = default;
  ReleasedInput(const ReleasedInput &) = delete;
  ReleasedInput &operator=(const ReleasedInput &) = delete;
  ~ReleasedInput();
};
// Only graphs of `from` edges or more are let go: below that the memory
// is not worth a second read. True when g's edges were let go.
bool release_input_edges(const std::string &path, const ReadOptions &options,
                         int64_t from, EdgeGraph &g, ReleasedInput &out);
// g is the graph whose edges were let go. The file's faults and a graph
// that is not the one read first come back as the check's fault.
CoverCheck check_cover_read_again(const ReleasedInput &in, const EdgeGraph &g,
                                  const CoverFlags &cover);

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
  // Vertices listed more than once, each counted once however often it
  // comes again, and the first mention that repeats one: its line and word.
  int64_t repeated = 0;
  int64_t first_repeat_line = 0;
  std::string first_repeat;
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
// independent_set, the file lists an independent set of g, which is valid
// when the vertices it leaves out cover g; size is then the size of the
// set. With clique too, g is the complement of the graph read, and the
// faults name what the set lacks there: two members not adjacent.
CoverCheck verify_cover_file(const CoverFile &file, const EdgeGraph &g,
                             bool independent_set, bool clique = false);
