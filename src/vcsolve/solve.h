// One run of the engine on the installed graph, step for step the run the
// four-argument vcover makes, with the hooks a front end needs to watch
// and stop it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/stop_reason.h"
#include "formats/graph_formats.h"
#include "large/choice.h"

struct SearchResult {
  const char *method = "search";  // or "exact": see small_exact.h
  int seed = 0;
  int initial_size = 0;     // the first cover
  int size = 0;             // the best cover recorded
  int64_t step = 0;         // search step at which it was recorded
  int64_t steps = 0;        // steps made in all
  double cpu_time = 0;      // CPU seconds from the start to that record
  double wall_time = 0;     // wall seconds from the start to that record
  double total_cpu = 0;     // CPU seconds of the whole search
  StopReason stop = StopReason::time;
  bool proven = false;      // no smaller cover exists (an exact answer)
  bool large = false;       // the search for large covers ran
  std::vector<char> in_cover;  // [1, n]: 1 for the members of that cover
  bool interrupted() const { return stop == StopReason::interrupted; }
};

// Called where the search reads the clock anyway (every poll and every
// recorded cover), so watching never changes the course of the search.
struct SearchWatch {
  std::function<void()> on_poll;
  // Each smaller cover recorded, and first the greedy cover.
  std::function<void()> on_record;
};

// Installs g in the engine's graph store; false with the reason when it
// does not fit.
bool install_graph(const EdgeGraph &g, std::string &why);

// A target the search learns of while it runs (the kernel's lower bound,
// computed beside it): read at every poll, where a larger one replaces
// the search's target. 0 for none.
extern std::atomic<int> search_target_raised;

// Which search run_search() runs; set before it, and inherited by the
// processes of --jobs.
extern SearchKind search_kind;

// When set, [1, v_num] of the installed graph, nonzero for members: the
// set the search for large covers starts from (completed to a cover)
// instead of building its own first cover. The classic search ignores it.
extern const std::vector<char> *search_start;

// Runs the greedy cover and the local search on the installed graph as
// vcover does, for at most `seconds` of CPU time of the calling thread
// after the start snapshot (a thread beside it does not count).
// The greedy construction's two report lines are kept off standard output,
// which belongs to the report. target 0 means as small as the time allows.
// The clock is polled by elapsed time: the steps between polls follow the
// step rate, so a stop takes effect within a few hundredths of a second
// however slow a step is, and a poll never changes the search's moves.
SearchResult run_search(int target, double seconds, int seed,
                        const SearchWatch &watch);

// Progress figures, valid inside the watch callbacks.
int64_t current_step();
int current_best_size();
int64_t current_best_step();
double current_best_cpu();  // CPU seconds at the last record
double current_cpu();  // CPU seconds of the search at the last poll
double seconds_since_start();  // wall clock
