// Plain edge lists (SNAP, KONECT, networkx): "U V" per line, further
// columns (weights, time stamps) ignored, "#" and "%" comment lines. The
// ids are the file's own, integers or names; vertices are numbered in the
// order their ids first appear.
#include <unordered_map>

#include "formats/readers.h"

namespace {

// The file's ids to vertex numbers. Integer ids of the usual kind (not
// negative and not far beyond the number of vertices seen) go through a
// plain array, which on the 10M-edge graph is several times faster than a
// hash table; others through hash tables. Once a name appears every id is
// kept as text, integers in their decimal form, so 7 and "7" stay one
// vertex whichever came first.
class IdMap {
 public:
  explicit IdMap(EdgeGraph &g) : g_(g) {}

  int vertex(const Scanner &s, std::string_view token) {
    int64_t id;
    bool integer = parse_integer(token, id);
    if (integer && named_) return by_name(s, std::to_string(id));
    if (!integer) {
      if (!named_) to_names();
      return by_name(s, std::string(token));
    }
    if (id >= 0 && id < int64_t(dense_.size()) && dense_[size_t(id)])
      return dense_[size_t(id)];
    if (id >= 0 && id < grow_limit()) {
      grow(id);
      return dense_[size_t(id)] = fresh(s, id);
    }
    auto [it, added] = sparse_.try_emplace(id, 0);
    if (added) it->second = fresh(s, id);
    return it->second;
  }

 private:
  int64_t grow_limit() const {
    return 8 * int64_t(g_.labels.size()) + (int64_t(1) << 20);
  }

  void grow(int64_t id) {
    if (id < int64_t(dense_.size())) return;
    size_t size = std::max(size_t(id) + 1, 2 * dense_.size());
    size = std::min(size, size_t(grow_limit()));
    dense_.resize(size, 0);
    for (auto it = sparse_.begin(); it != sparse_.end();) {
      if (it->first >= 0 && it->first < int64_t(size)) {
        dense_[size_t(it->first)] = it->second;
        it = sparse_.erase(it);
      } else {
        ++it;
      }
    }
  }

  int fresh(const Scanner &s, int64_t id) {
    check_room(s);
    g_.labels.push_back(id);
    return int(g_.labels.size());
  }

  void check_room(const Scanner &s) const {
    if (std::max(g_.labels.size(), g_.names.size()) >= size_t(INT32_MAX - 1))
      s.fail("too many vertices for the graph store");
  }

  void to_names() {
    named_ = true;
    for (size_t v = 0; v < g_.labels.size(); v++) {
      g_.names.push_back(std::to_string(g_.labels[v]));
      names_.emplace(g_.names.back(), int(v) + 1);
    }
    g_.labels.clear();
    dense_ = {};
    sparse_ = {};
  }

  int by_name(const Scanner &s, std::string name) {
    auto it = names_.find(name);
    if (it != names_.end()) return it->second;
    check_room(s);
    g_.names.push_back(name);
    int v = int(g_.names.size());
    names_.emplace(std::move(name), v);
    return v;
  }

  EdgeGraph &g_;
  bool named_ = false;
  std::vector<int> dense_;  // id -> vertex, 0 for an id not seen
  std::unordered_map<int64_t, int> sparse_;
  std::unordered_map<std::string, int> names_;
};

}  // namespace

EdgeGraph read_edgelist(InputStream &in, const ReadOptions &) {
  EdgeGraph g;
  Scanner s(in, entry_line_limit);
  IdMap ids(g);
  std::string_view a, b;  // each valid until the next is read
  while (s.next_line()) {
    if (!s.token(a) || a[0] == '#' || a[0] == '%') continue;
    int u = ids.vertex(s, a);
    if (!s.token(b)) s.fail("an edge line needs two vertices");
    int v = ids.vertex(s, b);
    add_edge(g, u, v);
    if (g.edges.size() > size_t(INT32_MAX))
      s.fail("too many edges for the graph store");
  }
  // Without a header the edges are all there is: a file without one holds
  // no graph to solve, most likely not the file meant.
  if (g.edges.empty() && g.self_loops == 0)
    throw FormatError(0, "holds no header and no edge: nothing to solve (an "
                         "edge list needs \"U V\" lines)");
  g.n = int(std::max(g.labels.size(), g.names.size()));
  // Ids 1..n in order already need no labels.
  bool identity = true;
  for (size_t i = 0; i < g.labels.size() && identity; i++)
    identity = g.labels[i] == int64_t(i) + 1;
  if (identity) g.labels.clear();
  return g;
}
