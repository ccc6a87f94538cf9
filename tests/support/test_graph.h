// Loads a graph for a test from text, so every test starts from a fresh
// instance, and releases it afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graph/instance.h"

// Writes text to a fresh temporary file and returns its path.
std::string write_temp_file(const std::string &text);

// Loads the DIMACS text; returns build_instance's result.
int load_text(const std::string &text);

// A DIMACS text for n vertices and the given edges.
std::string dimacs_text(int n, const std::vector<Edge> &edges);

// A random simple-or-not graph: each pair joined with probability p, plus
// `parallel` extra copies of random existing edges.
std::vector<Edge> random_edges(int n, double p, uint32_t seed,
                               int parallel = 0);

// m edges between random distinct vertices of 1..n (repeats possible):
// large graphs at the cost of m draws, not n^2.
std::vector<Edge> random_sparse_edges(int n, size_t m, uint32_t seed);

// A model-RB graph as BHOSLIB's are built, with a solution planted: k
// groups of d vertices, each a clique (a CSP variable and its values), and
// between `constraints` distinct random pairs of groups each value pair
// joined (incompatible) with probability p, never the planted values'. Its
// maximum independent set is one vertex per group, so the optimum cover
// is k(d - 1), and the groups are a partition into k cliques (likely its
// only one when the groups are large and p high, but not certain).
// Vertices 1..kd are numbered at random, so no pass in number order meets
// the groups whole; group_of[v] (entry 0 unused) is v's group. With
// `plant` false the planted values' pairs are joined like any other, so
// nothing promises a set with a vertex in every group (the same draws
// otherwise).
std::vector<Edge> planted_rb_edges(uint32_t seed, int k, int d, double p,
                                   int constraints,
                                   std::vector<int> &group_of,
                                   bool plant = true);

// Loads the graph and puts the solver into the state the driver leaves it
// in before the greedy construction (search state as at process start,
// prepare_run() with the seed, target 0 and time 0), the report lines
// dropped.
void load_and_reset(int n, const std::vector<Edge> &edges, int seed = 1);

// What run() writes to report_stream.
std::string report_of(void (*run)());

// The brute-force oracle of every test: a minimum vertex cover (entry v
// is 1 for its members, entry 0 unused) of a graph on vertices 1..n, n at
// most 31, parallel edges allowed and a loop forcing its vertex in; by
// exhaustive branching, so for small graphs only.
std::vector<char> minimum_cover(int n, const std::vector<Edge> &edges);
// Its size.
int exact_cover_size(int n, const std::vector<Edge> &edges);

// A 3-SAT formula (clauses of literals +-(i + 1) over variables i in
// [0, variables)) encoded as a cover the textbook way: variable i is the
// edge 2i+1 - 2i+2 (its positive literal, then its negative), each clause
// a triangle of three corners after them, each corner joined to its
// literal. A cover takes a literal or both of each variable and two
// corners of a clause with a literal taken, three of another; so with V
// variables and C clauses the optimum is V + 2C when the formula is
// satisfiable.
std::vector<Edge> sat_cover_edges(int variables,
                                  const std::vector<std::vector<int>> &clauses);

// RAII: frees the instance at scope end.
struct LoadedGraph {
  ~LoadedGraph() { free_memory(); }
};
