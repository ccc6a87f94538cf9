// The phased clique local search (clique_local.h). It walks the sparse
// side: in the complement of a dense kernel two vertices are non-adjacent
// exactly where the kernel has an edge, so the kernel's lists are what
// decide who may join the clique, and a move costs the kernel degree of
// the vertex moved, never a pass over the complement.
#include "exact/clique_local.h"

#include <algorithm>
#include <cassert>

namespace vcexact {
namespace {

// Iterations per phase, in the order they run: uniform choice spreads the
// search, penalties steer it off the vertices of recent cliques, degree
// choice goes for the dense core.
constexpr int kRandomIterations = 50;
constexpr int kPenaltyIterations = 50;
constexpr int kDegreeIterations = 100;
// Penalties decay by one every this many penalty-phase iterations: the
// fixed delay that keeps the search from needing one per instance.
constexpr int kPenaltyDelay = 2;

}  // namespace

CliqueLocalSearch::CliqueLocalSearch(const Graph &g, uint64_t seed)
    : g_(g), n_(g.n), rng_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
  in_.assign(n_, 0);
  member_slot_.assign(n_, -1);
  conflicts_.assign(n_, 0);
  free_slot_.assign(n_, -1);
  one_slot_.assign(n_, -1);
  tabu_until_.assign(n_, -1);
  penalty_.assign(n_, 0);
  plateau_mark_.assign(n_, 0);
  free_.reserve(n_);
  for (int v = 0; v < n_; v++) enter(free_, free_slot_, v);
  phase_left_ = kRandomIterations;
}

uint64_t CliqueLocalSearch::next() {  // splitmix64
  uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void CliqueLocalSearch::enter(std::vector<int> &set, std::vector<int> &slot,
                              int v) {
  assert(slot[v] < 0);
  slot[v] = int(set.size());
  set.push_back(v);
}

void CliqueLocalSearch::leave(std::vector<int> &set, std::vector<int> &slot,
                              int v) {
  assert(slot[v] >= 0 && set[size_t(slot[v])] == v);
  const int last = set.back();
  set[size_t(slot[v])] = last;
  slot[last] = slot[v];
  set.pop_back();
  slot[v] = -1;
}

void CliqueLocalSearch::add(int v) {
  assert(!in_[v] && conflicts_[v] == 0);
  leave(free_, free_slot_, v);
  in_[v] = 1;
  member_slot_[v] = int(members_.size());
  members_.push_back(v);
  last_added_ = v;
  for (int u : g_.adj[v]) {
    assert(!in_[u]);
    const int c = conflicts_[u]++;
    if (c == 0) {
      leave(free_, free_slot_, u);
      enter(one_, one_slot_, u);
    } else if (c == 1) {
      leave(one_, one_slot_, u);
    }
  }
}

void CliqueLocalSearch::drop(int v) {
  assert(in_[v]);
  in_[v] = 0;
  const int slot = member_slot_[v];
  members_[size_t(slot)] = members_.back();
  member_slot_[members_[size_t(slot)]] = slot;
  members_.pop_back();
  member_slot_[v] = -1;
  if (plateau_mark_[v] == plateau_ && plateau_left_ > 0) plateau_left_--;
  for (int u : g_.adj[v]) {
    const int c = conflicts_[u]--;
    if (c == 1) {
      leave(one_, one_slot_, u);
      enter(free_, free_slot_, u);
    } else if (c == 2) {
      enter(one_, one_slot_, u);
    }
  }
  enter(free_, free_slot_, v);
}

// The vertex of `from` to move, never a tabu one; -1 when none is left.
// Ties of penalty or degree are broken uniformly.
int CliqueLocalSearch::pick(const std::vector<int> &from, Phase phase) {
  scratch_.clear();
  int64_t best_key = INT64_MIN;
  for (int v : from) {
    if (tabu_until_[v] == iteration_) continue;
    int64_t key = 0;
    if (phase == Phase::penalty) key = -int64_t(penalty_[v]);
    if (phase == Phase::degree) key = -int64_t(g_.adj[v].size());
    if (key < best_key) continue;
    if (key > best_key) {
      best_key = key;
      scratch_.clear();
    }
    scratch_.push_back(v);
  }
  if (scratch_.empty()) return -1;
  return scratch_[size_t(next() % scratch_.size())];
}

int CliqueLocalSearch::member_in_conflict(int v) const {
  for (int u : g_.adj[v])
    if (in_[u]) return u;
  assert(false);
  return -1;
}

void CliqueLocalSearch::record() {
  if (members_.size() <= best_.size()) return;
  best_ = members_;
  std::sort(best_.begin(), best_.end());
  best_step_ = steps_;
}

void CliqueLocalSearch::start_from(const std::vector<int> &set) {
  while (!members_.empty()) drop(members_.back());
  iteration_++;  // no vertex stays tabu
  plateau_left_ = 0;
  in_plateau_ = false;
  for (int v : set)
    if (v >= 0 && v < n_ && !in_[v] && conflicts_[v] == 0) add(v);
  record();
}

// The clique the iteration ends with gathers penalty (penalty phase only),
// then a perturbation keeps C a clique: the penalty phase restarts from the
// last vertex added, the others add a random vertex and drop the members
// it conflicts with.
void CliqueLocalSearch::end_iteration() {
  if (phase_ == Phase::penalty) {
    for (int v : members_) penalty_[v]++;
    if (++penalty_rounds_ % kPenaltyDelay == 0)
      for (int &p : penalty_)
        if (p > 0) p--;
    const int keep = last_added_ >= 0 && in_[last_added_] ? last_added_ : -1;
    for (size_t i = members_.size(); i-- > 0;)
      if (members_[i] != keep) drop(members_[i]);
  } else {
    const int v = int(next() % uint64_t(n_));
    if (!in_[v]) {
      for (int u : g_.adj[v])
        if (in_[u]) drop(u);
      add(v);
    }
  }
  iteration_++;
  plateau_left_ = 0;
  if (--phase_left_ > 0) return;
  switch (phase_) {
    case Phase::random:
      phase_ = Phase::penalty;
      phase_left_ = kPenaltyIterations;
      break;
    case Phase::penalty:
      phase_ = Phase::degree;
      phase_left_ = kDegreeIterations;
      break;
    case Phase::degree:
      phase_ = Phase::random;
      phase_left_ = kRandomIterations;
      break;
  }
}

bool CliqueLocalSearch::run(int64_t steps, int target,
                            const std::function<bool()> &stop) {
  const size_t before = best_.size();
  if (n_ == 0) return false;
  const int64_t end = steps_ + steps;
  while (steps_ < end && int(best_.size()) < target) {
    if ((steps_ & 255) == 0 && stop && stop()) break;
    steps_++;
    int v = pick(free_, phase_);
    if (v >= 0) {
      add(v);
      in_plateau_ = false;
      record();
      continue;
    }
    // A plateau lasts while some member of the clique it began with is
    // still in C: past that the walk has left the region.
    if (!in_plateau_) {
      in_plateau_ = true;
      plateau_++;
      for (int m : members_) plateau_mark_[m] = plateau_;
      plateau_left_ = int(members_.size());
    }
    v = plateau_left_ > 0 ? pick(one_, phase_) : -1;
    if (v >= 0) {
      const int u = member_in_conflict(v);
      drop(u);
      tabu_until_[u] = iteration_;
      add(v);
      continue;
    }
    end_iteration();
    in_plateau_ = false;
  }
  return best_.size() > before;
}

}  // namespace vcexact
