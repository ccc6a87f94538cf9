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

  bool named() const { return named_; }

  // Asks for the array slot of an integer id ahead of its lookup, growing
  // the array first when the id is to have a slot.
  void prefetch(int64_t id) {
    if (id < 0 || named_) return;
    if (id >= int64_t(dense_.size()) && id < grow_limit()) grow(id);
    if (id < int64_t(dense_.size())) __builtin_prefetch(dense_.data() + id);
  }

  int integer_vertex(int64_t id, int64_t line) {
    if (named_) return by_name(std::to_string(id), line);
    if (id >= 0 && id < int64_t(dense_.size()) && dense_[size_t(id)])
      return dense_[size_t(id)];
    if (id >= 0 && id < grow_limit()) {
      grow(id);
      return dense_[size_t(id)] = fresh(id, line);
    }
    auto [it, added] = sparse_.try_emplace(id, 0);
    if (added) it->second = fresh(id, line);
    return it->second;
  }

  int vertex(std::string_view token, int64_t line) {
    int64_t id;
    if (parse_integer(token, id)) return integer_vertex(id, line);
    if (!named_) to_names();
    return by_name(std::string(token), line);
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

  int fresh(int64_t id, int64_t line) {
    check_room(line);
    g_.labels.push_back(id);
    return int(g_.labels.size());
  }

  void check_room(int64_t line) const {
    if (std::max(g_.labels.size(), g_.names.size()) >= size_t(INT32_MAX - 1))
      throw FormatError(line, "too many vertices for the graph store");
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

  int by_name(std::string name, int64_t line) {
    auto it = names_.find(name);
    if (it != names_.end()) return it->second;
    check_room(line);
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

// Edges of integer ids wait in a batch whose array slots are fetched while
// the next lines are scanned: on the 10M-edge graph the id lookups miss
// the cache, and fetching many at once instead of one after another took
// the reading from about 4 to about 1.5 times the DIMACS reader's time.
class Batch {
 public:
  Batch(EdgeGraph &g, IdMap &ids) : g_(g), ids_(ids) {}

  void add(int64_t a, int64_t b, int64_t line) {
    ids_.prefetch(a);
    ids_.prefetch(b);
    pending_[size_++] = {a, b, line};
    if (size_ == capacity) flush();
  }

  void flush() {
    for (size_t i = 0; i < size_; i++) {
      const Pending &p = pending_[i];
      int u = ids_.integer_vertex(p.a, p.line);
      int v = ids_.integer_vertex(p.b, p.line);
      edge(u, v, p.line);
    }
    size_ = 0;
  }

  void edge(int u, int v, int64_t line) {
    add_edge(g_, u, v);
    if (g_.edges.size() > size_t(INT32_MAX))
      throw FormatError(line, "too many edges for the graph store");
  }

 private:
  static constexpr size_t capacity = 256;
  struct Pending {
    int64_t a, b, line;
  };
  EdgeGraph &g_;
  IdMap &ids_;
  Pending pending_[capacity];
  size_t size_ = 0;
};

}  // namespace

EdgeGraph read_edgelist(InputStream &in, const ReadOptions &) {
  EdgeGraph g;
  Scanner s(in, entry_line_limit);
  IdMap ids(g);
  Batch batch(g, ids);
  std::string_view token;  // valid until the next is read
  while (s.next_line()) {
    int64_t a, b;
    if (!ids.named() && s.two_integers(a, b)) {
      batch.add(a, b, s.line());
      continue;
    }
    if (!s.token(token) || token[0] == '#' || token[0] == '%') continue;
    bool integer = !ids.named() && parse_integer(token, a);
    std::string first = integer ? std::string() : std::string(token);
    if (!s.token(token)) {
      batch.flush();
      s.fail("an edge line needs two vertices");
    }
    if (integer && parse_integer(token, b)) {
      batch.add(a, b, s.line());
      continue;
    }
    // A name: everything before it is numbered first.
    batch.flush();
    int u = integer ? ids.integer_vertex(a, s.line()) : ids.vertex(first, s.line());
    int v = ids.vertex(token, s.line());
    batch.edge(u, v, s.line());
  }
  batch.flush();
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
