// The kernel's lower bounds on a large graph: computed on a thread beside
// the first cover and the search instead of before them, from the rows of
// the installed graph (read only), so that the first cover does not wait
// for them. The figures are those the reduction stage computes itself.
#pragma once

#include <cstdint>
#include <string>

#include "vcsolve/problem.h"

// Kernels with fewer edges get their bounds at once, on the caller's
// thread: a thread would save them nothing worth its start.
constexpr int64_t late_bound_from = int64_t(1) << 20;

// Installs nothing; expects `reduction.graph` installed in the engine and
// reduction.bounds_pending. Starts the thread, or computes the bounds at
// once for a small kernel (or when no thread can be had), clearing
// bounds_pending. `target` is the search's own target on the kernel
// (0: none): the thread raises search_target_raised (vcsolve/solve.h) to
// the bound when that is more.
void start_late_bound(Reduction &reduction, int target);

// True once, on the caller's thread, when the thread's figures are in; the
// text names them for a progress line ("851649 (LP 601962, cliques
// 851649)").
bool late_bound_news(int64_t &lower_bound, std::string &text);

// Waits for the thread and writes its figures into `reduction` (which must
// be the one given to start_late_bound). With give_up the thread is told to
// stop first: the clique-cover bound is then left at 0 (not computed) and
// the lower bound is the LP's. Does nothing when no thread was started.
// Must run before the engine's arrays are released.
void finish_late_bound(Reduction &reduction, bool give_up);
