// The reducer's rows: the edge list counted and scattered into one pool,
// then settled (loops and parallel edges out, each row in input order).
#include <sys/mman.h>

#include <algorithm>
#include <thread>

#include "graph/side_by_side.h"
#include "reduce/reducer.h"

namespace vcreduce {

namespace {

// Edges from which the rows are counted and scattered by several threads.
constexpr int64_t kScatterFrom = 1 << 20;

// The rows' writes land anywhere in them, and the reads of whole rows
// that follow start anywhere: a page fault and a TLB entry per 2 MB
// instead of per 4 KB (the 10-million-edge uniform graph's rows in 0.15 to
// 0.24 s against 0.2 to 0.33, side by side).
void ask_huge_pages(const std::vector<int> &rows) {
  constexpr uintptr_t huge = uintptr_t(2) << 20;
  const uintptr_t at = reinterpret_cast<uintptr_t>(rows.data()),
                  end = at + rows.capacity() * sizeof(int),
                  from = (at + huge - 1) & ~(huge - 1), to = end & ~(huge - 1);
  if (to > from)
    madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

// Rows by counting sort, each in input order: start[v] for v in 1..n,
// cap[v] (when given) the row's length, pool the rows, loops left out and
// marked in looped. A large edge list is counted and scattered by several
// threads, each over a consecutive part of the list into the rows'
// consecutive parts that follow the parts of the threads before it, so
// that every row comes out exactly as one thread would write it.
void scatter(int n, const std::vector<Edge> &edges, int64_t *start, int *cap,
             std::vector<int> &out, std::vector<char> &looped,
             int64_t &loops) {
  const int64_t m = static_cast<int64_t>(edges.size());
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const unsigned threads =
      m < kScatterFrom ? 1u : std::min<unsigned>(8, hardware);
  if (threads == 1) {
    std::vector<int64_t> fill(size_t(n) + 2, 0);
    for (const Edge &e : edges) {
      if (e.end1 == e.end2) {
        looped[e.end1] = 1;
        loops++;
      } else {
        fill[e.end1 + 1]++;
        fill[e.end2 + 1]++;
      }
    }
    for (int v = 1; v <= n; v++) {
      if (cap) cap[v] = static_cast<int>(fill[v + 1]);
      fill[v + 1] += fill[v];
      start[v] = fill[v];
    }
    const int64_t total = fill[n + 1];
    out.reserve(total + total / 4 + 16);
    ask_huge_pages(out);
    out.resize(total);
    for (const Edge &e : edges)
      if (e.end1 != e.end2) {
        out[fill[e.end1]++] = e.end2;
        out[fill[e.end2]++] = e.end1;
      }
    return;
  }
  auto part = [threads](int64_t size, unsigned t) {
    return std::pair<int64_t, int64_t>(size * t / threads,
                                       size * (t + 1) / threads);
  };
  // count[t][v]: v's entries in thread t's part of the list, then where
  // thread t writes v's next entry.
  std::vector<std::vector<int64_t>> count(threads);
  std::vector<std::vector<int>> loop_ends(threads);
  side_by_side(threads, [&](unsigned t) {
    std::vector<int64_t> &c = count[t];
    c.assign(size_t(n) + 1, 0);
    auto [from, to] = part(m, t);
    for (int64_t i = from; i < to; i++) {
      const Edge &e = edges[size_t(i)];
      if (e.end1 == e.end2) {
        loop_ends[t].push_back(e.end1);
      } else {
        c[e.end1]++;
        c[e.end2]++;
      }
    }
  });
  for (const std::vector<int> &ends : loop_ends)
    for (int v : ends) {
      looped[v] = 1;
      loops++;
    }
  int64_t total = 0;
  for (int v = 1; v <= n; v++) {
    start[v] = total;
    for (unsigned t = 0; t < threads; t++) {
      const int64_t c = count[t][v];
      count[t][v] = total;
      total += c;
    }
    if (cap) cap[v] = static_cast<int>(total - start[v]);
  }
  out.reserve(total + total / 4 + 16);
  ask_huge_pages(out);
  out.resize(total);
  side_by_side(threads, [&](unsigned t) {
    int64_t *at = count[t].data();
    int *pool = out.data();
    auto [from, to] = part(m, t);
    for (int64_t i = from; i < to; i++) {
      const Edge &e = edges[size_t(i)];
      if (e.end1 != e.end2) {
        pool[at[e.end1]++] = e.end2;
        pool[at[e.end2]++] = e.end1;
      }
    }
  });
}

}  // namespace

InputRows input_rows(int n, const std::vector<Edge> &edges) {
  check_vertex_count(n);
  InputRows rows;
  rows.n = n;
  rows.start.assign(size_t(n) + 2, 0);
  std::vector<char> looped(size_t(n) + 1, 0);
  int64_t loops = 0;
  scatter(n, edges, rows.start.data(), nullptr, rows.adj, looped, loops);
  const int64_t total = static_cast<int64_t>(rows.adj.size());
  rows.start[size_t(n) + 1] = total;
  rows.adj.resize(size_t(total) + 8, 0);  // within the room reserved
  return rows;
}

void Reducer::settle(const std::vector<Edge> &edges) {
  std::vector<char> looped(n_ + 1, 0);
  int64_t loops = 0;
  // Room for a quarter more keeps the pool from moving when folds grow
  // lists.
  scatter(n_, edges, start_.data(), cap_.data(), pool_, looped, loops);
  settle_rows(static_cast<int64_t>(edges.size()), looped, loops);
}

void Reducer::settle(int64_t m, InputRows &&rows) {
  pool_ = std::move(rows.adj);
  pool_.resize(size_t(rows.start[size_t(n_) + 1]));  // the padding off
  for (int v = 1; v <= n_; v++) {
    start_[v] = rows.start[v];
    cap_[v] = static_cast<int>(rows.start[v + 1] - rows.start[v]);
  }
  rows = InputRows{};
  settle_rows(m, std::vector<char>(size_t(n_) + 1, 0), 0);
}

void Reducer::settle_rows(int64_t m, const std::vector<char> &looped,
                          int64_t loops) {
  ReduceStats &st = out_.stats;
  st.original_n = n_;
  st.original_m = m;
  // Copies dropped row by row, in place. One bit per vertex: small enough
  // to stay in cache on any graph. Rows are independent, so a large graph
  // has them shared out among threads.
  auto drop_copies = [this](int from, int to) {
    std::vector<uint64_t> seen((n_ >> 6) + 1, 0);
    int64_t distinct = 0;
    for (int v = from; v < to; v++) {
      if ((v & 4095) == 0 && abandoned()) break;
      int *list = pool_.data() + start_[v];
      int keep = 0;
      for (int i = 0; i < cap_[v]; i++) {
        const int y = list[i];
        const uint64_t bit = uint64_t{1} << (y & 63);
        if (seen[y >> 6] & bit) continue;
        seen[y >> 6] |= bit;
        list[keep++] = y;
      }
      for (int i = 0; i < keep; i++) seen[list[i] >> 6] = 0;
      len_[v] = deg_[v] = keep;
      distinct += keep;
    }
    return distinct;
  };
  int64_t distinct = 0;
  const unsigned threads =
      static_cast<int64_t>(pool_.size()) < 2 * kScatterFrom
          ? 1u
          : std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  if (threads == 1) {
    distinct = drop_copies(1, n_ + 1);
  } else {
    std::vector<int64_t> kept(threads, 0);
    side_by_side(threads, [&](unsigned t) {
      kept[t] = drop_copies(1 + int(int64_t(n_) * t / threads),
                            1 + int(int64_t(n_) * (t + 1) / threads));
    });
    for (int64_t k : kept) distinct += k;
  }
  st.parallel_edges =
      (st.original_m - loops) - distinct / 2;
  stat(kSelfLoop).edges_removed += loops;
  // Rows cut short by the abandon flag are thrown away: taking loops out of
  // them would only count degrees wrong.
  if (!abandoned())
    for (int v = 1; v <= n_; v++)
      if (looped[v]) {
        stat(kSelfLoop).applications++;
        take(v, kSelfLoop);
      }
  low_.clear();  // run() queues every vertex anyway
  dom_.clear();
  std::fill(in_low_.begin(), in_low_.end(), 0);
  std::fill(in_dom_.begin(), in_dom_.end(), 0);
}

}  // namespace vcreduce
