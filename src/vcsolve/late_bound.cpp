#include "vcsolve/late_bound.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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
bool announced = true;  // by late_bound_news(), on the caller's thread
Figures result;

// On the installed graph's rows, which nothing writes while it is
// installed.
Figures compute(int64_t offset, int64_t twice_lp, const std::atomic<bool> *stop) {
  auto t = std::chrono::steady_clock::now();
  Figures f;
  const int n = v_num;
  if (twice_lp < 0)
    twice_lp = vcreduce::solve_lp(vcreduce::csr_of_rows(n, v_adj, v_edge_count),
                                  false)
                   .matching;
  f.lp_bound = offset + (twice_lp + 1) / 2;
  result.lp_bound = f.lp_bound;  // kept should the partition be given up
  const int cliques =
      vcreduce::greedy_clique_partition(n, v_adj, v_edge_count, stop);
  f.done = cliques >= 0;
  f.clique_bound = f.done ? offset + n - cliques : 0;
  f.lower_bound = std::max(f.lp_bound, f.clique_bound);
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t)
                  .count();
  return f;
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
  announced = false;
  result = Figures{};
  known_bound = reduction.lower_bound;
  if (int64_t(e_num) >= late_bound_from) {
    try {
      worker.thread = std::thread([offset, twice_lp, target] {
        try {
          Figures f = compute(offset, twice_lp, &give_up_now);
          result = f;
        } catch (const std::bad_alloc &) {
          result.done = false;
        }
        if (result.done) {
          known_bound = result.lower_bound;
          const int64_t on_kernel = result.lower_bound - offset;
          if (on_kernel > target && on_kernel <= INT32_MAX)
            search_target_raised = int(on_kernel);
        }
        ready = true;
      });
      return;
    } catch (const std::system_error &) {
      // No thread to be had: at once, below.
    }
  }
  put(reduction, compute(offset, twice_lp, nullptr));
  known_bound = reduction.lower_bound;
  ready = true;
}

int64_t late_lower_bound() { return known_bound; }

bool late_bound_news(int64_t &lower_bound, std::string &text) {
  if (!ready || announced) return false;
  announced = true;
  if (!result.done) return false;
  lower_bound = result.lower_bound;
  text = std::to_string(result.lower_bound) + " (LP " +
         std::to_string(result.lp_bound) + ", cliques " +
         std::to_string(result.clique_bound) + ")";
  return true;
}
bool late_bound_ready() { return ready; }

void finish_late_bound(Reduction &reduction, bool give_up) {
  if (!worker.joinable()) return;
  if (give_up) give_up_now = true;
  worker.join();
  if (result.done) {
    put(reduction, result);
  } else {
    // Given up (or out of memory): the LP's bound stands alone.
    reduction.lp_bound = std::max(reduction.lp_bound, result.lp_bound);
    reduction.lower_bound = std::max(reduction.lower_bound, reduction.lp_bound);
    reduction.clique_bound = 0;
    reduction.bounds_pending = false;
  }
}
