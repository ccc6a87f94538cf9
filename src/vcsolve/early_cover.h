// A first cover of the graph as read, built before the reduction from the
// rows the reduction then takes over, so that a large graph has a
// verified answer within a few passes over its edges, whatever the
// reduction costs. The search on the kernel starts from it (carried over
// by Reduction::restrict) instead of building a first cover of its own.
#pragma once

#include "reduce/reduce.h"
#include "vcsolve/problem.h"

// Whether a run builds one: graphs the large search is likely for (as
// many vertices as its automatic choice asks for, and edges enough for
// the bounds to be left for later), when that search may be chosen. A
// graph with loops is left to the search (the rows hold no loops).
bool early_cover_wanted(const EdgeGraph &g, bool large_search_may_run);

// The linear first cover of g on rows (vcreduce::input_rows(g.n,
// g.edges)), checked against g's edges. A set that does not cover g, or
// whose size the construction miscounted, is a fault of this code: it is
// reported on standard error, asserted against in Debug builds, and
// otherwise the result is empty (no early cover).
CoverFlags early_cover(const EdgeGraph &g, const vcreduce::InputRows &rows);
