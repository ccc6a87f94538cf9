#include "reduce/reduce.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include "graph/side_by_side.h"
#include "reduce/bounds.h"
#include "reduce/lp.h"
#include "reduce/reducer.h"

namespace vcreduce {

const char *rule_name(Rule rule) {
  return rule >= 0 && rule < kRuleCount ? rule_table[rule].name : "?";
}

bool rule_by_name(const char *name, Rule &rule) {
  for (const RuleInfo &info : rule_table)
    if (std::strcmp(info.name, name) == 0) {
      rule = info.rule;
      return true;
    }
  return false;
}

namespace {

using Clock = std::chrono::steady_clock;

// Below this many adjacency entries the screening's threads cost more
// than the checks they save.
constexpr int64_t kScreenFrom = 1 << 20;

// List entries read between two questions to ReduceOptions::stop: about a
// millisecond's reading.
constexpr int64_t kPollEntries = 1 << 20;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

void Reducer::fold(int v, int u, int w) {
  // The merged vertex keeps the id with the longer list, so the shorter
  // one is the one merged in.
  if (size(u) < size(w)) std::swap(u, w);
  // u may be a hub, so its list is walked twice only: once here, dropping
  // the dead and v (w is no neighbour) and marking the rest, and once to
  // queue its neighbours at the end.
  unsigned m = new_mark();
  {
    int *list = pool_.data() + start_[u];
    int keep = 0;
    for (int i = 0; i < len_[u]; i++) {
      const int y = list[i];
      if (!alive_[y] || y == v) continue;
      mark_[y] = m;
      list[keep++] = y;
    }
    len_[u] = keep;
  }
  alive_[v] = 0;
  clear(v);
  deg_[v] = 0;
  alive_[w] = 0;
  changed_[u] = 1;
  int64_t common = 0;
  // By index: pushing may move the pool (w's row stays as it is).
  for (int i = 0; i < size(w); i++) {
    const int x = at(w, i);
    if (x == v || !alive_[x]) continue;
    changed_[x] = 1;
    if (mark_[x] == m) {
      deg_[x]--;
      common++;
    } else {
      push(x, u);
      push(u, x);
    }
  }
  clear(w);
  deg_[w] = 0;
  deg_[u] = size(u);
  out_.folds_.push_back({v, u, w});
  out_.offset++;
  RuleStats &s = stat(kFold);
  s.applications++;
  s.offset++;
  s.vertices_removed += 2;
  s.edges_removed += 2 + common;
  touch(u);
  for (int x : adj(u)) touch(x);
}

// Whether N[v] lies inside N[u] for a neighbour u of v whose row (no
// dead entry) is `row` and whose degree exceeds v's by `slack`, v's
// neighbours marked `m`. Of u's entries, v and at most v's other
// neighbours are marked or v, so exactly `slack` others lie outside N[v]
// when u dominates v, and one more proves it does not: the scan ends there
// (on a nearly complete graph, where such rows are all nearly n long, at
// the first entry outside when the degrees are equal). The entries read
// go to count.
namespace {

template <class Count>
bool covers(Reducer::Row row, int v, int slack, const unsigned *mark,
            unsigned m, Count &&count) {
  int outside = 0;
  const int *y = row.first;
  for (; y != row.last; ++y)
    if (mark[*y] != m && *y != v && ++outside > slack) break;
  count(y - row.first + (y != row.last));
  return y == row.last;
}

}  // namespace

bool Reducer::dominated(int v) {
  const int d = deg_[v];
  auto count = [this](int64_t entries) {
    out_.stats.domination_work += entries;
    unpolled_ += entries;
  };
  unsigned m = new_mark();
  int x0 = at(v, 0);
  for (int x : adj(v)) {
    mark_[x] = m;
    if (deg_[x] < deg_[x0]) x0 = x;
  }
  count(d);
  // A dominator other than x0 must be adjacent to x0: candidates come from
  // the shortest neighbour list.
  auto compacted = [&](int x) {
    if (size(x) > deg_[x]) count(size(x));
    compact(x);
  };
  compacted(x0);
  count(size(x0));
  auto try_candidate = [&](int u) {
    if (deg_[u] < d) return false;
    compacted(u);
    if (!covers(adj(u), v, deg_[u] - d, mark_.data(), m, count)) return false;
    stat(kDomination).applications++;
    take(u, kDomination);
    return true;
  };
  if (try_candidate(x0)) return true;
  // take() may not run between here and the loop's end: it would change
  // the list being read.
  for (int i = 0; i < size(x0); i++) {
    int u = at(x0, i);
    if (mark_[u] == m && try_candidate(u)) return true;
  }
  return false;
}

void Reducer::process(int v) {
  if (!alive_[v]) return;
  unpolled_ += size(v);
  compact(v);
  const int d = deg_[v];
  if (d == 0) {
    if (opt_.on(kDegree0)) {
      stat(kDegree0).applications++;
      drop(v, kDegree0);
    }
    return;
  }
  if (d == 1 && opt_.on(kDegree1)) {
    stat(kDegree1).applications++;
    take(at(v, 0), kDegree1);
    drop(v, kDegree1);
    return;
  }
  if (d == 2 && (opt_.on(kTriangle) || opt_.on(kFold))) {
    int u = at(v, 0), w = at(v, 1);
    bool joined = adjacent(u, w);
    if (joined && opt_.on(kTriangle)) {
      stat(kTriangle).applications++;
      take(u, kTriangle);
      take(w, kTriangle);
      drop(v, kTriangle);
      return;
    }
    if (!joined && opt_.on(kFold)) {
      fold(v, u, w);
      return;
    }
  }
  if (domination_on() && !known_undominated(v)) {
    const bool found = dominated(v);
    if (out_.stats.domination_work >= dom_budget_)
      out_.stats.domination_cut = true;
    if (found) touch(v);
  }
}

void Reducer::drain() {
  for (int64_t looked = 0;; looked++) {
    if (((looked & 4095) == 0 || unpolled_ >= kPollEntries) &&
        (stop_asked() || abandoned())) {
      stopped_ = true;
      return;
    }
    int v;
    if (!low_.empty()) {
      v = low_.back();
      low_.pop_back();
      in_low_[v] = 0;
    } else if (!dom_.empty()) {
      v = dom_.back();
      dom_.pop_back();
      in_dom_[v] = 0;
    } else {
      return;
    }
    process(v);
  }
}

bool Reducer::lp_round() {
  out_.stats.lp_rounds++;
  std::vector<int> index(n_ + 1, -1), id;
  for (int v = 1; v <= n_; v++)
    if (alive_[v]) {
      index[v] = static_cast<int>(id.size());
      id.push_back(v);
    }
  Csr g;
  g.n = static_cast<int>(id.size());
  g.start.assign(g.n + 1, 0);
  // Rows are compacted and copied independently: on a large graph by
  // several threads over consecutive rows (0.2 s of the 0.75 s of an LP
  // round on the 10-million-edge uniform graph were these loops alone).
  const unsigned threads =
      static_cast<int64_t>(pool_.size()) < kScreenFrom
          ? 1u
          : std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  auto rows_of = [&](unsigned t) {
    return std::pair<int, int>(int(int64_t(g.n) * t / threads),
                               int(int64_t(g.n) * (t + 1) / threads));
  };
  side_by_side(threads, [&](unsigned t) {
    auto [from, to] = rows_of(t);
    for (int i = from; i < to; i++) {
      compact(id[i]);
      g.start[i + 1] = size(id[i]);
    }
  });
  for (int i = 0; i < g.n; i++) g.start[i + 1] += g.start[i];
  g.adj.resize(g.start[g.n]);
  side_by_side(threads, [&](unsigned t) {
    auto [from, last] = rows_of(t);
    int *to = g.adj.data() + g.start[from];
    for (int i = from; i < last; i++)
      for (int y : adj(id[i])) *to++ = index[y];
  });
  // The previous round's matching, on the survivors, is nearly maximum.
  std::vector<int> start;
  if (!match_id_.empty()) {
    start.assign(g.n, -1);
    for (int i = 0; i < g.n; i++) {
      int partner = match_id_[id[i]];
      if (partner > 0 && alive_[partner]) start[i] = index[partner];
    }
  } else {
    match_id_.assign(n_ + 1, 0);
  }
  LpSolution lp = solve_lp(g, true, start, MatchingWay::race, opt_.abandon);
  if (lp.stopped) return false;  // abandoned: nothing more is wanted
  for (int i = 0; i < g.n; i++)
    match_id_[id[i]] = lp.match[i] < 0 ? 0 : id[lp.match[i]];
  bool changed = false;
  for (int i = 0; i < g.n; i++)
    if (lp.twice_value[i] == 2) {
      take(id[i], kLp);
      changed = true;
    }
  // Every neighbour of a vertex at 0 is at 1, so these are isolated now.
  for (int i = 0; i < g.n; i++)
    if (lp.twice_value[i] == 0) {
      drop(id[i], kLp);
      changed = true;
    }
  if (changed)
    stat(kLp).applications++;
  else
    kernel_matching_ = lp.matching;
  return changed;
}

// A vertex whose list and whose neighbours' lists have not changed since
// the screening, which found no dominator, has none now; and, their lists
// holding no dead entry, the check would not even have compacted one, so
// skipping it leaves every list as the check would have (a fold's choice
// of id reads list lengths).
bool Reducer::known_undominated(int v) const {
  if (undominated_.empty() || !undominated_[v] || changed_[v]) return false;
  for (int y : adj(v))
    if (changed_[y]) return false;
  return true;
}

// The first pass of the rules checks every vertex for domination, most of
// them in vain; on a large graph the checks run here first, side by side,
// reading the graph only, and the pass skips the vertices they cleared.
void Reducer::screen_domination() {
  const int64_t entries = static_cast<int64_t>(pool_.size());
  const unsigned threads =
      std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  if (!domination_on() || entries < kScreenFrom || threads < 2) return;
  // Each thread screens until it has read its share of the budget; the
  // vertices left are checked by the rules as if never screened.
  const int64_t share = dom_budget_ / threads;
  // Set when options.stop, asked by share 0 on the calling thread, said so
  // (or threw): every share then ends.
  std::atomic<bool> halt{false};
  std::vector<char> pristine(size_t(n_) + 1, 0);
  undominated_.assign(size_t(n_) + 1, 0);
  auto in_parallel = [&](auto &&body) {
    side_by_side(threads, [&](unsigned t) {
      const int from = 1 + int(int64_t(n_) * t / threads),
                to = 1 + int(int64_t(n_) * (t + 1) / threads);
      body(from, to);
    });
  };
  in_parallel([&](int from, int to) {
    for (int v = from; v < to; v++) {
      if (!alive_[v]) continue;
      bool clean = true;
      for (int y : adj(v)) clean = clean && alive_[y];
      pristine[v] = clean;
    }
  });
  in_parallel([&](int from, int to) {
    std::vector<unsigned> mark(size_t(n_) + 1, 0);
    unsigned stamp = 0;
    int64_t work = 0, unpolled = 0;
    for (int v = from; v < to; v++) {
      if ((v & 4095) == 0 || unpolled >= kPollEntries) {
        unpolled = 0;
        if (from == 1 && opt_.stop) {
          try {
            if (opt_.stop()) halt = true;
          } catch (...) {
            halt = true;
            throw;
          }
        }
        if (halt || abandoned()) return;
      }
      if (work >= share) return;
      const int d = deg_[v];
      if (!pristine[v] || d == 0) continue;
      bool clean = true;
      for (int y : adj(v)) clean = clean && pristine[y];
      if (!clean) continue;
      ++stamp;  // below 2^32 vertices per thread: never wraps
      int x0 = at(v, 0);
      for (int x : adj(v)) {
        mark[x] = stamp;
        if (deg_[x] < deg_[x0]) x0 = x;
      }
      work += 2 * int64_t(d) + size(x0);
      unpolled += 2 * int64_t(d) + size(x0);
      auto count = [&](int64_t entries) {
        work += entries;
        unpolled += entries;
      };
      auto dominates = [&](int u) {
        return deg_[u] >= d &&
               covers(adj(u), v, deg_[u] - d, mark.data(), stamp, count);
      };
      bool found = dominates(x0);
      for (int i = 0; !found && i < size(x0); i++) {
        int u = at(x0, i);
        found = mark[u] == stamp && dominates(u);
      }
      undominated_[v] = !found;
    }
  });
  if (halt && !abandoned()) stopped_ = true;
}

void Reducer::run() {
  if (abandoned()) return;
  if (dom_budget_ < 0)
    dom_budget_ = ReduceOptions::kDominationBudget +
                  64 * static_cast<int64_t>(pool_.size());
  auto screened = Clock::now();
  screen_domination();
  out_.stats.seconds_rules += seconds_since(screened);
  if (stopped_) return;
  for (int v = n_; v >= 1; v--)
    if (alive_[v]) touch(v);
  for (;;) {
    auto t0 = Clock::now();
    drain();
    out_.stats.seconds_rules += seconds_since(t0);
    if (stopped_ || !opt_.on(kLp)) return;
    if (stop_asked()) {
      stopped_ = true;
      return;
    }
    if (abandoned()) return;
    auto t1 = Clock::now();
    bool changed = lp_round();
    out_.stats.seconds_lp += seconds_since(t1);
    if (!changed) return;
  }
}

bool Reducer::emit_kernel() {
  std::vector<int> &index = kernel_index_;
  index.assign(size_t(n_) + 1, 0);
  out_.kernel_to_id_.assign(1, 0);
  for (int v = 1; v <= n_; v++)
    if (alive_[v]) {
      index[v] = static_cast<int>(out_.kernel_to_id_.size());
      out_.kernel_to_id_.push_back(v);
    }
  out_.kernel_n = static_cast<int>(out_.kernel_to_id_.size()) - 1;
  out_.kernel_edges.clear();
  // The rows hold each kernel edge twice once compacted.
  int64_t ends = 0;
  for (int v = 1; v <= n_; v++)
    if (alive_[v]) {
      compact(v);
      ends += size(v);
    }
  const int64_t m = ends / 2;
  out_.stats.kernel_n = out_.kernel_n;
  out_.stats.kernel_m = m;
  Edge *to = opt_.kernel_sink ? opt_.kernel_sink(out_.kernel_n, m) : nullptr;
  if (!to) out_.kernel_edges.reserve(size_t(m));
  int64_t written = 0;
  for (int v = 1; v <= n_; v++) {
    // Listed, the kernel can be given up (written into a sink, it is the
    // sink's owner's).
    if (!to && (v & 4095) == 0 && abandoned()) return false;
    if (alive_[v])
      for (int y : adj(v))
        if (index[y] > index[v]) {
          if (to)
            to[written++] = {index[v], index[y]};
          else
            out_.kernel_edges.push_back({index[v], index[y]});
        }
  }
  return true;
}

// The kernel in compressed rows for the bounds, straight from the lists,
// each row in the order a build from kernel_edges would give it (the
// smaller neighbours ascending, then the larger in list order), which the
// clique partition's ties depend on.
Csr Reducer::kernel_rows() {
  const int k = out_.kernel_n;
  Csr g;
  g.n = k;
  g.start.assign(size_t(k) + 1, 0);
  for (int i = 1; i <= k; i++)
    g.start[i] = g.start[i - 1] + size(out_.kernel_to_id_[i]);
  g.adj.resize(size_t(g.start[k]));
  std::vector<int64_t> fill(g.start.begin(), g.start.end() - 1);
  const std::vector<int> &index = kernel_index_;
  for (int i = 1; i <= k; i++) {
    const int v = out_.kernel_to_id_[i];
    for (int y : adj(v)) {
      const int j = index[y];
      if (j > i) {
        g.adj[fill[i - 1]++] = j - 1;
        g.adj[fill[j - 1]++] = i - 1;
      }
    }
  }
  return g;
}

namespace {

// Runs work(halt), which ends soon after *halt turns true: on a kernel of
// `entries` list entries or more with options.stop set, on a thread of its
// own while this one asks options.stop every millisecond (the bounds poll
// a flag only, and options.stop is the caller's, to be asked on its
// thread); else here, with no flag.
template <class Work>
void watch_stop(const ReduceOptions &options, int64_t entries, Work &&work) {
  constexpr int64_t kWatchFrom = int64_t(1) << 20;
  if (!options.stop || entries < kWatchFrom) {
    work(nullptr);
    return;
  }
  std::atomic<bool> halt{false}, done{false};
  std::exception_ptr failed;
  std::thread worker;
  try {
    worker = std::thread([&] {
      try {
        work(&halt);
      } catch (...) {
        failed = std::current_exception();
      }
      done = true;
    });
  } catch (const std::system_error &) {  // no thread to be had
    work(nullptr);
    return;
  }
  std::exception_ptr stop_failed;
  // Asked at least once, however soon the bounds are done: a caller's stop
  // said before they started still holds.
  do {
    try {
      if (!halt && options.stop()) halt = true;
    } catch (...) {
      stop_failed = std::current_exception();
      halt = true;
    }
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (!done);
  worker.join();
  if (stop_failed) std::rethrow_exception(stop_failed);
  if (failed) std::rethrow_exception(failed);
}

Reduction reduce_graph(int n, const std::vector<Edge> &edges,
                       const ReduceOptions &options, InputRows *rows) {
  check_vertex_count(n);
  auto start = Clock::now();
  Reduction out;
  {
    Reducer r(n, options, out);
    if (rows)
      r.settle(static_cast<int64_t>(edges.size()), std::move(*rows));
    else
      r.settle(edges);
    out.stats.seconds_settle = seconds_since(start);
    r.run();
    // Only the times: the counts of rows cut short mean nothing.
    auto abandon = [&out, start] {
      const ReduceStats stats = out.stats;
      out = Reduction{};
      out.stats.seconds_settle = stats.seconds_settle;
      out.stats.seconds_rules = stats.seconds_rules;
      out.stats.seconds_lp = stats.seconds_lp;
      out.abandoned = true;
      out.stats.seconds_total = seconds_since(start);
      return out;
    };
    if (r.abandoned() || !r.emit_kernel()) return abandon();
    out.kernel_twice_lp = r.kernel_matching();
    // A stop that ended the rules wants the answer now: of the bounds only
    // what is known by then.
    if (options.bounds && r.stopped()) {
      const int64_t twice_lp = std::max<int64_t>(r.kernel_matching(), 0);
      out.lp_bound = out.lower_bound = out.offset + (twice_lp + 1) / 2;
      out.clique_bound = out.offset;
    } else if (options.bounds) {
      auto t = Clock::now();
      const Csr rows = r.kernel_rows();
      int64_t twice_lp = r.kernel_matching();
      int cliques = -1;
      watch_stop(options, rows.n ? rows.start[rows.n] : 0,
                 [&](const std::atomic<bool> *halt) {
                   if (twice_lp < 0) {
                     const LpSolution lp = solve_lp(
                         rows, false, {}, MatchingWay::race, halt);
                     if (!lp.stopped) twice_lp = lp.matching;
                   }
                   if (!(halt && *halt))
                     cliques = clique_partition_count(rows, halt);
                 });
      // A bound left out by a stop is the offset, which holds.
      out.lp_bound = out.offset + (twice_lp < 0 ? 0 : (twice_lp + 1) / 2);
      out.clique_bound =
          out.offset + (cliques < 0 ? 0 : out.kernel_n - cliques);
      out.lower_bound = std::max(out.lp_bound, out.clique_bound);
      out.stats.seconds_bound = seconds_since(t);
    }
  }
  out.stats.seconds_total = seconds_since(start);
  return out;
}

}  // namespace

Reduction reduce_graph(int n, const std::vector<Edge> &edges,
                       const ReduceOptions &options) {
  return reduce_graph(n, edges, options, nullptr);
}

Reduction reduce_graph(int n, const std::vector<Edge> &edges,
                       const ReduceOptions &options, InputRows &&rows) {
  return reduce_graph(n, edges, options, &rows);
}

/*------------------------------------------------------------------------*/

std::vector<char> Reduction::lift(const std::vector<char> &kernel_cover) const {
  std::vector<char> value(n_ + 1, 0);
  for (int v = 1; v <= n_; v++) value[v] = fixed_[v] == 1;
  for (int i = 1; i <= kernel_n && i < static_cast<int>(kernel_cover.size()); i++)
    value[kernel_to_id_[i]] = kernel_cover[i] ? 1 : 0;
  // Undo the folds newest first: the merged vertex's value, known by now,
  // decides its three.
  for (auto f = folds_.rbegin(); f != folds_.rend(); ++f) {
    char merged = value[f->u];
    value[f->w] = merged;
    value[f->v] = !merged;
  }
  return value;
}

std::vector<int> Reduction::lift_list(
    const std::vector<int> &kernel_vertices) const {
  std::vector<char> chosen(kernel_n + 1, 0);
  for (int i : kernel_vertices)
    if (i >= 1 && i <= kernel_n) chosen[i] = 1;
  std::vector<char> value = lift(chosen);
  std::vector<int> result;
  for (int v = 1; v <= n_; v++)
    if (value[v]) result.push_back(v);
  return result;
}

}  // namespace vcreduce
