// One run of the engine on the installed graph, step for step the run the
// four-argument vcover makes, with the hooks a front end needs to watch
// and stop it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/graph_formats.h"

struct SearchResult {
  int seed = 0;
  int initial_size = 0;     // the greedy cover
  int size = 0;             // the best cover recorded
  int64_t step = 0;         // search step at which it was recorded
  double cpu_time = 0;      // CPU seconds from the start to that record
  double wall_time = 0;     // wall seconds from the start to that record
  double total_cpu = 0;     // CPU seconds of the whole run
  bool interrupted = false; // a stop request ended the search
  std::vector<char> in_cover;  // [1, n]: 1 for the members of that cover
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

// Runs the greedy cover and the local search on the installed graph as
// vcover does. The greedy construction's two report lines are kept off
// standard output, which belongs to the report. target 0 means as small as
// the time allows.
SearchResult run_search(int target, int seconds, int seed,
                        const SearchWatch &watch);

// SIGINT and SIGTERM end a running search at its next poll, as the time
// limit would. restore_stop_signals() gives the signals back their default
// action, so a second interrupt while the answer is written ends the
// program.
void catch_stop_signals();
void restore_stop_signals();
bool stop_requested();

// Progress figures, valid inside the watch callbacks.
int64_t current_step();
int current_best_size();
int64_t current_best_step();
double current_best_cpu();  // CPU seconds at the last record
double seconds_since_start();  // wall clock
double monotonic_seconds();
