#include "vcsolve/output.h"

#include <algorithm>
#include <charconv>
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
  const std::string head = "--write cover writes the PACE form, which numbers "
                           "the vertices 1.." + std::to_string(g.n) + ", but ";
  const std::string tail =
      "; --write cover-list lists the cover with the file's own ids";
  if (!g.names.empty()) {
    why = head + "the graph file names its vertices (vertex 1 is \"" +
          printable(g.names[0]) + "\")" + tail;
    return false;
  }
  // The ids may come in any order: the file's own ids are written, and
  // they are the PACE numbers when they are 1..N, each once.
  std::vector<char> seen(size_t(g.n) + 1, 0);
  for (int64_t id : g.labels) {
    if (id >= 1 && id <= g.n && !seen[size_t(id)]) {
      seen[size_t(id)] = 1;
      continue;
    }
    why = head + "the graph file's ids are not 1.." + std::to_string(g.n) +
          " (it has id " + std::to_string(id) + ")" + tail;
    return false;
  }
  return true;
}

namespace {

// The vertices one to a line, as numbers: a string each and a call of
// fprintf each took 0.2 s for the 800,000 of a cover of u10m, the most of
// the answer's time after a stop.
void write_numbers(FILE *file, const std::vector<int64_t> &numbers) {
  std::vector<char> buffer(size_t(1) << 16);
  size_t used = 0;
  for (int64_t v : numbers) {
    if (buffer.size() - used < 24) {
      fwrite(buffer.data(), 1, used, file);
      used = 0;
    }
    char *end = std::to_chars(buffer.data() + used, buffer.data() + buffer.size(), v).ptr;
    *end++ = '\n';
    used = size_t(end - buffer.data());
  }
  fwrite(buffer.data(), 1, used, file);
}

}  // namespace

void write_solution(FILE *file, WriteKind kind, const EdgeGraph &g,
                    const CoverFlags &cover, const SolutionHeader &header) {
  std::vector<int64_t> numbers;
  std::vector<std::string> chosen;
  if (g.names.empty()) numbers = chosen_vertices(kind, g, cover);
  else chosen = chosen_ids(kind, g, cover);
  const size_t count = g.names.empty() ? numbers.size() : chosen.size();
  fprintf(file, "c instance %s\n", printable(header.instance).c_str());
  if (header.complement) fprintf(file, "c solved on the complement graph\n");
  switch (kind) {
  case WriteKind::cover:
  case WriteKind::cover_list:
    fprintf(file, "c vertex cover size %zu\n", count);
    break;
  case WriteKind::independent_set:
    fprintf(file, "c independent set size %zu (vertex cover size %d)\n",
            count, header.cover_size);
    break;
  case WriteKind::clique:
    fprintf(file, "c clique size %zu (vertex cover of the complement %d)\n",
            count, header.cover_size);
    break;
  }
  fprintf(file, "c seed %d\n", header.seed);
  if (kind == WriteKind::cover)
    fprintf(file, "s vc %d %zu\n", g.n, count);
  if (g.names.empty()) write_numbers(file, numbers);
  for (const std::string &v : chosen) fprintf(file, "%s\n", v.c_str());
}
