// Reading a DIMACS graph into an edge list, without the solver's arrays,
// and the shape in which every reader reports a fault.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "graph/edge.h"

// Why a read failed: the 1-based line of the file where the fault stands
// (0 when it has none, such as a file that cannot be read) and the fault
// itself ("vertex 0 is outside 1..10"). The programs put "line N: " in
// front; a reason never holds a line end or a NUL byte.
struct ReadFault {
  int64_t line = 0;
  std::string reason;
};

struct DimacsGraph {
  int n = 0;                    // vertices 1..n
  std::vector<Edge> edges;      // in file order, no loops
  int64_t announced_edges = 0;  // on the problem line; >= edges.size()
};

// Reads a DIMACS graph from an open stream (the caller closes it) by the
// token rules of build_instance (graph/instance.h), with three
// differences: an edge section shorter than the problem line announces is
// no fault; a problem line without two counts, a NUL byte before the edge
// section and lines ended by a lone carriage return are. The edge list
// grows as edges arrive, so memory follows what the file holds, not what
// it announces. Returns true, or false with the fault.
bool read_dimacs_edges(FILE *file, DimacsGraph &graph, ReadFault &fault);
