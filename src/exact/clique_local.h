// A phased local search for large cliques of a graph's complement, that is
// for large independent sets of the graph given, whose small covers it
// hands the clique tree as incumbents. On the complements of the dense
// DIMACS graphs (brock400_x, brock800_x) the engine's cover search stays a
// few vertices above the optimum, and the tree would have to find the
// optimum itself before proving it.
//
// The clique C is grown from the vertices adjacent (in the complement) to
// every member and moved sideways by swapping in a vertex adjacent to all
// members but one, the one dropped staying tabu for the rest of the
// iteration. Iterations pick their vertices in phases: uniformly at
// random, by least penalty (members of every iteration's final clique
// gather penalty, which decays), and by greatest degree in the complement.
// Each iteration ends in a perturbation that keeps C a clique.
//
// Deterministic: for a graph, a seed and a starting set the moves are the
// same however the run is cut into slices.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "exact/exact.h"

namespace vcexact {

class CliqueLocalSearch {
 public:
  // `g` is the graph whose independent sets are sought (its complement's
  // cliques); it must outlive the search.
  CliqueLocalSearch(const Graph &g, uint64_t seed);

  // Starts from the independent members of `set` (vertices of g), taken
  // in order; the best so far becomes that set where it is larger.
  void start_from(const std::vector<int> &set);

  // Moves until `steps` more steps are made, the best reaches `target`
  // vertices, or `stop` (polled every 256 steps; may be empty) says so.
  // True when the best set grew.
  bool run(int64_t steps, int target, const std::function<bool()> &stop);

  // The largest independent set of g found, in increasing order.
  const std::vector<int> &best() const { return best_; }
  int64_t steps() const { return steps_; }
  // The step at which the best set was found.
  int64_t best_step() const { return best_step_; }

 private:
  enum class Phase { random, penalty, degree };

  void add(int v);
  void drop(int v);
  void enter(std::vector<int> &set, std::vector<int> &slot, int v);
  void leave(std::vector<int> &set, std::vector<int> &slot, int v);
  int pick(const std::vector<int> &from, Phase phase);
  int member_in_conflict(int v) const;
  void record();
  void end_iteration();
  uint64_t next();

  const Graph &g_;
  int n_;
  uint64_t rng_;
  int64_t steps_ = 0, best_step_ = 0;
  int64_t iteration_ = 0;
  int phase_left_ = 0;
  Phase phase_ = Phase::random;
  int penalty_rounds_ = 0;

  std::vector<char> in_;        // [0, n): 1 for members of C
  std::vector<int> members_;    // C, in the order added
  std::vector<int> member_slot_;
  // For a vertex outside C, the members of C it has an edge of g to: it
  // joins C when that is 0 (the add set), swaps with one when it is 1.
  std::vector<int> conflicts_;
  std::vector<int> free_, free_slot_;    // outside C, no conflict
  std::vector<int> one_, one_slot_;      // outside C, one conflict
  std::vector<int64_t> tabu_until_;      // dropped in this iteration
  std::vector<int> penalty_;
  std::vector<int64_t> plateau_mark_;    // members when the plateau began
  int64_t plateau_ = 0;
  bool in_plateau_ = false;
  int plateau_left_ = 0;  // of those still in C
  int last_added_ = -1;
  std::vector<int> best_;
  std::vector<int> scratch_;
};

}  // namespace vcexact
