// What the readers of the formats share; each reader has a file of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/graph_formats.h"
#include "formats/input_stream.h"
#include "formats/scanner.h"

EdgeGraph read_dimacs(InputStream &in, const ReadOptions &options);
// Whether read_dimacs last read the file itself rather than the stream,
// for tests that must know which way a file went.
extern thread_local bool dimacs_read_file_itself;
EdgeGraph read_metis(InputStream &in, const ReadOptions &options);
EdgeGraph read_edgelist(InputStream &in, const ReadOptions &options);
EdgeGraph read_mtx(InputStream &in, const ReadOptions &options);
EdgeGraph read_pace(InputStream &in, const ReadOptions &options);

// The longest line the formats of one entry per line have a use for.
constexpr size_t entry_line_limit = 1 << 20;

int64_t integer(const Scanner &s, std::string_view token, const char *what);
// A vertex number of a 1-based format.
int vertex(const Scanner &s, std::string_view token, int64_t n);
// Refuses counts the graph store cannot take before anything is sized
// from them, so a lying header cannot exhaust memory.
void check_counts(int64_t line, int64_t n, int64_t m);
// A file shorter than its header says: "the file ends after 3 of the 5
// edges the problem line announces".
[[noreturn]] void ends_early(int64_t line, int64_t read, int64_t announced,
                             const std::string &what);

void reserve_edges(EdgeGraph &g, int64_t m);
void add_loop(EdgeGraph &g, int v);
inline void add_edge(EdgeGraph &g, int a, int b) {
  if (a == b)
    add_loop(g, a);
  else
    g.edges.push_back({a, b});
}
