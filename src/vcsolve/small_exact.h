// A minimum cover of a small graph by branch and bound, so that a kernel
// of a few dozen vertices is answered, and proven, at once instead of
// searched for the whole time limit.
#pragma once

#include <cstdint>
#include <optional>

#include "formats/graph_formats.h"
#include "vcsolve/solve.h"

// Graphs up to this many vertices are tried.
constexpr int small_exact_limit = 64;

// A minimum cover of g, with proven set, or nullopt when g is too large,
// the tree outgrows `node_budget` nodes or a stop is requested (the search
// then takes over). Vertices with a self-loop are not handled: g has none.
std::optional<SearchResult> solve_small_exactly(const EdgeGraph &g,
                                                int64_t node_budget = 2000000);
