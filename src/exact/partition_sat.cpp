// The search at the clique-partition bound as a SAT instance for CaDiCaL.
// x_v (v = 1..n) says v stays out of the cover; every edge forbids both
// ends out, so a clique leaves out at most one vertex, and a clique's
// clause asks for one, or for its "lost" variable. At most `slack` lost
// variables hold: a sequential counter (Sinz 2005) over them.
#include <cadical.hpp>

#include "exact/partition.h"

namespace vcexact {

namespace {

class StopWhenAsked : public CaDiCaL::Terminator {
 public:
  explicit StopWhenAsked(const Tree &tree) : tree_(tree) {}
  bool terminate() override { return tree_.stop && tree_.stop(); }

 private:
  const Tree &tree_;
};

}  // namespace

PartitionAnswer partition_sat(const Graph &g, const std::vector<int> &clique_of,
                              int count, int slack, int max_conflicts,
                              std::vector<char> &cover, Tree &tree) {
  CaDiCaL::Solver solver;
  solver.set("quiet", 1);
  // Every vertex starts in the cover: then every edge's clause holds and
  // the search is over which vertex each clique leaves out. From the
  // default (all out, every edge violated) vc-exact_183's cover at slack 0
  // took more than 60 s; from this, 23 s, and the other SAT-derived PACE
  // graphs' covers as fast as before or faster (161: 1.4 s against 1.8).
  solver.set("phase", 0);
  auto out = [](int v) { return v + 1; };
  int next = g.n + 1;
  std::vector<int> lost(static_cast<size_t>(count), 0);
  if (slack > 0)
    for (int k = 0; k < count; k++) lost[size_t(k)] = next++;
  for (int v = 0; v < g.n; v++)
    for (int u : g.adj[v])
      if (u > v) {
        solver.add(-out(v));
        solver.add(-out(u));
        solver.add(0);
      }
  std::vector<std::vector<int>> members(static_cast<size_t>(count));
  for (int v = 0; v < g.n; v++) members[size_t(clique_of[v])].push_back(v);
  for (int k = 0; k < count; k++) {
    for (int v : members[size_t(k)]) solver.add(out(v));
    if (slack > 0) solver.add(lost[size_t(k)]);
    solver.add(0);
  }
  if (slack > 0 && slack < count) {
    // s(k, j): at least j + 1 of the first k + 1 lost variables hold.
    std::vector<int> prev(static_cast<size_t>(slack)), cur(prev);
    for (int k = 0; k < count; k++) {
      const int l = lost[size_t(k)];
      for (int j = 0; j < slack; j++) cur[size_t(j)] = next++;
      solver.add(-l);
      solver.add(cur[0]);
      solver.add(0);
      if (k > 0) {
        for (int j = 0; j < slack; j++) {
          solver.add(-prev[size_t(j)]);
          solver.add(cur[size_t(j)]);
          solver.add(0);
        }
        for (int j = 1; j < slack; j++) {
          solver.add(-l);
          solver.add(-prev[size_t(j - 1)]);
          solver.add(cur[size_t(j)]);
          solver.add(0);
        }
        solver.add(-l);  // the (slack + 1)th lost clique
        solver.add(-prev[size_t(slack - 1)]);
        solver.add(0);
      }
      std::swap(prev, cur);
    }
  }
  StopWhenAsked stop(tree);
  solver.connect_terminator(&stop);
  if (max_conflicts >= 0) solver.limit("conflicts", max_conflicts);
  const int answer = solver.solve();
  solver.disconnect_terminator();
  if (answer == 20) return PartitionAnswer::none;
  if (answer != 10) return PartitionAnswer::gave_up;
  cover.assign(size_t(g.n), 1);
  for (int v = 0; v < g.n; v++)
    if (solver.val(out(v)) > 0) cover[size_t(v)] = 0;
  return PartitionAnswer::found;
}

}  // namespace vcexact
