// Covers of line graphs by maximum matching. When g is the line graph
// L(H) of a simple graph H (g's vertices are H's edges, adjacent when they
// share an end), an independent set of g is a matching of H, so a minimum
// cover of g is |E(H)| - nu(H): polynomial, where the trees may take
// forever (the complement of johnson32-2-4, L(K32), is 496 vertices whose
// clique-partition bound stays 14 below the optimum).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "exact/exact.h"

namespace vcexact {

// A root H of g: g's vertex v is H's edge ends[v] (two distinct vertices
// in [0, n)).
struct LineRoot {
  int n = 0;
  std::vector<std::pair<int, int>> ends;  // [0, g.n)
};

// Builds a root of g, component by component in breadth-first order: each
// vertex becomes an edge sharing an end with every placed neighbour and
// with no other placed vertex. Whitney's theorem makes that choice unique
// once a component has seven vertices placed (a connected root of seven
// edges has five vertices or more, and then every isomorphism of line
// graphs comes from one of the roots), so only the first seven are tried
// every way; a vertex after them with no place ends the search. A claw or
// a neighbourhood that two cliques do not cover fails where it is met, so
// a graph that is no line graph costs its breadth-first pass and the
// placements up to there. The root returned has passed line_root_matches;
// false: g is not a line graph.
bool find_line_root(const Graph &g, LineRoot &root);

// Whether L(root) is g exactly: the root is simple, every pair of root
// edges sharing an end is an edge of g, and there are as many such pairs
// as g has edges. Independent of how the root was found.
bool line_root_matches(const Graph &g, const LineRoot &root);

// A necessary condition read from an edge list over 1..n, without
// building lists (two passes over it, no sorting): in a line graph the
// neighbourhood of a vertex is two cliques, so the first edge's first end,
// of degree d, sees at least C(floor(d/2), 2) + C(ceil(d/2), 2) edges among
// its neighbours. A random graph of density p has about p * C(d, 2) there,
// so all but the sparsest fail it at once. False: g is no line graph.
bool may_be_line_graph(int n, const std::vector<Edge> &edges);

// A minimum cover of g (entry v is 1 for members, v in [0, g.n)) when g is
// a line graph: the complement of a maximum matching of its root, found
// and checked maximum by Boost.Graph (Edmonds' algorithm; the check is the
// Tutte-Berge formula through the Edmonds-Gallai decomposition) and
// checked edge by edge as a cover. False (cover untouched) otherwise.
bool line_graph_cover(const Graph &g, std::vector<char> &cover);

}  // namespace vcexact
