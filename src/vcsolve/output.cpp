#include "vcsolve/output.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "vcsolve/files.h"

std::vector<int64_t> chosen_vertices(WriteKind kind, const EdgeGraph &g,
                                     const CoverFlags &cover) {
  bool members = write_kind_info(kind).members;
  std::vector<int64_t> out;
  for (int v = 1; v <= g.n; v++)
    if (bool(cover[v]) == members) out.push_back(g.label(v));
  // Ids of the file's own may come in any order.
  if (!g.labels.empty()) std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> chosen_ids(WriteKind kind, const EdgeGraph &g,
                                    const CoverFlags &cover) {
  std::vector<std::string> out;
  if (g.names.empty()) {
    for (int64_t v : chosen_vertices(kind, g, cover))
      out.push_back(std::to_string(v));
    return out;
  }
  bool members = write_kind_info(kind).members;
  for (int v = 1; v <= g.n; v++)
    if (bool(cover[v]) == members) out.push_back(g.id(v));
  std::sort(out.begin(), out.end());
  return out;
}

bool fits_pace_form(const EdgeGraph &g, std::string &why) {
  if (!g.names.empty()) {
    why = "--write cover writes the PACE form, whose vertices are 1.." +
          std::to_string(g.n) + ", but the graph file names its vertices (" +
          "vertex 1 is \"" + printable(g.names[0]) +
          "\"); --write cover-list lists the cover with the file's own ids";
    return false;
  }
  for (int v = 1; v <= int(g.labels.size()); v++)
    if (g.labels[size_t(v) - 1] != v) {
      why = "--write cover writes the PACE form, whose vertices are 1.." +
            std::to_string(g.n) + ", but the graph file names vertex " +
            std::to_string(v) + " " + std::to_string(g.labels[size_t(v) - 1]) +
            "; --write cover-list lists the cover with the file's own ids";
      return false;
    }
  return true;
}

void write_solution(FILE *file, WriteKind kind, const EdgeGraph &g,
                    const CoverFlags &cover, const SolutionHeader &header) {
  std::vector<std::string> chosen = chosen_ids(kind, g, cover);
  fprintf(file, "c instance %s\n", printable(header.instance).c_str());
  if (header.complement) fprintf(file, "c solved on the complement graph\n");
  switch (kind) {
  case WriteKind::cover:
  case WriteKind::cover_list:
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
  if (kind == WriteKind::cover)
    fprintf(file, "s vc %d %zu\n", g.n, chosen.size());
  for (const std::string &v : chosen) fprintf(file, "%s\n", v.c_str());
}
