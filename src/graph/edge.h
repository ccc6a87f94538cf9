// One edge of a graph, for the readers and stages that pass edge lists
// around without the solver's process-wide arrays.
#pragma once

// Two vertex numbers, in the order the source gives them. An edge is
// stored once; the graph is undirected.
struct Edge {
  int end1;
  int end2;
};
