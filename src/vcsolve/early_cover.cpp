#include "vcsolve/early_cover.h"

#include <vector>

#include "large/choice.h"
#include "large/first_cover.h"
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
  if (!check.valid || check.size != size) return {};
  return cover;
}
