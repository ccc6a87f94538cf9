#include "vcsolve/early_cover.h"

#include <cassert>
#include <cstdio>
#include <string>
#include <vector>

#include "large/choice.h"
#include "large/first_cover.h"
#include "vcsolve/files.h"
#include "vcsolve/late_bound.h"
#include "vcsolve/verify.h"

bool early_cover_wanted(const EdgeGraph &g, bool large_search_may_run) {
  return large_search_may_run && g.loop_vertices.empty() &&
         g.n >= large_from_cover_size && g.m() >= late_bound_from;
}

CoverFlags early_cover(const EdgeGraph &g, const vcreduce::InputRows &rows) {
  std::vector<int> in_c(size_t(g.n) + 1, 0);
  const int size =
      linear_cover_of_rows(g.n, rows.start.data(), rows.adj.data(), in_c.data());
  CoverFlags cover(size_t(g.n) + 1, 0);
  for (int v = 1; v <= g.n; v++) cover[size_t(v)] = char(in_c[size_t(v)] != 0);
  const CoverCheck check = check_cover(g, cover);
  if (check.valid && check.size == size) return cover;
  // A fault of the first cover's code, never of the input: said, and in
  // Debug and sanitizer builds fatal, so that no test run passes over it.
  // Otherwise the run goes on as on a graph without an early cover; the
  // search then builds and checks a first cover of its own.
  std::string why = check.fault;
  if (check.valid)
    why = "it has " + std::to_string(check.size) +
          " members where it counted " + std::to_string(size);
  fprintf(stderr,
          "vcsolve: internal fault: the linear first cover is wrong (%s); "
          "going on without it\n",
          printable(why).c_str());
  assert(!"the linear first cover is wrong");
  return {};
}
