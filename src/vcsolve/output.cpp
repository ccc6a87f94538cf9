#include "vcsolve/output.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

const char *write_kind_name(WriteKind kind) {
  switch (kind) {
  case WriteKind::cover: return "cover";
  case WriteKind::independent_set: return "independent-set";
  case WriteKind::clique: return "clique";
  }
  return "?";
}

std::vector<int64_t> chosen_vertices(WriteKind kind, const EdgeGraph &g,
                                     const CoverFlags &cover) {
  bool members = kind == WriteKind::cover;
  std::vector<int64_t> out;
  for (int v = 1; v <= g.n; v++)
    if (bool(cover[v]) == members) out.push_back(g.label(v));
  // Ids of the file's own may come in any order.
  if (!g.labels.empty()) std::sort(out.begin(), out.end());
  return out;
}

bool write_solution(FILE *file, WriteKind kind,
                    const EdgeGraph &g, const CoverFlags &cover,
                    const SolutionHeader &header, std::string &why) {
  std::vector<int64_t> chosen = chosen_vertices(kind, g, cover);
  fprintf(file, "c instance %s\n", header.instance.c_str());
  if (header.complement)
    fprintf(file, "c solved on the complement graph\n");
  switch (kind) {
  case WriteKind::cover:
    fprintf(file, "c vertex cover size %zu\n", chosen.size());
    break;
  case WriteKind::independent_set:
    fprintf(file, "c independent set size %zu (vertex cover size %d)\n",
            chosen.size(), header.cover_size);
    break;
  case WriteKind::clique:
    fprintf(file, "c clique size %zu (vertex cover of the complement %d)\n",
            chosen.size(), header.cover_size);
    break;
  }
  fprintf(file, "c seed %d\n", header.seed);
  if (kind == WriteKind::cover) fprintf(file, "s vc %d %zu\n", g.n, chosen.size());
  for (int64_t v : chosen) fprintf(file, "%" PRId64 "\n", v);
  bool ok = fflush(file) == 0 && !ferror(file);
  if (!ok) why = strerror(errno);
  return ok;
}
