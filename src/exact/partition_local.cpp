// The partition local search (partition_local.h).
#include "exact/partition_local.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <string>

namespace vcexact {

namespace {

// Checked before the arrays are sized by `count`: a partitioner that gave
// up hands -1, and its clique numbers would index out of bounds.
int checked_count(const Graph &g, const std::vector<int> &clique_of,
                  int count) {
  if (clique_of.size() != size_t(g.n))
    throw std::invalid_argument(
        "partition local search: " + std::to_string(clique_of.size()) +
        " clique numbers for " + std::to_string(g.n) + " vertices");
  if (count < 1 && g.n > 0)
    throw std::invalid_argument("partition local search: " +
                                std::to_string(count) + " cliques");
  for (int v = 0; v < g.n; v++)
    if (clique_of[size_t(v)] < 0 || clique_of[size_t(v)] >= count)
      throw std::invalid_argument(
          "partition local search: vertex " + std::to_string(v) +
          " in clique " + std::to_string(clique_of[size_t(v)]) + " of " +
          std::to_string(count));
  // A count below 1 gets this far only for a graph with no vertices, and becomes 0 so that the
  // arrays sized by it are empty.
  return std::max(0, count);
}

}  // namespace

// Builds flat adjacency and member lists, then places the first choices. The arrays kept in step
// by choose and unchoose all start in the state of "nothing chosen": every clique in empty_, every
// score and neighbour count zero, no edge in conflict. start() therefore has to come last.
PartitionLocalSearch::PartitionLocalSearch(const Graph &g,
                                           const std::vector<int> &clique_of,
                                           int count, int slack, uint64_t seed,
                                           const PartitionLocalTuning &tuning)
    : clique_of_(clique_of),
      n_(g.n),
      count_(checked_count(g, clique_of, count)),
      slack_(std::clamp(slack, 0, std::max(0, count))),
      tuning_(tuning),
      rng_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {
  // Edges inside a clique are left out: a clique has at most one choice, so both ends of such an
  // edge are never chosen together. The counts go one place to the right so that the running sum
  // turns them into offsets: row lengths 2, 1, 1 give starts 0, 2, 3, 4.
  adj_start_.assign(size_t(n_) + 1, 0);
  for (int v = 0; v < n_; v++)
    for (int u : g.adj[size_t(v)])
      if (clique_of[size_t(u)] != clique_of[size_t(v)]) {
        adj_start_[size_t(v) + 1]++;
        // Each edge is met from both ends but numbered once, from its smaller one; the two
        // adjacency entries share that number and so one weight.
        if (v < u) {
          end1_.push_back(v);
          end2_.push_back(u);
        }
      }
  for (int v = 0; v < n_; v++) adj_start_[size_t(v) + 1] += adj_start_[size_t(v)];
  adj_vertex_.resize(size_t(adj_start_[size_t(n_)]));
  adj_edge_.resize(adj_vertex_.size());
  // A moving write position per row, copied so that adj_start_ itself stays as it is.
  std::vector<int> fill(adj_start_.begin(), adj_start_.end() - 1);
  for (size_t e = 0; e < end1_.size(); e++) {
    const int a = end1_[e], b = end2_[e];
    adj_vertex_[size_t(fill[size_t(a)])] = b;
    adj_edge_[size_t(fill[size_t(a)]++)] = int(e);
    adj_vertex_[size_t(fill[size_t(b)])] = a;
    adj_edge_[size_t(fill[size_t(b)]++)] = int(e);
  }
  weight_.assign(end1_.size(), 1);
  total_weight_ = int64_t(end1_.size());
  // The edge's place in conflict_edges_, or -1 while its ends are not both chosen.
  conflict_slot_.assign(end1_.size(), -1);

  member_start_.assign(size_t(count_) + 1, 0);
  for (int v = 0; v < n_; v++) {
    member_start_[size_t(clique_of[size_t(v)]) + 1]++;
  }
  for (int c = 0; c < count_; c++)
    member_start_[size_t(c) + 1] += member_start_[size_t(c)];
  members_.resize(size_t(n_));
  fill.assign(member_start_.begin(), member_start_.end() - 1);
  for (int v = 0; v < n_; v++)
    members_[size_t(fill[size_t(clique_of[size_t(v)])]++)] = v;

  choice_.assign(size_t(count_), -1);
  empty_slot_.assign(size_t(count_), -1);
  for (int c = 0; c < count_; c++) {
    empty_slot_[size_t(c)] = int(empty_.size());
    empty_.push_back(c);
  }
  seen_at_.assign(size_t(count_), -1);
  score_.assign(size_t(n_), 0);
  chosen_neighbours_.assign(size_t(n_), 0);
  tabu_until_.assign(size_t(n_), 0);
  start();
}

uint64_t PartitionLocalSearch::next() {  // splitmix64
  uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Makes v its clique's choice; the clique must have none, so a swap calls unchoose first. A
// vertex's score is the weight of its edges to chosen vertices, whether or not it is chosen
// itself, so only v's neighbours change and v's own score is already right.
void PartitionLocalSearch::choose(int v) {
  const int c = clique_of_[size_t(v)];
  assert(choice_[size_t(c)] < 0);
  choice_[size_t(c)] = v;
  // Out of the cliques with no choice: the last takes its slot.
  const int slot = empty_slot_[size_t(c)];
  empty_[size_t(slot)] = empty_.back();
  empty_slot_[size_t(empty_.back())] = slot;
  empty_.pop_back();
  // Only after the swap: when c is itself the last entry, the line that moves the last entry has
  // just written c's old slot back.
  empty_slot_[size_t(c)] = -1;
  for (int i = adj_start_[size_t(v)]; i < adj_start_[size_t(v) + 1]; i++) {
    const int u = adj_vertex_[size_t(i)], e = adj_edge_[size_t(i)];
    score_[size_t(u)] += weight_[size_t(e)];
    chosen_neighbours_[size_t(u)]++;
    // u is chosen too, so the edge now has both ends out of the cover.
    if (choice_[size_t(clique_of_[size_t(u)])] == u) {
      conflict_slot_[size_t(e)] = int(conflict_edges_.size());
      conflict_edges_.push_back(e);
    }
  }
}

// The exact reverse of choose: v must be its clique's choice, and the clique goes back among the
// empty ones.
void PartitionLocalSearch::unchoose(int v) {
  const int c = clique_of_[size_t(v)];
  assert(choice_[size_t(c)] == v);
  choice_[size_t(c)] = -1;
  empty_slot_[size_t(c)] = int(empty_.size());
  empty_.push_back(c);
  for (int i = adj_start_[size_t(v)]; i < adj_start_[size_t(v) + 1]; i++) {
    const int u = adj_vertex_[size_t(i)], e = adj_edge_[size_t(i)];
    score_[size_t(u)] -= weight_[size_t(e)];
    chosen_neighbours_[size_t(u)]--;
    if (choice_[size_t(clique_of_[size_t(u)])] == u) {
      const int slot = conflict_slot_[size_t(e)];
      assert(slot >= 0 && conflict_edges_[size_t(slot)] == e);
      conflict_edges_[size_t(slot)] = conflict_edges_.back();
      conflict_slot_[size_t(conflict_edges_.back())] = slot;
      conflict_edges_.pop_back();
      // Cleared last, since e may itself be the entry moved into the slot.
      conflict_slot_[size_t(e)] = -1;
    }
  }
}

// The vertex of `clique` with the fewest weighted conflicts, the first
// on ties; -1 for an empty clique.
int PartitionLocalSearch::least_conflict(int clique) const {
  int best = -1;
  for (int i = member_start_[size_t(clique)];
       i < member_start_[size_t(clique) + 1]; i++) {
    const int v = members_[size_t(i)];
    if (best < 0 || score_[size_t(v)] < score_[size_t(best)]) best = v;
  }
  return best;
}

void PartitionLocalSearch::start() {
  // The cliques in a random order, the last `slack` left with none.
  std::vector<int> order;
  for (int c = 0; c < count_; c++) order.push_back(c);
  // A Fisher-Yates shuffle: position i - 1 swaps with a random one at or before it.
  for (size_t i = order.size(); i > 1; i--)
    std::swap(order[i - 1], order[size_t(next() % i)]);
  for (int c : order) {
    if (int(empty_.size()) <= slack_) break;
    // Scores already count the choices made so far, so each clique takes the vertex that conflicts
    // least with those before it.
    const int v = least_conflict(c);
    if (v >= 0) choose(v);
  }
  fewest_ = INT32_MAX;
  record();
}

// Asks for one more chosen vertex, going on from the present choices and learnt weights instead of
// starting afresh. False when no clique may go without as it is.
bool PartitionLocalSearch::tighten() {
  if (slack_ == 0) return false;
  slack_--;
  // The clique left empty whose best vertex conflicts least.
  int best = -1;
  for (int c : empty_) {
    const int v = least_conflict(c);
    if (v >= 0 && (best < 0 || score_[size_t(v)] < score_[size_t(best)]))
      best = v;
  }
  if (best >= 0) choose(best);
  // The old record was reached with one choice fewer, so it does not compare with what follows.
  fewest_ = INT32_MAX;
  record();
  return true;
}

// The choices in increasing order. They form an independent set only while no edge is in conflict;
// the remaining vertices are then a cover.
std::vector<int> PartitionLocalSearch::chosen() const {
  std::vector<int> set;
  for (int v : choice_)
    if (v >= 0) set.push_back(v);
  std::sort(set.begin(), set.end());
  return set;
}

void PartitionLocalSearch::record() {
  if (int(conflict_edges_.size()) >= fewest_) return;
  fewest_ = int(conflict_edges_.size());
  fewest_step_ = steps_;
}

// Shrinks all weights, none below 1. Rounding down means the scores cannot simply be scaled along:
// at a factor of 0.5, weights 3 and 5 become 1 and 2, which sum to 3, while their score of 8 would
// become 4. They are summed again from the choices.
void PartitionLocalSearch::scale_weights() {
  total_weight_ = 0;
  for (int &w : weight_) {
    w = std::max(1, int(w * tuning_.scale_factor));
    total_weight_ += w;
  }
  std::fill(score_.begin(), score_.end(), 0);
  for (int v : choice_) {
    if (v < 0) continue;
    for (int i = adj_start_[size_t(v)]; i < adj_start_[size_t(v) + 1]; i++)
      score_[size_t(adj_vertex_[size_t(i)])] +=
          weight_[size_t(adj_edge_[size_t(i)])];
  }
}

// Both ends of a conflict edge are chosen, so each end's score grows with the weight, and no other
// score counts that edge.
void PartitionLocalSearch::bump_weights() {
  for (int e : conflict_edges_) {
    weight_[size_t(e)]++;
    score_[size_t(end1_[size_t(e)])]++;
    score_[size_t(end2_[size_t(e)])]++;
  }
  total_weight_ += int64_t(conflict_edges_.size());
  if (double(total_weight_) > tuning_.scale_mean * double(weight_.size()))
    scale_weights();
}

// One move: the choice x of a clique in conflict is given up for another vertex of that clique or
// for any vertex of an empty one. Either way the number of empty cliques stays the same.
void PartitionLocalSearch::step() {
  steps_++;
  // Every clique in conflict, once.
  in_conflict_.clear();
  for (int e : conflict_edges_)
    for (int v : {end1_[size_t(e)], end2_[size_t(e)]}) {
      const int c = clique_of_[size_t(v)];
      // Stamping with the step number spares clearing the array between steps.
      if (seen_at_[size_t(c)] == steps_) continue;
      seen_at_[size_t(c)] = steps_;
      in_conflict_.push_back(c);
    }
  const int now = int(conflict_edges_.size());
  int best_x = -1, best_v = -1;
  int64_t best_delta = INT64_MAX;
  int ties = 0;
  // x's choice moved to v. With v in an empty clique the edge x-v, if
  // any, is counted against the move though it would go: the estimate
  // errs against moves between cliques only.
  auto consider = [&](int x, int v) {
    const int64_t delta = int64_t(score_[size_t(v)]) - score_[size_t(x)];
    if (delta > best_delta) return;
    // A tabu vertex is still allowed when the move would beat the record, counted in edges and not
    // weights. With 5 conflicts now, 2 at x and 1 at v, the move leaves 4: allowed if the record
    // is 5, refused if it is 4.
    if (tabu_until_[size_t(v)] > steps_ &&
        now - chosen_neighbours_[size_t(x)] + chosen_neighbours_[size_t(v)] >=
            fewest_)
      return;
    if (delta < best_delta) {
      best_delta = delta;
      ties = 0;
    }
    // Picks evenly among equal moves without storing them: the first is taken for certain, the
    // second replaces it with chance 1/2, the third with 1/3.
    if (next() % uint64_t(++ties) == 0) {
      best_x = x;
      best_v = v;
    }
  };
  for (int c : in_conflict_) {
    const int x = choice_[size_t(c)];
    for (int i = member_start_[size_t(c)]; i < member_start_[size_t(c) + 1];
         i++)
      if (members_[size_t(i)] != x) consider(x, members_[size_t(i)]);
    for (int k : empty_)
      for (int i = member_start_[size_t(k)]; i < member_start_[size_t(k) + 1];
           i++)
        consider(x, members_[size_t(i)]);
  }
  if (best_x >= 0) {
    // This order matters: v may be in x's own clique, and choose needs that clique empty.
    unchoose(best_x);
    choose(best_v);
    // Keeps x from coming straight back, for longer when more cliques are in conflict. With base
    // 10, spread 5, share 0.5 and 6 such cliques the limit lies 13 to 17 steps ahead.
    tabu_until_[size_t(best_x)] =
        steps_ + tuning_.tabu_base +
        (tuning_.tabu_spread > 0
             ? int64_t(next() % uint64_t(tuning_.tabu_spread))
             : 0) +
        int64_t(tuning_.tabu_share * double(in_conflict_.size()));
  }
  record();
  // Breakout: a step that gained nothing (or found no move) weighs the
  // conflicts it could not remove.
  if (tuning_.breakout && (best_x < 0 || best_delta >= 0)) bump_weights();
}

// Up to `steps` further steps, counted from where the last call ended; none when already solved.
// `stop` is asked at multiples of 256 of the running total.
bool PartitionLocalSearch::run(int64_t steps, const std::function<bool()> &stop) {
  const int64_t end = steps_ + steps;
  while (!solved() && steps_ < end) {
    if ((steps_ & 255) == 0 && stop && stop()) break;
    step();
  }
  return solved();
}

// Recomputes scores, neighbour counts, conflicts and total weight from choice_ and weight_ alone
// and compares them with the values kept up move by move.
bool PartitionLocalSearch::debug_check() const {
  std::vector<int> score(size_t(n_), 0), chosen(size_t(n_), 0);
  int conflicts = 0, empty = 0;
  for (int c = 0; c < count_; c++) {
    const int v = choice_[size_t(c)];
    if (v < 0) {
      empty++;
      if (empty_slot_[size_t(c)] < 0 ||
          empty_[size_t(empty_slot_[size_t(c)])] != c)
        return false;
      continue;
    }
    if (clique_of_[size_t(v)] != c || empty_slot_[size_t(c)] >= 0) return false;
    for (int i = adj_start_[size_t(v)]; i < adj_start_[size_t(v) + 1]; i++) {
      const int u = adj_vertex_[size_t(i)], e = adj_edge_[size_t(i)];
      score[size_t(u)] += weight_[size_t(e)];
      chosen[size_t(u)]++;
      if (choice_[size_t(clique_of_[size_t(u)])] == u) {
        // Both ends reach this edge, so it counts from the smaller one only.
        if (v < u) conflicts++;
        const int slot = conflict_slot_[size_t(e)];
        if (slot < 0 || conflict_edges_[size_t(slot)] != e) return false;
      }
    }
  }
  int64_t total = 0;
  for (int w : weight_) total += w;
  return score == score_ && chosen == chosen_neighbours_ &&
         conflicts == int(conflict_edges_.size()) &&
         empty == int(empty_.size()) &&
         total == total_weight_;
}

}  // namespace vcexact
