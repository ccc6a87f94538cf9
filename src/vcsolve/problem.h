// What is solved, between reading and searching: the graph as read or its
// complement, then a reduction stage that may shrink it. A reduction hands
// the search a smaller graph and lifts the cover found there back to a
// cover of the graph it was given.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "formats/graph_formats.h"

// The complement on the same vertices, edges in increasing order of their
// ends. Throws std::runtime_error, naming the sizes, when it would not fit
// in memory or in the 32-bit graph store.
EdgeGraph complement_of(const EdgeGraph &g);

using CoverFlags = std::vector<char>;  // [1, n]: 1 for cover members

struct Reduction {
  std::shared_ptr<const EdgeGraph> graph;  // handed to the search
  // Vertices the reduction has already put in every cover it lifts to: a
  // target for the whole graph is target - forced on the reduced one.
  int forced = 0;
  // A cover of `graph` to a cover of the graph reduce() was given.
  std::function<CoverFlags(const CoverFlags &)> lift;
};

// Today the identity: the exact reductions stage plugs in here.
Reduction reduce(std::shared_ptr<const EdgeGraph> g);
