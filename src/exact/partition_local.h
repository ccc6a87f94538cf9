// A local search for an independent set that takes one vertex from each
// clique of a partition, for covers at (or a few above) the partition's
// bound n - count. On model RB graphs (BHOSLIB) the cliques are the CSP's
// variables and their vertices its values: the optimum cover leaves one
// vertex of every clique out.
//
// The state chooses one vertex in every clique but `slack` of them, left
// with none; the objective is the (weighted) number of edges between
// chosen vertices, the conflicts. A step is the best move of the cliques
// in conflict, in the manner of min-conflicts tabu search for CSPs: the
// choice of one of them moved to another of its vertices (or, with slack,
// to a clique left without one), least conflict first, ties at random;
// the choice left stays tabu for a few steps plus a share of the cliques
// in conflict, unless taking it back would beat the fewest conflicts
// seen. Optionally (breakout) every edge still in conflict after a move
// that gained nothing gains weight, the weights scaled down when their
// mean grows too large.
//
// Every vertex keeps the weighted number of chosen neighbours in other
// cliques (an edge inside a clique never matters: it holds one choice),
// so a step costs the degrees of the two vertices moved and the sizes of
// the cliques in conflict. Deterministic: for a graph, partition, seed and
// start the moves are the same however the run is cut into slices.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "exact/exact.h"

namespace vcexact {

struct PartitionLocalTuning {
  // Steps a choice left stays tabu: tabu_base, a draw below tabu_spread
  // and tabu_share times the cliques in conflict.
  int tabu_base = 0;
  int tabu_spread = 10;
  double tabu_share = 0.6;
  // Breakout weights on the edges in conflict, scaled by scale_factor
  // (none below 1) when their mean passes scale_mean.
  bool breakout = false;
  double scale_mean = 50;
  double scale_factor = 0.3;
};

class PartitionLocalSearch {
 public:
  // `g` and the partition (clique_of[v] in [0, count) for every vertex)
  // must outlive the search; any partition works, cliques only make the
  // count a bound. At most `slack` cliques (clamped to [0, count]) are
  // left with no choice. Throws std::invalid_argument on anything else (a
  // count below 1 for a graph with vertices, a clique number out of range,
  // or clique_of not of n entries).
  PartitionLocalSearch(const Graph &g, const std::vector<int> &clique_of,
                       int count, int slack, uint64_t seed,
                       const PartitionLocalTuning &tuning = {});

  // Moves until `steps` more steps are made, the search is solved, or
  // `stop` (polled every 256 steps; may be empty) says so. True when
  // solved.
  bool run(int64_t steps, const std::function<bool()> &stop);

  // One clique fewer may be left without a choice: the empty clique whose
  // best vertex conflicts least gets it. False when the slack is already 0.
  bool tighten();

  // No edge in conflict and at most `slack` cliques without a choice.
  bool solved() const {
    return conflict_edges_.empty() && int(empty_.size()) <= slack_;
  }
  int slack() const { return slack_; }
  // The chosen vertices, in increasing order: an independent set of
  // count - slack vertices when solved.
  std::vector<int> chosen() const;
  // The fewest edges in conflict since the start or the last tighten().
  int fewest_conflicts() const { return fewest_; }
  int64_t steps() const { return steps_; }
  // The step at which the edges in conflict last reached their fewest.
  int64_t fewest_step() const { return fewest_step_; }

  // Recounts every count, score and set from the choices and weights and
  // compares: true when they agree (tests; never on the search's path).
  bool debug_check() const;

 private:
  void choose(int v);
  void unchoose(int v);
  int least_conflict(int clique) const;
  void step();
  void bump_weights();
  // In every clique, in a random order, the vertex of least conflict
  // chosen, all but `slack` of them.
  void start();
  void scale_weights();
  void record();
  uint64_t next();

  const std::vector<int> &clique_of_;
  int n_, count_, slack_;
  PartitionLocalTuning tuning_;
  uint64_t rng_;
  int64_t steps_ = 0, fewest_step_ = 0;
  int fewest_ = INT32_MAX;

  // Edges between cliques, numbered [0, m'): their ends and weights, and
  // each vertex's (neighbour, edge) pairs in one array, vertex v's in
  // [adj_start_[v], adj_start_[v + 1]).
  std::vector<int> end1_, end2_, weight_;
  std::vector<int> adj_start_, adj_vertex_, adj_edge_;
  int64_t total_weight_ = 0;  // of weight_
  // The cliques' vertices, clique c's in [member_start_[c],
  // member_start_[c + 1]).
  std::vector<int> member_start_, members_;

  std::vector<int> choice_;  // per clique: its chosen vertex, or -1
  // The cliques with no choice; empty_slot_[c] is c's slot there, or -1.
  std::vector<int> empty_, empty_slot_;
  // Per vertex: the weighted and the plain number of chosen neighbours in
  // other cliques; a chosen vertex is in conflict when they are not 0.
  std::vector<int> score_, chosen_neighbours_;
  std::vector<int64_t> tabu_until_;  // per vertex: the first step it is free
  // The edges whose ends are both chosen; conflict_slot_[e] is e's slot
  // there, or -1.
  std::vector<int> conflict_edges_, conflict_slot_;
  std::vector<int64_t> seen_at_;  // per clique: the step that listed it
  std::vector<int> in_conflict_;  // the cliques in conflict, this step
};

}  // namespace vcexact
