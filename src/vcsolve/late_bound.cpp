#include "vcsolve/late_bound.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "graph/instance.h"
#include "reduce/bounds.h"
#include "reduce/lp.h"
#include "vcsolve/solve.h"

namespace {

struct Figures {
  int64_t lp_bound = 0, clique_bound = 0, lower_bound = 0;
  double seconds = 0;
  bool done = false;  // false when given up or out of memory
};

std::atomic<bool> give_up_now{false}, ready{false};
// The first clique-cover figure is in: the rounds that improve it may be
// cut short from then on without losing it.
std::atomic<bool> first_in{false};
// A run that ends early (an exception on its way out of main) still has
// the thread joined, not left to std::terminate.
struct Worker {
  std::thread thread;
  bool joinable() const { return thread.joinable(); }
  void join() { thread.join(); }
  ~Worker() {
    if (!thread.joinable()) return;
    give_up_now = true;
    thread.join();
  }
} worker;
std::atomic<int64_t> known_bound{0};
// By late_bound_news(), on the caller's thread: the bound last shown and
// when.
int64_t announced_bound = 0;
std::chrono::steady_clock::time_point announced_at;
bool announced_any = true;
// Written by the thread as the rounds improve it, read by the caller.
std::mutex result_lock;
Figures result;

// The rounds improving the partition are worth their core only where the
// clique-cover bound is the bound or close to it: on the sparse random
// graphs it stays percents under the LP's however long they run.
bool worth_improving(int64_t clique_bound, int64_t lp_bound) {
  return clique_bound >= lp_bound - lp_bound / 100;
}

// On the installed graph's rows, which nothing writes while it is
// installed. The figures are published as they improve.
void compute(int64_t offset, int64_t twice_lp, int target,
             const std::atomic<bool> *stop, bool rounds) {
  auto t = std::chrono::steady_clock::now();
  const int n = v_num;
  if (twice_lp < 0) {
    // Given up meanwhile: no figure, the LP's included (on the
    // 100-million-edge graph the matching takes 20 s).
    const vcreduce::LpSolution lp =
        vcreduce::solve_lp(vcreduce::csr_of_rows(n, v_adj, v_edge_count),
                           false, {}, vcreduce::MatchingWay::race, stop);
    if (lp.stopped) return;
    twice_lp = lp.matching;
  }
  const int64_t lp_bound = offset + (twice_lp + 1) / 2;
  {
    // Kept should the partition be given up.
    std::lock_guard<std::mutex> hold(result_lock);
    result.lp_bound = lp_bound;
  }
  auto better = [&](int cliques) {
    Figures f;
    f.lp_bound = lp_bound;
    f.clique_bound = offset + n - cliques;
    f.lower_bound = std::max(f.lp_bound, f.clique_bound);
    f.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t)
            .count();
    f.done = true;
    {
      std::lock_guard<std::mutex> hold(result_lock);
      result = f;
    }
    known_bound = f.lower_bound;
    const int64_t on_kernel = f.lower_bound - offset;
    if (on_kernel > target && on_kernel <= INT32_MAX)
      search_target_raised = int(on_kernel);
    first_in = true;
    return rounds && worth_improving(f.clique_bound, lp_bound);
  };
  // Largest cliques first where that may pay, quietly; then the greedy
  // rounds, whose first figure (the one the reductions would give, which
  // a search that ends early waits for) is the fewer of the two, and each
  // later one heard when it has fewer cliques still.
  int fewest = INT32_MAX;
  const int largest =
      vcreduce::largest_first_clique_count(n, v_adj, v_edge_count, stop);
  if (largest >= 0) fewest = largest;
  bool heard = false;
  auto fewer = [&](int cliques) {
    if (heard && cliques >= fewest)
      return rounds && worth_improving(offset + n - fewest, lp_bound);
    heard = true;
    fewest = std::min(fewest, cliques);
    return better(fewest);
  };
  vcreduce::improve_clique_partition(n, v_adj, v_edge_count, stop, fewer);
}

Figures current() {
  std::lock_guard<std::mutex> hold(result_lock);
  return result;
}

void put(Reduction &r, const Figures &f) {
  r.lp_bound = f.lp_bound;
  r.clique_bound = f.clique_bound;
  r.lower_bound = f.lower_bound;
  r.stats.seconds_bound = f.seconds;
  r.stats.seconds_total += f.seconds;
  r.bounds_pending = false;
}

}  // namespace

void start_late_bound(Reduction &reduction, int target) {
  if (!reduction.bounds_pending) return;
  const int64_t offset = reduction.forced;
  const int64_t twice_lp = reduction.kernel_twice_lp;
  give_up_now = false;
  ready = false;
  first_in = false;
  announced_any = false;
  announced_bound = 0;
  result = Figures{};
  known_bound = reduction.lower_bound;
  if (int64_t(e_num) >= late_bound_from) {
    try {
      worker.thread = std::thread([offset, twice_lp, target] {
        try {
          compute(offset, twice_lp, target, &give_up_now, true);
        } catch (const std::bad_alloc &) {
          // Whatever figure was in stands; without one, the LP's.
        }
        ready = true;
      });
      return;
    } catch (const std::system_error &) {
      // No thread to be had: at once, below.
    }
  }
  // At once, as the reduction stage computes them: the greedy passes
  // alone, with no rounds after them, and the search's target left as the
  // caller set it.
  compute(offset, twice_lp, INT32_MAX, nullptr, false);
  put(reduction, current());
  known_bound = reduction.lower_bound;
  ready = true;
}

bool late_bound_news(int64_t &lower_bound, std::string &text) {
  if (announced_any && announced_bound == known_bound) return false;
  const Figures f = current();
  if (!f.done || (announced_any && f.lower_bound <= announced_bound))
    return false;
  // The rounds raise the bound a few times a second at first: a line
  // every five seconds at most after the first.
  const auto now = std::chrono::steady_clock::now();
  if (announced_any && now - announced_at < std::chrono::seconds(5))
    return false;
  announced_any = true;
  announced_bound = f.lower_bound;
  announced_at = now;
  lower_bound = f.lower_bound;
  text = std::to_string(f.lower_bound) + " (LP " + std::to_string(f.lp_bound) +
         ", cliques " + std::to_string(f.clique_bound) + ")";
  return true;
}

void finish_late_bound(Reduction &reduction, bool give_up) {
  if (!worker.joinable()) return;
  // A search that ended on its own waits for the first clique-cover
  // figure, not for the rounds improving it.
  while (!give_up && !first_in && !ready)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  give_up_now = true;
  worker.join();
  const Figures f = current();
  if (f.done) {
    put(reduction, f);
  } else {
    // Given up (or out of memory): the LP's bound stands alone.
    reduction.lp_bound = std::max(reduction.lp_bound, f.lp_bound);
    reduction.lower_bound = std::max(reduction.lower_bound, reduction.lp_bound);
    reduction.clique_bound = 0;
    reduction.bounds_pending = false;
  }
}
