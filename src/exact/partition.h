// Covers at the clique-partition bound. With the vertices split into p
// cliques, a cover holds all but at most one vertex of each, so no cover is
// smaller than n - p; a cover of n - p + slack vertices leaves exactly one
// vertex out of all cliques but `slack` of them. Looking for one is a
// constraint search: each clique picks the vertex it leaves out (or, while
// the slack lasts, none), and a vertex left out takes its neighbours in.
// Where the partition bound is the optimum (the structured PACE kernels),
// the search at slack 0 finds the cover the local search misses, and a
// search that fails proves the bound one higher.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

#include "exact/exact.h"

namespace vcexact {

// A greedy partition of g into cliques, vertices taken in increasing
// degree, each joining the largest clique it sees whole: clique_of[v] in
// [0, count). Returns count.
int greedy_clique_partition(const Graph &g, std::vector<int> &clique_of);

// A partition into as few cliques as cheaply found: cliques of three or
// more grown first (each from a vertex of least degree, by the candidate
// that sees most of the others), then a matching on what is left (vertices
// with the fewest free neighbours first), then each single vertex into a
// clique it sees whole; the greedy partition above where that has fewer
// cliques, so the bound n - count is never weaker than the greedy's; and
// the partition taken largest first (below) where the graph is dense
// enough for it and it has fewer still (BHOSLIB's graphs: 59 cliques on
// frb59-26-4 against 110).
// The greedy alone pairs a low-degree vertex with a triangle's corner and
// so breaks both the pair and the triangle: on a 3-SAT formula encoded as
// a cover (an edge per variable, a triangle per clause) this finds the
// partition into exactly those, whose bound is the optimum when the
// formula is satisfiable.
int clique_partition(const Graph &g, std::vector<int> &clique_of);

// The largest cliques first (largest_first.h): repeatedly the largest of
// the cliques grown greedily from every vertex left, removed. Finds the
// CSP variables' cliques of BHOSLIB's graphs, whose partition bound is
// then the optimum. Gives up (-1, clique_of then of no use) past
// `max_work` row entries read, when `stop` (may be empty) says so, once
// it is unlikely to end with fewer than `beat` cliques, and whatever the
// budget on graphs with hubs (a degree past four times the average) or
// where it grows many cliques for each one taken.
int largest_first_clique_partition(const Graph &g, std::vector<int> &clique_of,
                                   int64_t max_work,
                                   const std::function<bool()> &stop = {},
                                   int beat = INT32_MAX,
                                   int64_t *spent = nullptr);

enum class PartitionAnswer { found, none, gave_up };

// Slacks past this many lost cliques are left to the other methods.
constexpr int kPartitionMaxSlack = 16;

// Looks for a cover of g with at most n - count + slack vertices under the
// partition. found: `cover` ([0, n), 1 for members) holds one. none: no
// cover that small exists. gave_up: `max_nodes` nodes passed or tree.stop
// said so (polled every 256 nodes, when tree.progress is called too, with
// zero bounds: the caller knows them; tree.nodes counts the nodes).
PartitionAnswer partition_search(const Graph &g,
                                 const std::vector<int> &clique_of, int count,
                                 int slack, int64_t max_nodes,
                                 std::vector<char> &cover, Tree &tree);

}  // namespace vcexact

namespace vcexact {

// The same question as partition_search, put to a CDCL SAT solver: a
// variable per vertex (left out of the cover), one clause per clique (or
// the clique lost) and per edge, and at most `slack` cliques lost. Where
// forward checking meets the same conflict again and again (SAT-derived
// kernels), clause learning and backjumping find the cover. gave_up:
// `max_conflicts` conflicts passed or tree.stop said so.
PartitionAnswer partition_sat(const Graph &g, const std::vector<int> &clique_of,
                              int count, int slack, int max_conflicts,
                              std::vector<char> &cover, Tree &tree);

}  // namespace vcexact
